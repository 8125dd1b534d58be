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

failures=0
check() {
    local name="$1" toolchain="$2" expected="$3" log="$scratch/log"
    if cmake -S "$src" -B "$scratch/build" -G Ninja --toolchain "$src/cmake/$toolchain" -DBREVIN_BUILD_TESTS=OFF \
             -DBREVIN_BUILD_BENCH=OFF -DEXPAT_LIBRARY="$linuxExpat" >"$log" 2>&1; then
        echo "FAIL: the $name build took $linuxExpat"; failures=$((failures + 1))
    elif ! tr -s ' \n' ' ' <"$log" | grep -qF "$expected"; then
        echo "FAIL: the $name build did not say: $expected"; cat "$log"; failures=$((failures + 1))
    else
        echo "ok: the $name build refuses $linuxExpat"
    fi
    rm -rf "$scratch/build"
}

if command -v aarch64-linux-gnu-g++ >/dev/null && [ -f /usr/lib/aarch64-linux-gnu/libexpat.so ]; then
    check arm64 aarch64-linux-gnu.cmake "$linuxExpat (for EXPAT::EXPAT) is not built for Linux on aarch64"
else
    echo "skipped: arm64 (no arm64 set-up here)"
fi
if command -v x86_64-w64-mingw32-g++-posix >/dev/null \
    && [ -f "${BREVIN_MINGW_DEPS:-$HOME/.cache/brevin/mingw-w64-x86_64}/lib/pkgconfig/flac.pc" ]; then
    check Windows x86_64-w64-mingw32.cmake "$linuxExpat (for EXPAT::EXPAT) is not built for Windows on x86_64"
else
    echo "skipped: Windows (no MinGW set-up here)"
fi
exit "$failures"
