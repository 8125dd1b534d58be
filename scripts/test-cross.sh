#!/usr/bin/env bash
# Cross-builds Brevin for 64-bit Arm Linux and tests it on this machine: every product built for
# aarch64, the test programs run under QEMU by CTest (the engine on each instruction set built
# there, the processor, state, presets, editor and renderer, and the renderer against the build
# machine's), then the arm64 Debian package, checked with lintian.
# Usage: scripts/test-cross.sh [arm64] [native-build-dir]
#   native-build-dir: a build of this machine's own (default: build) whose brevin-render the
#   arm64 renders are compared with; without one that test is skipped.
# The real hosts, JACK and the Standalone app driven by the mouse stay with the native suite.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
arch="${1:-arm64}"
native="$(cd "${2:-$root/build}" 2>/dev/null && pwd || true)"
[ "$arch" = arm64 ] || { echo "test-cross: unsupported architecture '$arch' (supported: arm64)" >&2; exit 2; }
build="$root/build-$arch"

bash "$root/scripts/setup-cross.sh" "$arch"

source "$root/scripts/display.sh"

nativeRender=""
[ -n "$native" ] && [ -x "$native/brevin-render" ] && nativeRender="$native/brevin-render"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release --toolchain "$root/cmake/aarch64-linux-gnu.cmake" \
      -DBREVIN_NATIVE_RENDER="$nativeRender"
cmake --build "$build"

status=0
fail() { echo "FAIL: $*"; status=1; }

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
