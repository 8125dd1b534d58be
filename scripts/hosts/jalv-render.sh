#!/usr/bin/env bash
# Renders the built LV2 bundle in jalv on a private JACK server (dummy driver, freewheeling while
# recording) with jack_transport as timebase master, then checks the render sample by sample.
#
# Usage: scripts/hosts/jalv-render.sh BUILD_DIR [--bpm T] [--start-ppq Q] [--seconds S] [--rate I]
#            [--depth D] [--attack A] [--release R] [--shape S] [--relocate AFTER_S:TARGET_PPQ]...
#            [--tempo-change AFTER_S:TEMPO]
# A relocate moves the rolling transport to quarter TARGET_PPQ after AFTER_S seconds of render.
# A tempo change has jack_transport take TEMPO after AFTER_S seconds; it then counts bars and
# beats from frame 0 at the new tempo, so the position jumps too.
# BREVIN_KEEP_RENDER=DIR keeps the render, the transport log and the logs of the tools there.
set -euo pipefail

build="$(cd "$1" && pwd)"
shift
bpm=120 startPpq=0 seconds=10 rate=2 depth=0.8 attack=2 release=45 shape=-0.4
relocates=() tempoChange=""
while [ $# -gt 0 ]; do
    case "$1" in
        --bpm) bpm="$2" ;;
        --start-ppq) startPpq="$2" ;;
        --seconds) seconds="$2" ;;
        --rate) rate="$2" ;;
        --depth) depth="$2" ;;
        --attack) attack="$2" ;;
        --release) release="$2" ;;
        --shape) shape="$2" ;;
        --relocate) relocates+=("$2") ;;
        --tempo-change) tempoChange="$2" ;;
        *) echo "jalv-render: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done

bundle="$build/Brevin_artefacts/Release/LV2"
[ -f "$bundle/Brevin.lv2/libBrevin.so" ] || { echo "jalv-render: no LV2 bundle in $bundle" >&2; exit 2; }
rate_hz=48000
frameOf() { awk -v q="$1" -v t="$bpm" -v r="$rate_hz" 'BEGIN { printf "%d", q * 60 * r / t + 0.5 }'; }

work="$(mktemp -d "${TMPDIR:-/tmp}/brevin-jalv.XXXXXX")"
server="brevin_$$"
export JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER="$server" LV2_PATH="$bundle"
pids=()

# The JACK tools ignore a polite stop, and a killed server leaves its semaphores in /dev/shm;
# too many of those and no new server starts, so wait for the server to go and remove them.
stopAll() {
    exec 7>&- 2>/dev/null || true
    local i pid
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        pid="${pids[$i]}"
        kill -TERM "$pid" 2>/dev/null || continue
        for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    pids=()
    rm -f /dev/shm/jack_sem.*_"${server}"_* /dev/shm/jack_"${server}"_*
    pgrep -x jackd >/dev/null || pgrep -x jackdbus >/dev/null || rm -f /dev/shm/jack-shm-registry /dev/shm/jack-[0-9]*-[0-9]*
}
trap 'stopAll; [ -n "${BREVIN_KEEP_RENDER:-}" ] && cp -r "$work" "$BREVIN_KEEP_RENDER"; rm -rf "$work"' EXIT

renderOnce() {
    jackd -n "$server" -d dummy -r "$rate_hz" -p 512 >"$work/jackd.log" 2>&1 &
    pids+=($!)
    timeout 10 jack_wait -w -s "$server" -t 10 >/dev/null || { echo "jackd did not start"; cat "$work/jackd.log"; return 1; }

    rm -f "$work/transport"
    mkfifo "$work/transport"
    jack_transport <"$work/transport" >"$work/transport.log" 2>&1 &
    pids+=($!)
    exec 7>"$work/transport"
    printf 'master\ntempo %s\n' "$bpm" >&7

    jalv -i -n brevin -l "$work/state" >"$work/jalv.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        jack_lsp 2>/dev/null | grep -q '^brevin:audio_out_2$' && break
        sleep 0.1
    done

    local rigArgs=(--client brevin --bpm "$bpm" --start "$(frameOf "$startPpq")" --timeout 60
                   --frames "$(awk -v s="$seconds" -v r="$rate_hz" 'BEGIN { printf "%d", s * r }')"
                   --wav "$work/render.wav" --log "$work/transport.txt")
    local r
    for r in "${relocates[@]}"; do
        rigArgs+=(--relocate "$(awk -v s="${r%%:*}" -v r="$rate_hz" 'BEGIN { printf "%d", s * r }'):$(frameOf "${r#*:}")")
    done
    if [ -n "$tempoChange" ]; then
        rigArgs+=(--transport-commands "$work/transport"
                  --tempo "$(awk -v s="${tempoChange%%:*}" -v r="$rate_hz" 'BEGIN { printf "%d", s * r }'):${tempoChange#*:}")
    fi
    timeout 90 "$build/BrevinJackRig" "${rigArgs[@]}" || { cat "$work/jalv.log" "$work/jackd.log"; return 1; }
}

# jalv's console build never hands -c values of patch:Parameter properties to the plug-in (it
# queues them for a UI it does not have), so the parameters go in through a saved state.
"$build/BrevinLv2State" "$work/state" duckrate="$rate" duckdepth="$depth" duckattack="$attack" \
    duckrelease="$release" duckshape="$shape" duckon=1

# A failure to set up the server or the clients is the machine's, not the plug-in's: try once more.
if ! renderOnce; then
    echo "jalv-render: render failed, retrying once"
    stopAll
    renderOnce
fi
stopAll

label="jalv LV2 ${bpm} BPM from quarter ${startPpq} rate ${rate}${relocates:+ relocating ${relocates[*]}}"
label+="${tempoChange:+ tempo change $tempoChange}"
"$build/BrevinHostCheck" --wav "$work/render.wav" --jack-log "$work/transport.txt" --label "$label" \
    --rate "$rate" --depth "$depth" --attack "$attack" --release "$release" --shape "$shape"
