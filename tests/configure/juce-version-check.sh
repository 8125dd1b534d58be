#!/usr/bin/env bash
# Configures the project against stand-in JUCE source trees of unsupported versions and checks that
# each stops at once with the one line that names the supported versions.
# Usage: juce-version-check.sh <source-dir>
set -euo pipefail
src="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# A tree whose modules declare the given version; its CMakeLists must never be reached.
fake_juce() {
    local dir="$scratch/juce-$1" major minor build
    IFS=. read -r major minor build <<<"$1"
    mkdir -p "$dir/modules/juce_core/system"
    echo 'message(FATAL_ERROR "the unsupported tree was added")' >"$dir/CMakeLists.txt"
    printf '#define JUCE_MAJOR_VERSION      %s\r\n#define JUCE_MINOR_VERSION      %s\r\n#define JUCE_BUILDNUMBER        %s\r\n' \
        "$major" "$minor" "$build" >"$dir/modules/juce_core/system/juce_StandardHeader.h"
    echo "$dir"
}

source "$(dirname "${BASH_SOURCE[0]}")/expect-refusal.sh"

supported="is not supported: Brevin builds with JUCE 7.0.5 (Debian's juce-modules-source) or JUCE 8.0.x"
for version in 6.1.6 7.0.4 7.0.12 9.0.0; do
    juce="$(fake_juce "$version")"
    expect_refusal "with $juce" "JUCE $version ($scratch/juce-$version/modules) $supported" -DBREVIN_JUCE_DIR="$juce"
done
mkdir -p "$scratch/empty" && touch "$scratch/empty/CMakeLists.txt"
expect_refusal "with $scratch/empty" "No JUCE modules in $scratch/empty/modules" -DBREVIN_JUCE_DIR="$scratch/empty"
expect_refusal "with $scratch/nowhere" "BREVIN_JUCE_DIR=$scratch/nowhere is not a JUCE source tree" \
    -DBREVIN_JUCE_DIR="$scratch/nowhere"
# JUCE 8 refuses MinGW; the Windows cross build says so before JUCE's own code runs. Where the
# MinGW set-up is missing (scripts/setup-cross.sh windows) there is no such build to configure.
if command -v x86_64-w64-mingw32-g++-posix >/dev/null \
    && [ -f "${BREVIN_MINGW_DEPS:-$HOME/.cache/brevin/mingw-w64-x86_64}/lib/pkgconfig/flac.pc" ]; then
    expect_refusal "the MinGW build with JUCE 8.0.12" "JUCE 8.0.12 does not build with MinGW" \
        -DBREVIN_JUCE_DIR="$(fake_juce 8.0.12)" --toolchain "$src/cmake/x86_64-w64-mingw32.cmake"
else
    echo "skipped: the MinGW build (no MinGW set-up here)"
fi
exit "$failures"
