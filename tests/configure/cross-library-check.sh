#!/usr/bin/env bash
# A cross build given one of the build machine's own libraries stops at configure time with a line
# naming it: the arm64 build (ELF of another machine) and the Windows build (an ELF library where a
# PE one belongs). Each runs where its cross set-up is installed (scripts/setup-cross.sh).
# Usage: cross-library-check.sh <source-dir>
set -euo pipefail
src="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
linuxExpat="$(ls /usr/lib/x86_64-linux-gnu/libexpat.so.1 2>/dev/null || true)"
[ -n "$linuxExpat" ] || { echo "skipped: no x86-64 libexpat here"; exit 0; }

source "$(dirname "${BASH_SOURCE[0]}")/expect-refusal.sh"

if command -v aarch64-linux-gnu-g++ >/dev/null && [ -f /usr/lib/aarch64-linux-gnu/libexpat.so ]; then
    expect_refusal "the arm64 build with $linuxExpat" "$linuxExpat (for EXPAT::EXPAT) is not built for Linux on aarch64" \
        --toolchain "$src/cmake/aarch64-linux-gnu.cmake" -DEXPAT_LIBRARY="$linuxExpat"
else
    echo "skipped: arm64 (no arm64 set-up here)"
fi
if command -v x86_64-w64-mingw32-g++-posix >/dev/null \
    && [ -f "${BREVIN_MINGW_DEPS:-$HOME/.cache/brevin/mingw-w64-x86_64}/lib/pkgconfig/flac.pc" ]; then
    expect_refusal "the Windows build with $linuxExpat" "$linuxExpat (for EXPAT::EXPAT) is not built for Windows on x86_64" \
        --toolchain "$src/cmake/x86_64-w64-mingw32.cmake" -DEXPAT_LIBRARY="$linuxExpat"
else
    echo "skipped: Windows (no MinGW set-up here)"
fi
exit "$failures"
