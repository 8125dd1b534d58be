#!/usr/bin/env bash
# Applies an LV2 effect to a WAV file in headless Audacity 3.2 and exports the result as 32-bit
# float WAV. Audacity runs on a private Xvfb with a private home and is driven through
# mod-script-pipe.
#
# Usage: scripts/hosts/audacity-render.sh --lv2-path DIR --plugin-uri URI --in IN.wav --out OUT.wav
#            [--params "symbol=value ..."] [--log DIR] [--timeout S]
# DIR holds the bundles. It goes first on LV2_PATH, but Audacity always appends its own folders
# (/usr/lib/lv2 among them); a plug-in of the same URI there loses to the one in DIR.
# Parameters are given by port symbol; input control ports left out get their Turtle defaults.
# --timeout bounds each scripting command (default 120 s). --log DIR keeps Audacity's output,
# the commands and their answers, its configuration and its plug-in registry there.
#
# Audacity runs twice. It checks each plug-in it has not seen before in an "audacity --host"
# child, and each child loads mod-script-pipe too and makes the pipes anew, cutting the main
# process off from them. So a first run without the module only registers the plug-ins, and
# a second, which then finds nothing new and starts no child, does the work.
set -euo pipefail

lv2Path="" uri="" params="" in="" out="" logDir="" cmdTimeout=120
while [ $# -gt 0 ]; do
    case "$1" in
        --lv2-path) lv2Path="$2" ;;
        --plugin-uri) uri="$2" ;;
        --params) params="$2" ;;
        --in) in="$2" ;;
        --out) out="$2" ;;
        --log) logDir="$2" ;;
        --timeout) cmdTimeout="$2" ;;
        *) echo "audacity-render: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
fail() { echo "audacity-render: $*" >&2; exit 1; }
if [ -z "$lv2Path" ] || [ -z "$uri" ] || [ -z "$in" ] || [ -z "$out" ]; then
    echo "audacity-render: --lv2-path, --plugin-uri, --in and --out are needed" >&2
    exit 2
fi
[ -d "$lv2Path" ] || fail "no folder $lv2Path"
[ -f "$in" ] || fail "no input $in"
lv2Path="$(cd "$lv2Path" && pwd)"
in="$(cd "$(dirname "$in")" && pwd)/$(basename "$in")"
out="$(cd "$(dirname "$out")" && pwd)/$(basename "$out")"
[ -z "$logDir" ] || logDir="$(mkdir -p "$logDir" && cd "$logDir" && pwd)"

# The folders Audacity searches, in its order, so that this is the plug-in it will load.
lv2Search="$lv2Path:/usr/local/lib/lv2:/usr/lib/lv2"
LV2_PATH="$lv2Search" lv2info "$uri" >/dev/null 2>&1 || fail "no LV2 plug-in $uri in $lv2Path"

# Input control ports: symbol, name, minimum, maximum, default, a missing bound filled in the
# way Audacity does (0 and 1, the default then the minimum).
ports="$(LV2_PATH="$lv2Search" lv2info "$uri" 2>/dev/null | awk -F '\t' '
    function flush() {
        if (control && input && sym != "") {
            lo = hasMin ? min : 0; hi = hasMax ? max : 1
            printf "%s\t%s\t%s\t%s\t%s\n", sym, name, lo, hi, hasDef ? def : hasMin ? lo : hasMax ? hi : 0
        }
        control = input = hasMin = hasMax = hasDef = 0; sym = name = ""
    }
    /^\tPort [0-9]+:/ { flush(); inPort = 1; next }
    !inPort { next }
    /#ControlPort/ { control = 1 }
    /#InputPort/ { input = 1 }
    /^\t\tSymbol:/ { sub(/^\t\tSymbol: */, ""); sym = $0 }
    /^\t\tName:/ { sub(/^\t\tName: */, ""); name = $0 }
    /^\t\tMinimum:/ { sub(/^\t\tMinimum: */, ""); min = $0; hasMin = 1 }
    /^\t\tMaximum:/ { sub(/^\t\tMaximum: */, ""); max = $0; hasMax = 1 }
    /^\t\tDefault:/ { sub(/^\t\tDefault: */, ""); def = $0; hasDef = 1 }
    END { flush() }')"

# Audacity keys an LV2 effect's parameters by port name, blanks and /\:= made underscores, and
# wants every input control port, each within its range: with one missing or out of range it
# opens a modal message box, and the run would hang there. So all are checked here.
declare -A given=()
for pair in $params; do
    [[ "$pair" == *=* ]] || fail "parameter $pair is not symbol=value"
    sym="${pair%%=*}" value="${pair#*=}"
    awk -v s="$sym" -F '\t' '$1 == s { found = 1 } END { exit !found }' <<<"$ports" ||
        fail "$uri has no input control port $sym"
    [[ "$value" =~ ^[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$ ]] || fail "$sym=$value is not a number"
    given[$sym]="$value"
done
settings=""
while IFS=$'\t' read -r sym name lo hi def; do
    [ -n "$sym" ] || continue
    value="${given[$sym]:-$def}"
    awk -v v="$value" -v lo="$lo" -v hi="$hi" 'BEGIN { exit !(v + 0 >= lo + 0 && v + 0 <= hi + 0) }' ||
        fail "$sym=$value is outside [$lo, $hi]"
    key="$(sed 's/^ *//; s/ *$//; s/[ /\\:=]/_/g' <<<"$name")"
    [[ " $settings" != *" $key=\""* ]] || fail "two ports of $uri share the name $name"
    settings+="${settings:+ }$key=\"$value\""
done <<<"$ports"

channels="$(soxi -c "$in")"

work="$(mktemp -d "${TMPDIR:-/tmp}/brevin-audacity.XXXXXX")"
pipeTo="/tmp/audacity_script_pipe.to.$(id -u)"
pipeFrom="/tmp/audacity_script_pipe.from.$(id -u)"
xvfbPid="" audacityPid="" ownPipes=0 toFd="" fromFd=""

stopGroup() {
    local pid="$1"
    [ -n "$pid" ] || return 0
    kill -TERM -- "-$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    # The plug-in checkers are in the group too, and may outlive its leader for a moment.
    for _ in $(seq 50); do pgrep -g "$pid" >/dev/null || break; sleep 0.1; done
}
cleanUp() {
    [ -z "$toFd" ] || exec {toFd}>&-
    [ -z "$fromFd" ] || exec {fromFd}<&-
    stopGroup "$audacityPid"
    audacityPid=""
    if [ -n "$xvfbPid" ]; then
        kill -TERM "$xvfbPid" 2>/dev/null || true
        wait "$xvfbPid" 2>/dev/null || true
    fi
    [ "$ownPipes" = 0 ] || rm -f "$pipeTo" "$pipeFrom"
    if [ -n "$logDir" ]; then
        mkdir -p "$logDir"
        cp -r "$work/logs/." "$logDir/" 2>/dev/null || true
        cp "$work"/home/.config/audacity/*.cfg "$logDir/" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanUp EXIT
trap 'exit 1' INT TERM
# Audacity's output without GTK's complaints about the bare X server.
logTail() { grep -v -e '^$' -e 'Gdk-CRITICAL' "$work/logs/$1" | tail -20 || true; }

# The pipes have fixed names per user: one Audacity at a time. Runs of this script queue on a
# lock, and any other Audacity of this user might be listening on them, so it is refused.
exec {lockFd}>"/tmp/brevin-audacity-render.$(id -u).lock"
flock -w 900 "$lockFd" || fail "another audacity-render did not finish in 15 minutes"
if ps -u "$(id -u)" -o stat=,comm= | awk '$2 == "audacity" && $1 !~ /^Z/ { found = 1 } END { exit !found }'; then
    fail "an Audacity of this user is running; it would share the script pipes"
fi
ownPipes=1
rm -f "$pipeTo" "$pipeFrom"

mkdir -p "$work/logs" "$work/tmp" "$work/run" "$work/home/.config/audacity"
cp "$in" "$work/in.wav"
# Audacity on Debian appends the relative path "lv2" to LV2_PATH, and lilv crashes on the
# relative URIs if the working folder has an lv2 subfolder: run in an empty one.
cd "$work/run"
ulimit -c 0

Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" >"$work/logs/xvfb.log" 2>&1 &
xvfbPid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/logs/xvfb.log")"

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_STATE_HOME="$work/home/.local/state" TMPDIR="$work/tmp"
display="$(head -1 "$work/display")"
export DISPLAY=":$display" LV2_PATH="$lv2Path" NO_AT_BRIDGE=1
unset SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS

cfg="$XDG_CONFIG_HOME/audacity/audacity.cfg"
registry="$XDG_CONFIG_HOME/audacity/pluginregistry.cfg"
module=/usr/lib/audacity/modules/mod-script-pipe.so
[ -f "$module" ] || fail "no $module"

# The version keys of this Audacity, else it takes the file for an older one's and resets
# parts of it; no welcome dialog, no update check; temporary projects in the work folder; a
# project without tracks closes without asking to be saved; WAV exports as 32-bit float.
writeConfig() {
    cat >"$cfg" <<EOF
[Version]
Major=3
Minor=2
Micro=4
[GUI]
ShowSplashScreen=0
EmptyCanBeDirty=0
[Update]
DefaultUpdatesChecking=0
UpdateNoticeShown=1
[Directories]
TempDir=$work/tmp
[Warnings]
MixMono=0
MixStereo=0
MixUnknownChannels=0
[FileFormats/ExportFormat_SF1_Type]
WAV_10000=6
EOF
    # A module loads only when its path and its file's time are those it was enabled with.
    [ "$1" = scan ] || cat >>"$cfg" <<EOF
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe=$module
[ModuleDateTime]
mod-script-pipe=$(date -r "$module" +%Y-%m-%dT%H:%M:%S)
EOF
}

startAudacity() {
    timeout -k 5 900 audacity >"$work/logs/audacity-$1.log" 2>&1 &
    audacityPid=$!
}

# The sections of the registry that name the plug-in, as key=value lines.
registryEntry() {
    awk -v uri="$uri" '
        function flush() { if (hit) { print section; for (i = 1; i <= n; i++) print lines[i] } hit = n = 0 }
        /^\[/ { flush(); section = $0; next }
        { lines[++n] = $0; if ($0 == "Path=" uri) hit = 1 }
        END { flush() }' "$registry"
}

# First run: the scan. The registry is saved as Audacity starts, before any plug-in is checked,
# and again when the scan is over, the first time with entries of the LV2 provider.
writeConfig scan
startAudacity scan
for _ in $(seq 1800); do
    grep -q '^ProviderID=Module__The Audacity Team_LV2 Effects_$' "$registry" 2>/dev/null && break
    kill -0 "$audacityPid" 2>/dev/null || break
    sleep 0.1
done
stopGroup "$audacityPid"
audacityPid=""
cp "$registry" "$work/logs/pluginregistry-scan.cfg" 2>/dev/null || true
grep -q '^ProviderID=Module__The Audacity Team_LV2 Effects_$' "$registry" 2>/dev/null ||
    fail "Audacity's plug-in scan did not finish:"$'\n'"$(logTail audacity-scan.log)"
entry="$(registryEntry)"
[ -n "$entry" ] || fail "Audacity does not list $uri (it leaves instruments and MIDI plug-ins out)"
if ! grep -qx 'Enabled=1' <<<"$entry" || ! grep -qx 'Valid=1' <<<"$entry"; then
    fail "Audacity's check of $uri failed:"$'\n'"$entry"
fi
symbol="$(sed -n 's/^Symbol=//p' <<<"$entry")"
vendor="$(sed -n 's/^Vendor=//p' <<<"$entry")"
# The scripting command is the plug-in's name in CamelCase: each word capitalised, the rest of
# it in lower case, the blanks taken out.
command="$(awk '{ for (i = 1; i <= NF; i++) printf "%s%s", toupper(substr($i, 1, 1)), tolower(substr($i, 2)) }' <<<"$symbol")"
echo "audacity-render: $uri is \"$symbol\", command $command, settings $settings"

# Audacity 3.2 ignores the values given on an LV2 effect's command (it reads them through a
# settings visitor that has none to offer), but loads a user preset named there. So the values
# go into one, under the effect's key in pluginsettings.cfg, written the way wxFileConfig
# writes keys: a backslash before each character outside [A-Za-z0-9@_/.*%()!-].
settingsKey="$(printf 'base64:%s' "$(printf 'Effect_LV2_%s_%s' "$vendor" "$symbol" | base64 -w0)" |
    sed 's/[^A-Za-z0-9@_/.*%()!-]/\\&/g')"
printf '[pluginsettings/%s/private/UserPresets/brevin-render]\nParameters=%s\n' "$settingsKey" "$settings" \
    >>"$XDG_CONFIG_HOME/audacity/pluginsettings.cfg"

# Second run: the work, through the pipes.
writeConfig work
startAudacity work
for _ in $(seq 600); do
    [ -p "$pipeTo" ] && [ -p "$pipeFrom" ] && break
    kill -0 "$audacityPid" 2>/dev/null || fail "Audacity quit:"$'\n'"$(logTail audacity-work.log)"
    sleep 0.1
done
if [ ! -p "$pipeTo" ] || [ ! -p "$pipeFrom" ]; then
    fail "mod-script-pipe made no pipes:"$'\n'"$(logTail audacity-work.log)"
fi
# Read and write ends both, so that neither open waits for Audacity, and from then on these
# are Audacity's pipes even if something makes new ones under the same names.
exec {toFd}<>"$pipeTo" {fromFd}<>"$pipeFrom"

# Sends one command and leaves the answer in $answer and its last line in $answerStatus. An
# answer of one empty line means there is no project yet to run the command on: "busy".
ask() {
    local line reply="" status=""
    printf '%s\n' "$1" >&"$toFd"
    # The first line comes once the command has run, the rest of the answer right after it.
    if IFS= read -r -t "$cmdTimeout" -u "$fromFd" line; then
        while :; do
            case "$line" in
                BatchCommand\ finished:*) status="$line" ;;
                "") [ -z "$status" ] || break ;;
                *) reply+="$line"$'\n' ;;
            esac
            IFS= read -r -t 2 -u "$fromFd" line || { [ -n "$status$reply" ] || status=busy; break; }
        done
    fi
    printf '%s -> %s\n%s' "$1" "${status:-no answer in $cmdTimeout s}" "$reply" >>"$work/logs/commands.log"
    answer="$reply" answerStatus="$status"
}
send() {
    ask "$1"
    [ "$answerStatus" = "BatchCommand finished: OK" ] ||
        fail "\"$1\": ${answerStatus:-no answer in $cmdTimeout s}"$'\n'"$answer$(logTail audacity-work.log)"
}

# The pipes come up before the first project: wait for it.
for _ in $(seq 60); do
    ask "Help: Command=Help"
    [ "$answerStatus" = busy ] || break
    sleep 0.5
done
[ "$answerStatus" = "BatchCommand finished: OK" ] ||
    fail "Audacity did not take commands: ${answerStatus:-no answer}"$'\n'"$(logTail audacity-work.log)"

send "GetInfo: Type=Commands Format=JSON"
grep -qF "\"id\":\"$command\"" <<<"$answer" || fail "Audacity has no command $command for $uri"
send "Import2: Filename=\"$work/in.wav\""
send "SelectAll:"
send "$command: Use_Preset=\"User Preset:brevin-render\""
send "Export2: Filename=\"$work/out.wav\" NumChannels=$channels"
[ -s "$work/out.wav" ] || fail "Export2 wrote nothing"
# Without tracks the project closes without asking to be saved.
send "SelectAll:"
send "RemoveTracks:"
printf 'Exit:\n' >&"$toFd"
for _ in $(seq 100); do kill -0 "$audacityPid" 2>/dev/null || break; sleep 0.1; done
if ! kill -0 "$audacityPid" 2>/dev/null; then
    status=0
    wait "$audacityPid" || status=$?
    audacityPid=""
    echo "Audacity exited with status $status" >>"$work/logs/commands.log"
fi
mv "$work/out.wav" "$out"
echo "audacity-render: wrote $out"
