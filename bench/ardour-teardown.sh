#!/usr/bin/env bash
# How often headless Ardour 7 crashes around a Brevin export, by format: runs the Ardour host
# test's render (scripts/hosts/ardour-render.sh, one save-and-reload case, two Ardour runs each)
# N times per format and counts the Ardour runs that died of a signal. Ardour has a crash of its
# own in close_session with any plug-in or none; this shows whether Brevin adds to it.
#
# Usage: bash bench/ardour-teardown.sh [--build DIR] [--runs N] [--formats "lv2 vst3"]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build" runs=20 formats="lv2 vst3"
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="$2" ;;
        --runs) runs="$2" ;;
        --formats) formats="$2" ;;
        *) echo "ardour-teardown: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done

for format in $formats; do
    crashes=0 failures=0
    for ((i = 1; i <= runs; i++)); do
        out="$(bash "$root/scripts/hosts/ardour-render.sh" "$build" --format "$format" --bpm 120 --start-ppq 0 \
            --rate 2 --depth 0.65 --reload 2>&1)" || failures=$((failures + 1))
        crashes=$((crashes + $(grep -c "died of signal" <<<"$out" || true)))
    done
    echo "$format: $crashes Ardour crashes in $((2 * runs)) Ardour runs ($runs renders, $failures failed)"
done
