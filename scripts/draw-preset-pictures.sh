#!/usr/bin/env bash
# Redraws the manual's pictures of the factory presets, docs/presets/<name>.png: one cycle of
# each preset as `brevin-render --plot` draws it, over a steady tone at 120 BPM, so the bars show
# the preset's duck and nothing else.
# Usage: scripts/draw-preset-pictures.sh [build-dir]   (default: build; brevin-render must be built)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
render="${1:-$root/build}/brevin-render"
out="$root/docs/presets"

[[ -x "$render" ]] || { echo "no $render: build the BrevinRender target first" >&2; exit 1; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Four seconds of a 220 Hz tone at half scale: eight cycles of 1/1 at 120 BPM.
sox -n -r 48000 -c 2 -b 24 "$tmp/tone.wav" synth 4 sine 220 vol 0.5

mkdir -p "$out"
rm -f "$out"/*.png
# --list-presets: a header, then the name and its values in columns two or more spaces apart.
"$render" --list-presets | tail -n +2 | sed 's/  .*//' | while IFS= read -r name; do
    file="$(tr '[:upper:] ' '[:lower:]-' <<<"$name").png"
    "$render" "$tmp/tone.wav" "$tmp/out.wav" --bpm 120 --preset "$name" --plot "$out/$file" --quiet
    echo "$out/$file"
done
