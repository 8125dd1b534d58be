#!/usr/bin/env bash
# The Windows Standalone app in Wine, in a real X window: it answers --version on the console,
# opens its window and draws the editor's dark duck view, and a click on the theme button writes
# the light theme into the settings file in the Windows user's application data folder.
# JUCE repaints a Windows window in step with the display's vertical blank, which Wine on Xvfb
# never reports, so only the first picture reaches the screen here: later pictures (the light
# theme, a playhead) cannot be checked under Wine.
# Usage: wine-standalone.sh <Brevin.exe> <version>
# Runs on $DISPLAY, or on a private Xvfb when there is none, in a scratch Wine prefix.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
app="$1"
version="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/brevin-wine-standalone.XXXXXX")"
export BREVIN_WINEPREFIX="$work/prefix"
xvfb_pid=""
cleanup() {
    WINEPREFIX="$BREVIN_WINEPREFIX" wineserver --kill 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; cat "$work/app.log" >&2 2>/dev/null || true; exit 1; }
wine_run() { bash "$root/scripts/wine-run.sh" "$@"; }

if [ -z "${DISPLAY:-}" ]; then
    export DISPLAY=":$((200 + RANDOM % 100))"
    Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    sleep 1
fi

# A GUI program on Windows, yet its answer reaches a redirected output.
answer="$(wine_run "$app" --version 2>&1 | tr -d '\r')"
[ "$answer" = "brevin (Brevin) $version" ] || fail "--version answered '$answer'"
echo "PASS: Brevin.exe --version answers '$answer'"

wine_run "$app" >"$work/app.log" 2>&1 &
wid="$(timeout 60 xdotool search --sync --onlyvisible --name '^Brevin$' | head -n 1)" || fail "no Brevin window appeared"
sleep 2

# The window's pixels as "x y r g b" lines (ImageMagick writes 16-bit channels first).
shoot() {
    import -window "$wid" txt:- \
        | awk -F'[,:() ]+' '/^[0-9]/ { printf "%d %d %d %d %d\n", $1, $2, $3 / 257, $4 / 257, $5 / 257 }' >"$work/$1" \
        || fail "cannot read the window"
}
count() { awk -v r="$2" -v g="$3" -v b="$4" '$3 == r && $4 == g && $5 == b { n++ } END { print n + 0 }' "$work/$1"; }

shoot first.txt
dark="$(count first.txt 32 32 54)"
[ "$dark" -gt 10000 ] || fail "the editor's duck view is not drawn ($dark dark pixels)"
echo "PASS: the window drew the duck view ($dark dark pixels)"

# The theme button, found from the duck view's panel corner (canvas 17, 17) as the Linux test
# finds it, at the opening scale 435 / 458.
read -r fx fy < <(awk '$3 == 32 && $4 == 32 && $5 == 54 { if (mx == "" || $1 < mx) mx = $1; if (my == "" || $2 < my) my = $2 } END { print mx, my }' "$work/first.txt")
read -r theme_x theme_y < <(awk -v fx="$fx" -v fy="$fy" 'BEGIN { s = 435 / 458; printf "%d %d\n", fx + (597 - 17) * s, fy + (370 - 17) * s }')
settings="$(find "$BREVIN_WINEPREFIX/drive_c/users" -maxdepth 3 -ipath '*/AppData/Roaming' | head -n 1)/Marrowby Audio/Brevin.settings"
[ ! -e "$settings" ] || fail "a settings file exists before any click"
xdotool mousemove --window "$wid" "$theme_x" "$theme_y" click 1
for _ in $(seq 50); do grep -q 'name="theme" val="0"' "$settings" 2>/dev/null && break; sleep 0.1; done
grep -q 'name="theme" val="0"' "$settings" || fail "no light theme in $settings"
echo "PASS: the theme click wrote the light theme to AppData\\Roaming\\Marrowby Audio\\Brevin.settings"
