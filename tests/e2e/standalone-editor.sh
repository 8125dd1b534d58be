#!/usr/bin/env bash
# The editor in the Standalone app, in a real X window, driven with the real mouse by xdotool:
# a click on the theme button writes the settings file and turns the window white, the feedback
# line clears after about two seconds, and a drag on the depth dial turns it and posts a line.
# Usage: standalone-editor.sh <Brevin standalone executable>
# Runs on $DISPLAY, or on a private Xvfb when there is none. Never touches the real settings.
set -euo pipefail
app="$1"
work="$(mktemp -d)"
app_pid=""
xvfb_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
    export DISPLAY=":$((200 + RANDOM % 100))"
    Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    sleep 1
fi

export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
settings="$XDG_CONFIG_HOME/Marrowby Audio/Brevin.settings"

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
wid="$(timeout 20 xdotool search --sync --onlyvisible --pid "$app_pid" --name '^Brevin$' | head -n 1)" \
    || fail "no Brevin window appeared"
sleep 1

# The window's pixels as "x y r g b" lines (ImageMagick writes 16-bit channels first).
shoot() {
    import -window "$wid" txt:- \
        | awk -F'[,:() ]+' '/^[0-9]/ { printf "%d %d %d %d %d\n", $1, $2, $3 / 257, $4 / 257, $5 / 257 }' >"$work/$1"
}
pixel() { awk -v x="$2" -v y="$3" '$1 == x && $2 == y { print $3, $4, $5; exit }' "$work/$1"; }
# Pixels of one colour inside a box: x0 y0 x1 y1 r g b.
count_in() {
    awk -v x0="$2" -v y0="$3" -v x1="$4" -v y1="$5" -v r="$6" -v g="$7" -v b="$8" \
        '$1 >= x0 && $1 < x1 && $2 >= y0 && $2 < y1 && $3 == r && $4 == g && $5 == b { n++ } END { print n + 0 }' "$work/$1"
}

# Find the editor: the duck view's dark panel fill is the top-left-most pixel of that colour.
shoot dark.txt
read -r fx fy < <(awk '$3 == 32 && $4 == 32 && $5 == 54 { if (mx == "" || $1 < mx) mx = $1; if (my == "" || $2 < my) my = $2 } END { print mx, my }' "$work/dark.txt")
[ -n "$fx" ] || fail "no dark duck view in the window"
# Canvas points relative to the panel fill's corner (canvas 17, 17), at the opening scale 435 / 458.
at() { awk -v cx="$1" -v cy="$2" -v fx="$fx" -v fy="$fy" 'BEGIN { s = 435 / 458; printf "%d %d\n", fx + (cx - 17) * s, fy + (cy - 17) * s }'; }
read -r theme_x theme_y < <(at 597 370)   # theme button centre
read -r dial_x dial_y < <(at 473 125)     # depth dial centre
read -r margin_x margin_y < <(at 8 200)   # the window background left of the duck view
read -r strip_x0 strip_y0 < <(at 30 410)
read -r strip_x1 strip_y1 < <(at 640 438)

[ "$(pixel dark.txt "$margin_x" "$margin_y")" = "50 62 68" ] || fail "dark background expected, got $(pixel dark.txt "$margin_x" "$margin_y")"
[ ! -e "$settings" ] || fail "settings file exists before any click"

xdotool mousemove --window "$wid" "$theme_x" "$theme_y" click 1
for _ in $(seq 50); do grep -q 'name="theme" val="0"' "$settings" 2>/dev/null && break; sleep 0.1; done
grep -q 'name="theme" val="0"' "$settings" || fail "settings file does not hold the light theme: $(cat "$settings" 2>&1)"
grep -q '<PROPERTIES>' "$settings" || fail "settings file is not JUCE's XML properties file"
sleep 0.3
shoot light.txt
[ "$(pixel light.txt "$margin_x" "$margin_y")" = "255 255 255" ] || fail "white background expected, got $(pixel light.txt "$margin_x" "$margin_y")"
[ "$(count_in light.txt "$strip_x0" "$strip_y0" "$strip_x1" "$strip_y1" 31 58 92)" -gt 0 ] || fail "no feedback line after the theme click"

# The line clears about two seconds after the click.
sleep 2.5
shoot before.txt
[ "$(count_in before.txt "$strip_x0" "$strip_y0" "$strip_x1" "$strip_y1" 31 58 92)" -eq 0 ] || fail "the feedback line did not clear"

xdotool mousemove --window "$wid" "$dial_x" "$dial_y" mousedown 1
for _ in $(seq 8); do xdotool mousemove_relative -- 0 8; sleep 0.05; done
xdotool mouseup 1
sleep 0.3
shoot after.txt

dial_pixels() { awk -v cx="$dial_x" -v cy="$dial_y" '$1 > cx - 38 && $1 < cx + 38 && $2 > cy - 38 && $2 < cy + 38 && $3 == 32 && $4 == 112 && $5 == 208 { print $1, $2 }' "$work/$1"; }
[ -n "$(dial_pixels before.txt)" ] || fail "no pointer dot on the depth dial"
[ "$(dial_pixels before.txt)" != "$(dial_pixels after.txt)" ] || fail "the depth dial did not turn"
[ "$(count_in after.txt "$strip_x0" "$strip_y0" "$strip_x1" "$strip_y1" 31 58 92)" -gt 0 ] || fail "no feedback line after the drag"
echo "standalone editor: theme click stored and shown, line cleared, depth dial dragged"
