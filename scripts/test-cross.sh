#!/usr/bin/env bash
# Cross-builds Brevin and tests it on this machine, the test programs run by CTest through the
# target's emulator.
# - arm64: every product built for aarch64, the tests under QEMU (the engine on each instruction
#   set built there, the processor, state, presets, editor and renderer, and the renderer against
#   the build machine's), then the arm64 Debian package, checked with lintian.
# - windows: every product built for x86-64 Windows with MinGW-w64 and linked statically, the
#   tests under Wine (the engine, processor, state, presets, editor, renderer, the VST3 bundle
#   hosted as a host hosts it, the Standalone's window, and the installer installed and removed),
#   then the installer and the .zip (scripts/package-windows.sh).
# Usage: scripts/test-cross.sh [arm64|windows] [native-build-dir]
#   native-build-dir: a build of this machine's own (default: build) whose brevin-render the
#   cross build's renders are compared with; without one that test is skipped.
# The real hosts, JACK and the Standalone app driven by the mouse stay with the native suite.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
arch="${1:-arm64}"
native="$(cd "${2:-$root/build}" 2>/dev/null && pwd || true)"
# Google Benchmark is not among the MinGW libraries.
case "$arch" in
    arm64) toolchain="$root/cmake/aarch64-linux-gnu.cmake" options=() ;;
    windows) toolchain="$root/cmake/x86_64-w64-mingw32.cmake" options=(-DBREVIN_BUILD_BENCH=OFF) ;;
    *) echo "test-cross: unsupported architecture '$arch' (supported: arm64, windows)" >&2; exit 2 ;;
esac
build="$root/build-$arch"

bash "$root/scripts/setup-cross.sh" "$arch"

source "$root/scripts/display.sh"

nativeRender=""
[ -n "$native" ] && [ -x "$native/brevin-render" ] && nativeRender="$native/brevin-render"

# The Wine prefix the Windows tests run in is the build's own, made afresh with the build folder.
[ "$arch" = windows ] && export BREVIN_WINEPREFIX="$build/wine-prefix"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release --toolchain "$toolchain" \
      -DBREVIN_NATIVE_RENDER="$nativeRender" "${options[@]}"
cmake --build "$build"

status=0
fail() { echo "FAIL: $*"; status=1; }

if [ "$arch" = windows ]; then
    artefacts="$build/Brevin_artefacts/Release"
    binaries=(
        "$artefacts/VST3/Brevin.vst3/Contents/x86_64-win/Brevin.vst3"
        "$artefacts/Standalone/Brevin.exe"
        "$build/brevin-render.exe" "$build/brevin-presets.exe"
    )
    # Windows' own DLLs are the ones Wine provides in its system folder; anything else (MinGW's
    # runtime, a library's DLL) would have to ship beside the binary.
    wineSystem="$(dirname "$(find /usr/lib -path '*/wine/x86_64-windows/kernel32.dll' | head -n 1)")"
    for f in "${binaries[@]}"; do
        if [ ! -f "$f" ]; then
            fail "$f was not built"
            continue
        fi
        file -b "$f" | grep -q 'PE32+.*x86-64' || fail "$f is not an x86-64 Windows binary: $(file -b "$f")"
        dlls="$(x86_64-w64-mingw32-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p' | sort -fu | tr '\n' ' ')"
        for dll in $dlls; do
            [ -n "$(find "$wineSystem" -maxdepth 1 -iname "$dll" -print -quit)" ] \
                || fail "$(basename "$f") imports $dll, which is not one of Windows' own DLLs"
        done
        echo "$(basename "$f"): $(file -b "$f" | cut -d, -f1), $(stat -c %s "$f") bytes, imports: $dlls"
    done
    [ "$(ls "$build"/presets/vst3/*.vstpreset 2>/dev/null | wc -l)" -eq 10 ] \
        || fail "not ten factory .vstpreset files in $build/presets/vst3"

    echo "test-cross: left out under Wine, Linux by nature: the LV2 bundle and its tests, the real" \
         "hosts (jalv, Ardour, JACK), the real-time test (it interposes the C library by symbol)," \
         "the plug-in message thread's test (a Linux thread), the Debian package and the benchmarks"
    # Two at a time: most of a test's time is Wine starting a process. Wine fails to start a
    # child process now and then (RenderTests starts the renderer), so a test gets a second try;
    # a fault of ours fails both.
    ctest --test-dir "$build" --output-on-failure --timeout 900 -j2 --repeat until-pass:2 || status=$?
    [ "$status" -eq 0 ] && echo "test-cross: $arch passed" || echo "test-cross: $arch FAILED"
    exit "$status"
fi

# Every program and plug-in binary is an aarch64 one.
binaries=(
    "$build/Brevin_artefacts/Release/LV2/Brevin.lv2/libBrevin.so"
    "$build/Brevin_artefacts/Release/VST3/Brevin.vst3/Contents/aarch64-linux/Brevin.so"
    "$build/Brevin_artefacts/Release/Standalone/Brevin"
    "$build/brevin-render" "$build/brevin-presets"
)
for f in "${binaries[@]}"; do
    if [ ! -f "$f" ]; then
        fail "$f was not built"
    elif ! file -b "$f" | grep -q 'ARM aarch64'; then
        fail "$f is not an aarch64 binary: $(file -b "$f")"
    else
        echo "$(basename "$f"): $(file -b "$f" | cut -d, -f1-2)"
    fi
done
[ -n "$(ls "$build"/presets/vst3/*.vstpreset 2>/dev/null)" ] || fail "no factory .vstpreset files in $build/presets/vst3"
[ -f "$build/Brevin_artefacts/Release/LV2/Brevin.lv2/presets.ttl" ] || fail "no presets.ttl in the LV2 bundle"

ctest --test-dir "$build" --output-on-failure --timeout 900 || status=$?

# The package, with the native package's checks, its programs run under the emulator (an
# install with dpkg would need an arm64 machine).
bash "$root/scripts/build-deb.sh" --arch "$arch"
deb="$(ls "$root/build-deb-$arch"/brevin_*_"$arch".deb)"
version="$(head -1 "$root/VERSION")"
unpacked="$build/package-root"
for check in unpack lintian desktop appstream lv2 render manpages versions commandline; do
    BREVIN_RUN_WITH=qemu-aarch64 bash "$root/tests/package/check-package.sh" "$check" "$deb" "$unpacked" "$version" \
        || fail "package check $check"
done
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -c "$deb" | sed -E 's/^([^ ]+ +){5}//'

[ "$status" -eq 0 ] && echo "test-cross: $arch passed" || echo "test-cross: $arch FAILED"
exit "$status"
