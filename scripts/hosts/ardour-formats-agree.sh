#!/usr/bin/env bash
# Renders the LV2 and the VST3 in headless Ardour with the same session settings (each checked
# against the duck by ardour-render.sh) and checks that the two exports agree sample by sample.
# Usage: scripts/hosts/ardour-formats-agree.sh BUILD_DIR [ardour-render.sh options but --format]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$1"
shift
keep="$(mktemp -d "${TMPDIR:-/tmp}/brevin-formats.XXXXXX")"
trap 'rm -rf "$keep"' EXIT

for format in lv2 vst3; do
    BREVIN_KEEP_RENDER="$keep/$format" bash "$root/scripts/hosts/ardour-render.sh" "$build" --format "$format" "$@"
done

lv2="$(ls "$keep"/lv2/export-create/*.wav | head -1)"
vst3="$(ls "$keep"/vst3/export-create/*.wav | head -1)"
# The largest difference of any sample of any channel: sox's peak of the LV2 minus the VST3. The
# first 50 ms are left out: each plug-in ran stopped before the export started, so its 2 ms
# smoother enters the export from wherever that left it. Ardour sends the LV2 its tempo as a float
# and the VST3 as a double, which moves an attack slope by up to some 1e-5.
difference="$(sox -m -v 1 "$lv2" -v -1 "$vst3" -n trim 0.05 stat 2>&1 | awk '
    /^Maximum amplitude/ { max = $3 } /^Minimum amplitude/ { min = -$3 }
    END { printf "%.3g", (max > min ? max : min) }')"
samples="$(soxi -s "$lv2")"
[ "$samples" = "$(soxi -s "$vst3")" ] || { echo "FAIL: the exports differ in length"; exit 1; }
echo "LV2 and VST3 exports, $samples samples: largest difference after 50 ms $difference (limit 1e-4)"
awk -v d="$difference" 'BEGIN { exit !(d <= 1e-4) }' || { echo "FAIL: the LV2 and the VST3 disagree"; exit 1; }
echo "PASS: the LV2 and the VST3 agree"
