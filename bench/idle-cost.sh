#!/usr/bin/env bash
# What a loaded but idle Brevin costs the machine, thread by thread, in real hosts: the LV2 in
# jalv.gtk3 on a private JACK server (dummy driver) and the VST3 in headless Ardour (Dummy
# backend), each beside Debian's eg-amp in the same host as the reference, with the transport
# rolling and stopped, and once with Brevin's own editor open in jalv. A thread that wakes every
# millisecond costs little CPU, but it keeps the cores out of their deep sleep states: a laptop
# with such a plug-in in a silent session never idles, runs warm and drains its battery.
#
# Each run waits a few seconds after the load, then samples every thread of the host process
# (/proc/PID/task/TID: schedstat for the time on CPU, status for the context switches, taken
# as wake-ups) at the start and the end of a window, and prints the difference. A thread is
# the plug-in's when its stack, read with gdb after the window, starts in the plug-in's binary:
# names do not tell, since Linux keeps 15 characters of a thread's name and JUCE 7's message
# thread asks for a longer one, so it goes by the host's name.
# The targets are printed beside the figures, never checked: the exit status is 1 only when the
# measurement itself failed (a host that did not start, a plug-in not found).
#
# Usage: bench/idle-cost.sh [--build DIR | --lv2-dir DIR --vst3-dir DIR] [--seconds N] [--only lv2|vst3]
#   --build DIR     a build tree, its Brevin_artefacts/Release/LV2 and VST3 (default: build)
#   --lv2-dir DIR   the folder that holds Brevin.lv2
#   --vst3-dir DIR  the folder that holds Brevin.vst3
#   --seconds N     the length of each window (default 20)
# Needs gdb, lilv-utils, lv2-examples; jalv, jackd2 and xvfb (when DISPLAY is unset) for the LV2;
# ardour for the VST3.
set -euo pipefail
export LC_ALL=C

usage="usage: bench/idle-cost.sh [--build DIR | --lv2-dir DIR --vst3-dir DIR] [--seconds N] [--only lv2|vst3]"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build" lv2Dir="" vst3Dir="" seconds=20 only=""
while [ $# -gt 0 ]; do
    case "$1" in
        -h | --help) echo "$usage"; exit 0 ;;
        --build | --lv2-dir | --vst3-dir | --seconds | --only) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; } ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
    case "$1" in
        --build) build="$2" ;;
        --lv2-dir) lv2Dir="$2" ;;
        --vst3-dir) vst3Dir="$2" ;;
        --seconds) seconds="$2" ;;
        --only) only="$2" ;;
    esac
    shift 2
done
lv2Dir="${lv2Dir:-$build/Brevin_artefacts/Release/LV2}"
vst3Dir="${vst3Dir:-$build/Brevin_artefacts/Release/VST3}"
if ! [[ "$seconds" =~ ^[0-9]+(\.[0-9]+)?$ ]] || ! awk -v s="$seconds" 'BEGIN { exit !(s > 0) }'; then
    echo "$usage" >&2
    exit 2
fi
case "$only" in "" | lv2 | vst3) ;; *) echo "$usage" >&2; exit 2 ;; esac

settle=3
brevinUri="https://marrowby.audio/plugins/brevin"
egAmpUri="http://lv2plug.in/plugins/eg-amp"

fail() { echo "idle-cost: $*" >&2; exit 1; }
# The line of a host's log that says why it stopped, or its last.
why() { grep -m1 -i 'error\|failed' "$1" 2>/dev/null || tail -1 "$1" 2>/dev/null || true; }
need() { command -v "$1" >/dev/null || fail "$1 not found (Debian package $2)"; }
want() { [ -z "$only" ] || [ "$only" = "$1" ]; }

# The plug-in's own binary, the first one lv2info lists (its UIs' come after).
binaryOf() { lv2info "$1" 2>/dev/null | awk '/^[[:space:]]*Binary:/ && !found { sub(/.*file:\/\//, ""); print; found = 1 }'; }

need gdb gdb
need lv2info lilv-utils
egAmpSo="$(unset LV2_PATH; binaryOf "$egAmpUri")"
[ -n "$egAmpSo" ] || fail "eg-amp not found on the default LV2 path (Debian package lv2-examples)"
if want lv2; then
    need jalv.gtk3 jalv
    for tool in jackd jack_wait jack_transport jack_lsp jack_showtime; do need "$tool" jackd2; done
    [ -n "${DISPLAY:-}" ] || need Xvfb xvfb
    [ -f "$lv2Dir/Brevin.lv2/libBrevin.so" ] || fail "no Brevin.lv2 in $lv2Dir"
fi
if want vst3; then
    need ardour7-lua ardour
    [ -f "$vst3Dir/Brevin.vst3/Contents/x86_64-linux/Brevin.so" ] || fail "no Brevin.vst3 in $vst3Dir"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/brevin-idle.XXXXXX")"
server="brevin_idle_$$"
pids=() host="" napper=""

alive() {
    local state
    state="$(awk '/^State:/ { print $2 }' "/proc/$1/status" 2>/dev/null)" && [ -n "$state" ] && [ "$state" != Z ]
}

# The JACK tools ignore a polite stop.
stop() {
    kill -TERM "$1" 2>/dev/null || return 0
    for _ in $(seq 30); do alive "$1" || break; sleep 0.1; done
    kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# A killed JACK server leaves its semaphores in /dev/shm, and enough of those keep any new
# server from starting.
stopAll() {
    exec 7>&- 2>/dev/null || true
    [ -z "$napper" ] || kill "$napper" 2>/dev/null || true
    [ -z "$host" ] || stop "$host"
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop "${pids[$i]}"; done
    rm -f /dev/shm/jack_sem.*_"${server}"_* /dev/shm/jack_"${server}"_*
    pgrep -x jackd >/dev/null || pgrep -x jackdbus >/dev/null \
        || rm -rf /dev/shm/jack-shm-registry /dev/shm/jack-[0-9]*-[0-9]* "/dev/shm/jack_db-$(id -u)"
    rm -rf "$work"
}
trap stopAll EXIT
trap 'exit 130' INT TERM

# A signal ends this wait at once, where it would wait for a sleep in the foreground to end.
pause() {
    sleep "$1" &
    napper=$!
    wait "$napper"
    napper=""
}

# One line per thread, TID order: tid, name, ns on CPU, context switches; the time comes first.
snapshot() {
    local task comm run switches key value
    echo "$EPOCHREALTIME"
    for task in /proc/"$1"/task/*; do
        switches=0
        {
            read -r comm <"$task/comm" || continue
            read -r run _ <"$task/schedstat" || continue
            while read -r key value _; do
                case "$key" in voluntary_ctxt_switches: | nonvoluntary_ctxt_switches:) switches=$((switches + value)) ;; esac
            done <"$task/status"
        } 2>/dev/null
        printf '%s\t%s\t%s\t%s\n' "${task##*/}" "$comm" "$run" "$switches"
    done | sort -n
}

# The threads that the binary SO started in process PID: those whose outermost frame outside the
# C and C++ runtimes lies in SO. Prints their tid and their two innermost frames in SO, which
# tell where they wait.
owners() {
    local so
    so="$(readlink -f "$2")"
    DEBUGINFOD_URLS="" gdb -batch -nx -iex 'set debuginfod enabled off' -p "$1" \
        -ex 'set pagination off' -ex 'thread apply all bt' >"$work/bt" 2>&1 </dev/null || true
    grep -q '^Thread ' "$work/bt" || fail "gdb could not read the threads of $1: $(grep -m1 -i 'ptrace\|error' "$work/bt")"
    printf 'tid\twhere\n'
    awk -v so="$so" '
        function pad(h) { return substr("0000000000000000", length(h) + 1) h }
        function fileOf(a,   i) { for (i = 1; i <= maps; i++) if (a >= lo[i] && a < hi[i]) return path[i]; return "" }
        function flush(   k, entry, where, n) {
            for (k = frames; k >= 1; k--)
                if (lib[k] != "" && lib[k] !~ /\/(libc|libstdc\+\+|libpthread|ld-linux-x86-64)[.-]/) { entry = lib[k]; break }
            if (tid != "" && entry == so) {
                for (k = 1; k <= frames && n < 2; k++)
                    if (lib[k] == so) { where = where (n++ ? " < " : "") fn[k] }
                printf "%s\t%s\n", tid, where
            }
            tid = ""; frames = 0
        }
        FNR == NR {
            if ($2 ~ /x/ && index($0, "/")) { split($1, r, "-"); maps++; lo[maps] = pad(r[1]); hi[maps] = pad(r[2]); path[maps] = substr($0, index($0, "/")) }
            next
        }
        /^Thread [0-9]+ / { flush(); match($0, /LWP [0-9]+/); tid = substr($0, RSTART + 4, RLENGTH - 4); next }
        /^#[0-9]+ +0x[0-9a-f]+ in / {
            name = $0
            sub(/^#[0-9]+ +0x[0-9a-f]+ in /, "", name); sub(/ (at|from) [^ ]+$/, "", name); sub(/ \(.*$/, "", name)
            frames++; lib[frames] = fileOf(pad(substr($2, 3))); fn[frames] = name
        }
        END { flush() }
    ' "/proc/$1/maps" "$work/bt"
}

# Prints the table of run NAME and keeps its totals in NAME.sum for the summary.
report() {
    local name="$1" title="$2" plugin="$3"
    echo
    echo "== $title"
    awk -F '\t' -v plugin="$plugin" -v sum="$work/$name.sum" '
        FNR == 1 { part++ }
        part == 1 { if (FNR > 1) where[$1] = $2; next }
        part == 2 { if (FNR == 1) t0 = $1; else { name0[$1] = $2; run0[$1] = $3; sw0[$1] = $4 }; next }
        FNR == 1 {
            secs = $1 - t0
            printf "   %.1f s window; %% of one core and wake-ups (context switches) per second\n", secs
            printf "   %8s  %-16s %9s %11s  %s\n", "tid", "thread", "% core", "wake-ups/s", "owner"
            next
        }
        {
            cpu = ($3 - run0[$1]) / secs / 1e7; wps = ($4 - sw0[$1]) / secs
            totalCpu += cpu; totalWps += wps; seen[$1] = 1
            owner = "host"
            if ($1 in where) { owner = plugin "  " where[$1]; ownCpu += cpu; ownWps += wps; own++ }
            printf "   %8s  %-16s %9.3f %11.1f  %s\n", $1, $2, cpu, wps, owner
        }
        END {
            for (tid in run0) if (!(tid in seen)) printf "   %8s  %-16s  ended in the window, not counted\n", tid, name0[tid]
            printf "   %8s  %-16s %9.3f %11.1f\n", "", "process", totalCpu, totalWps
            printf "   %8s  %-16s %9.3f %11.1f  (%d thread%s)\n", "", plugin " threads", ownCpu, ownWps, own, own == 1 ? "" : "s"
            printf "%.6f %.6f %.6f %.6f\n", totalCpu, totalWps, ownCpu, ownWps > sum
        }
    ' "$work/$name.owners" "$work/$name.start" "$work/$name.end"
}

# Idles the host PID, measures it and prints the run; SO is the plug-in's binary.
measure() {
    local name="$1" title="$2" pid="$3" so="$4" plugin="$5"
    pause "$settle"
    snapshot "$pid" >"$work/$name.start"
    pause "$seconds"
    snapshot "$pid" >"$work/$name.end"
    alive "$pid" || fail "the host quit during the window of: $title: $(why "$work/$name.log")"
    owners "$pid" "$so" >"$work/$name.owners"
    report "$name" "$title" "$plugin"
}

startJack() {
    local display
    # Xvfb writes the display it took to the descriptor given.
    if [ -z "${DISPLAY:-}" ]; then
        Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
        pids+=($!)
        for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
        [ -s "$work/display" ] || fail "Xvfb did not start: $(why "$work/xvfb.log")"
        read -r display <"$work/display"
        export DISPLAY=":$display"
    fi
    export JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER="$server"
    jackd -n "$server" -d dummy -r 48000 -p 1024 >"$work/jackd.log" 2>&1 &
    pids+=($!)
    timeout 10 jack_wait -w -s "$server" -t 10 >/dev/null 2>&1 || fail "jackd did not start: $(why "$work/jackd.log")"
    # jack_transport is the timebase master, so a rolling transport carries a tempo and bars.
    mkfifo "$work/transport"
    jack_transport <"$work/transport" >"$work/transport.log" 2>&1 &
    pids+=($!)
    exec 7>"$work/transport"
    printf 'master\ntempo 120\n' >&7
}

transportTo() {
    local want="$1" state=""
    printf '%s\n' "$([ "$want" = Rolling ] && echo play || echo stop)" >&7
    for _ in $(seq 20); do
        state="$(timeout --foreground -s KILL 1 jack_showtime 2>/dev/null | tr '\r' '\n' | grep -m1 -o 'state: [A-Za-z]*' || true)"
        [ "$state" = "state: $want" ] && return 0
        sleep 0.1
    done
    fail "the JACK transport did not turn to $want (${state:-no answer from jack_showtime})"
}

# One run of jalv.gtk3: UI is generic (jalv's own controls) or editor (the plug-in's UI).
jalvRun() {
    local name="$1" title="$2" uri="$3" plugin="$4" transport="$5" ui="$6" so args
    so="$(binaryOf "$uri")"
    [ -n "$so" ] || fail "lv2info does not find $uri on LV2_PATH=$LV2_PATH"
    transportTo "$transport"
    args=(-x "--jack-name=$name")
    [ "$ui" = generic ] && args+=(--generic-ui)
    jalv.gtk3 "${args[@]}" "$uri" >"$work/$name.log" 2>&1 &
    host=$!
    for _ in $(seq 100); do
        jack_lsp 2>/dev/null | grep "^$name:" >/dev/null && break
        alive "$host" || break
        sleep 0.1
    done
    jack_lsp 2>/dev/null | grep "^$name:" >/dev/null || fail "jalv.gtk3 did not start with $uri: $(why "$work/$name.log")"
    if [ "$ui" = editor ]; then
        grep -q "^UI: *$uri:UI" "$work/$name.log" || fail "jalv.gtk3 did not open the editor of $uri: $(grep -m1 '^UI:' "$work/$name.log")"
    fi
    measure "$name" "$title" "$host" "$so" "$plugin"
    stop "$host"
    host=""
}

lv2Runs() {
    # Only these two bundles, so no installed copy of Brevin gets in the way.
    mkdir -p "$work/lv2"
    ln -s "$(cd "$lv2Dir/Brevin.lv2" && pwd)" "$work/lv2/Brevin.lv2"
    ln -s "${egAmpSo%/*}" "$work/lv2/"
    export LV2_PATH="$work/lv2"
    startJack
    local state
    for state in Rolling Stopped; do
        jalvRun "lv2-brevin-$state" "jalv.gtk3, Brevin LV2, generic controls, transport ${state,,}" \
            "$brevinUri" Brevin "$state" generic
        jalvRun "lv2-egamp-$state" "jalv.gtk3, eg-amp LV2, generic controls, transport ${state,,}" \
            "$egAmpUri" eg-amp "$state" generic
    done
    jalvRun lv2-brevin-editor "jalv.gtk3, Brevin LV2, its editor open, transport rolling" \
        "$brevinUri" Brevin Rolling editor
}

# ardour7-lua quits when its script ends, so the script holds the session in a sleep until
# the measurement stops the process.
writeArdourScript() {
    cat >"$work/idle.lua" <<'EOF'
io.stdout:setvbuf ("no")
local roll = os.getenv ("IDLE_ROLL") == "1"
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend, "no Dummy backend")
backend:set_device_name ("Silence")
backend:set_sample_rate (48000)
backend:set_buffer_size (1024)
assert (create_session (os.getenv ("IDLE_SESSION"), "idle", 48000), "cannot create the session")
local track = Session:new_audio_track (2, 2, nil, 1, "Idle", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front ()
local kind = os.getenv ("IDLE_FORMAT") == "vst3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
local proc = ARDOUR.LuaAPI.new_plugin (Session, os.getenv ("IDLE_PLUGIN"), kind, "")
assert (not proc:isnil (), "Ardour does not find the plug-in")
assert (track:add_processor_by_index (proc, 0, nil, true) == 0, "cannot insert the plug-in")
if roll then
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
end
local cycles = 0
while Session:transport_rolling () ~= roll do
	assert (cycles < 200, "the transport does not start")
	assert (ARDOUR.LuaAPI.wait_for_process_callback (1, 5000), "the engine does not run")
	cycles = cycles + 1
end
print ("IDLE-READY")
ARDOUR.LuaAPI.usleep (tonumber (os.getenv ("IDLE_HOLD")) * 1000000)
EOF
}

ardourRun() {
    local name="$1" title="$2" format="$3" id="$4" so="$5" plugin="$6" roll="$7"
    env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
        IDLE_SESSION="$work/session-$name" IDLE_FORMAT="$format" IDLE_PLUGIN="$id" IDLE_ROLL="$roll" \
        IDLE_HOLD="$(awk -v s="$seconds" -v t="$settle" 'BEGIN { printf "%d", s + t + 120 }')" \
        ardour7-lua "$work/idle.lua" >"$work/$name.log" 2>&1 &
    host=$!
    for _ in $(seq 600); do
        grep -qs '^IDLE-READY' "$work/$name.log" && break
        alive "$host" || break
        sleep 0.1
    done
    grep -qs '^IDLE-READY' "$work/$name.log" \
        || fail "Ardour did not get ready with $plugin: $(why "$work/$name.log")"
    measure "$name" "$title" "$host" "$so" "$plugin"
    stop "$host"
    host=""
}

vst3Runs() {
    # A private home keeps Ardour's configuration and scan cache out of the user's. Ardour loads
    # VST3 plug-ins only through its scan cache, and takes a cache no newer than the module (to
    # the second) as stale: the copy is dated back before the scan.
    local vst3="$work/home/.vst3" uid
    mkdir -p "$vst3" "$work/home/.config" "$work/home/.cache"
    cp -r "$vst3Dir/Brevin.vst3" "$vst3/"
    find "$vst3" -exec touch -d '1 hour ago' {} +
    HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
        LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -f "$vst3/Brevin.vst3" \
        >"$work/scan.log" 2>&1 || fail "Ardour's VST3 scanner failed on Brevin.vst3: $(why "$work/scan.log")"
    uid="$(sed -n 's/.*<VST3Info uid="\([0-9A-F]*\)".*/\1/p' "$work/home/.cache"/ardour7/vst/*.v3i 2>/dev/null | head -1 || true)"
    [ -n "$uid" ] || fail "Ardour's VST3 scan found no plug-in in Brevin.vst3: $(why "$work/scan.log")"
    writeArdourScript
    local state roll
    for state in rolling stopped; do
        roll=$([ "$state" = rolling ] && echo 1 || echo 0)
        ardourRun "vst3-brevin-$state" "Ardour 7 (ardour7-lua), Brevin VST3 on a track, transport $state" \
            vst3 "$uid" "$vst3/Brevin.vst3/Contents/x86_64-linux/Brevin.so" Brevin "$roll"
        ardourRun "vst3-egamp-$state" "Ardour 7 (ardour7-lua), eg-amp LV2 on a track, transport $state" \
            lv2 "$egAmpUri" "$egAmpSo" eg-amp "$roll"
    done
}

# Host + Brevin against host + eg-amp, with the targets beside them when TARGETS is yes.
compare() {
    local title="$1" brevin="$work/$2.sum" reference="$work/$3.sum" targets="$4"
    [ -f "$brevin" ] && [ -f "$reference" ] || return 0
    echo
    echo "$title"
    awk -v targets="$targets" '
        NR == 1 { bc = $1; bw = $2; oc = $3; ow = $4 }
        NR == 2 { ec = $1; ew = $2 }
        END {
            printf "   %-22s %8.3f %% of a core %9.1f wake-ups/s\n", "host + Brevin", bc, bw
            printf "   %-22s %8.3f %% of a core %9.1f wake-ups/s\n", "host + eg-amp", ec, ew
            printf "   %-22s %+8.3f %% of a core %+9.1f wake-ups/s", "difference", bc - ec, bw - ew
            if (targets == "yes") printf "   target <= 0.2 %% of a core: %s", bc - ec <= 0.2 ? "met" : "missed"
            printf "\n   %-22s %8.3f %% of a core %9.1f wake-ups/s", "Brevin\047s own threads", oc, ow
            if (targets == "yes") printf "   targets <= 0.1 %% and <= 20/s: %s", oc <= 0.1 && ow <= 20 ? "met" : "missed"
            else printf "   (no target with the editor open)"
            print ""
        }' "$brevin" "$reference"
}

echo "Brevin idle cost, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, kernel $(uname -r)"
echo "window ${seconds} s after ${settle} s of settling; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
if want lv2; then
    echo "LV2:  $lv2Dir/Brevin.lv2 in jalv $(dpkg-query -W -f '${Version}' jalv 2>/dev/null), JACK dummy 48 kHz, 1024 frames"
fi
if want vst3; then
    echo "VST3: $vst3Dir/Brevin.vst3 in Ardour $(dpkg-query -W -f '${Version}' ardour 2>/dev/null), Dummy backend 48 kHz, 1024 frames"
fi
if want lv2; then lv2Runs; fi
if want vst3; then vst3Runs; fi
echo
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "== Summary (targets are shown, not checked)"
for state in Rolling Stopped; do
    compare "jalv.gtk3 LV2, transport ${state,,}" "lv2-brevin-$state" "lv2-egamp-$state" yes
done
compare "jalv.gtk3 LV2, transport rolling, Brevin's editor open against eg-amp's generic controls" \
    lv2-brevin-editor lv2-egamp-Rolling no
for state in rolling stopped; do
    compare "Ardour 7, transport $state, Brevin VST3 against eg-amp LV2" "vst3-brevin-$state" "vst3-egamp-$state" yes
done
