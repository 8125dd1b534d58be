#!/usr/bin/env bash
# Builds the plug-in and every test program, then runs the whole test suite under CTest.
# Usage: scripts/test.sh [build-dir]   (default: build)
# JUCE is Debian's unless BREVIN_JUCE_DIR names a JUCE source tree (or CMAKE_PREFIX_PATH an
# installed JUCE): BREVIN_JUCE_DIR=~/src/JUCE bash scripts/test.sh build-juce8
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"

bash "$root/scripts/install-deps.sh"

source "$root/scripts/display.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREVIN_JUCE_DIR="${BREVIN_JUCE_DIR:-}"
cmake --build "$build"

# The test programs again under AddressSanitizer + UndefinedBehaviorSanitizer, with a minute of
# state fuzzing, and the concurrency test under ThreadSanitizer (clang, about 9 minutes without
# ccache). BREVIN_SANITIZERS=0 skips them.
status=0
if [ "${BREVIN_SANITIZERS:-1}" != 0 ]; then
    BREVIN_BUILD_DIR="$build" bash "$root/scripts/test-sanitizers.sh" || status=$?
fi
ctest --test-dir "$build" --output-on-failure --timeout 900 -LE '^hosts$' || status=$?
# The real hosts run last and get a second try: ardour7-lua itself sometimes aborts on a loaded
# machine, with no plug-in involved. A fault of ours fails both tries.
ctest --test-dir "$build" --output-on-failure --timeout 900 -L '^hosts$' --repeat until-pass:2 || status=$?
exit "$status"
