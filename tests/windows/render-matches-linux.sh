#!/usr/bin/env bash
# The Windows brevin-render, run in Wine, against the Linux build's on the same file and settings:
# the same processor computes the same floats under either system, so no sample may differ by more
# than 1e-7. (Wine cannot start a Linux program, so the Windows test program cannot compare them.)
# Usage: render-matches-linux.sh <brevin-render.exe> <Linux brevin-render>
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
windows="$(realpath "$1")"
linux="$(realpath "$2")"
limit=1e-7
work="$(mktemp -d "${TMPDIR:-/tmp}/brevin-render-compare.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Five seconds of stereo: a different tone on each channel over a little noise, as 32-bit float.
sox -n -r 48000 -c 2 -b 32 -e floating-point tones.wav synth 5 sine 110 sine 165 gain -10
sox -n -r 48000 -c 2 -b 32 -e floating-point noise.wav synth 5 whitenoise gain -30
sox -m tones.wav noise.wav -b 32 -e floating-point in.wav

status=0
compare() {
    local options="$*" largest
    rm -f linux.wav windows.wav
    "$linux" in.wav linux.wav --float --quiet "$@"
    bash "$root/scripts/wine-run.sh" "$windows" in.wav windows.wav --float --quiet "$@"
    if [ ! -f windows.wav ]; then
        echo "FAIL: the Windows renderer wrote nothing ($options)"
        status=1
        return
    fi
    if [ "$(soxi -V1 -s linux.wav) $(soxi -V1 -c linux.wav)" != "$(soxi -V1 -s windows.wav) $(soxi -V1 -c windows.wav)" ]; then
        echo "FAIL: the renders differ in length or channels ($options)"
        status=1
        return
    fi
    # The largest difference of a sample: the peak of one render minus the other, which sox's stats
    # give in dB (to 0.01 dB, where its plain amplitudes stop at 1e-6).
    largest="$(sox -V1 -m -v 1 linux.wav -v -1 windows.wav -n stats 2>&1 \
        | awk '/^Pk lev dB/ { printf "%.3g", $4 == "-inf" ? 0 : 10 ^ ($4 / 20) }')"
    if awk -v d="$largest" -v l="$limit" 'BEGIN { exit !(d <= l) }'; then
        echo "PASS: largest difference from the Linux render $largest ($options)"
    else
        echo "FAIL: largest difference from the Linux render $largest, over $limit ($options)"
        status=1
    fi
}

compare --bpm 124 --rate 1/8
compare --bpm 97.5 --start-beats 2.5 --block 64 --rate 1/16 --depth 1 --attack 0.5 --release 95 --shape -1
compare --bpm 133 --stopped --block 100 --preset "late bloom"
exit "$status"
