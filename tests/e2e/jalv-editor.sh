#!/usr/bin/env bash
# The editor in a real LV2 host: jalv.gtk3 on a private JACK server (dummy driver, transport
# rolling) shows Brevin's own X11 editor, which must open, draw its dark duck view, keep
# repainting as the playhead moves, and close when the host quits, the host then exiting cleanly
# (no message thread left waiting).
# Usage: jalv-editor.sh <folder holding Brevin.lv2>
# Runs on $DISPLAY, or on a private Xvfb when there is none.
set -euo pipefail
bundles="$(cd "$1" && pwd)"
uri="https://marrowby.audio/plugins/brevin"
work="$(mktemp -d "${TMPDIR:-/tmp}/brevin-jalv-editor.XXXXXX")"
server="brevin_editor_$$"
export JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER="$server" LV2_PATH="$bundles"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
pids=()
xvfb_pid=""

# As jalv-render.sh: the JACK tools ignore a polite stop, and a killed server leaves semaphores.
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -f /dev/shm/jack_sem.*_"${server}"_* /dev/shm/jack_"${server}"_*
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; cat "$work/jalv.log" >&2 2>/dev/null || true; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
    export DISPLAY=":$((200 + RANDOM % 100))"
    Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    sleep 1
fi

jackd -n "$server" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
pids+=($!)
timeout 10 jack_wait -w -s "$server" -t 10 >/dev/null || fail "jackd did not start"
echo play | jack_transport >/dev/null 2>&1 || fail "jack_transport could not start the transport"

jalv.gtk3 "$uri" >"$work/jalv.log" 2>&1 &
jalv_pid=$!
wid="$(timeout 30 xdotool search --sync --onlyvisible --pid "$jalv_pid" --name 'Brevin' | head -n 1)" \
    || fail "jalv.gtk3 opened no Brevin window"
sleep 2

# The window's pixels of the duck view's dark panel fill, and a digest of the whole window.
shoot() { import -window "$wid" txt:- >"$work/$1" || fail "cannot read the window"; }
dark() { grep -c 'srgb(32,32,54)' "$work/$1" || true; }
shoot first.txt
sleep 1
shoot second.txt
[ "$(dark first.txt)" -gt 10000 ] || fail "the editor's duck view is not drawn ($(dark first.txt) dark pixels)"
cmp -s "$work/first.txt" "$work/second.txt" && fail "the editor did not repaint in a second of rolling transport"
echo "PASS: the editor opened in jalv.gtk3, drew its duck view and repainted"

# jalv quits on an interrupt as on its window's close button (there is no window manager here
# to ask the window to close); the editor, the plug-in instance and its message thread go with it.
kill -INT "$jalv_pid"
for _ in $(seq 100); do
    kill -0 "$jalv_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$jalv_pid" 2>/dev/null && fail "jalv.gtk3 did not quit within 10 s"
status=0
wait "$jalv_pid" || status=$?
[ "$status" -eq 0 ] || fail "jalv.gtk3 exited with status $status"
echo "PASS: jalv.gtk3 closed the editor and quit cleanly"
