#!/usr/bin/env bash
# Builds the Debian package brevin_<version>_<arch>.deb and a .tar.gz of the same tree: the
# plug-ins under /usr/lib/lv2 and /usr/lib/vst3, brevin and brevin-render in /usr/bin, with manual
# pages, a menu entry, icons, AppStream metadata and /usr/share/doc/brevin.
# Usage: scripts/build-deb.sh [--arch arm64] [build-dir]
#   (default build-dir: build-deb, or build-deb-arm64 for --arch arm64; the package is written there)
# Run scripts/install-deps.sh once first, and scripts/setup-cross.sh for --arch arm64, which
# cross-builds for 64-bit Arm Linux. BREVIN_LTO=ON makes a link-time optimised build;
# BREVIN_JUCE_DIR builds with a JUCE source tree, as for scripts/test.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cross=()
if [ "${1:-}" = --arch ]; then
    case "${2:-}" in
        arm64) cross=(--toolchain "$root/cmake/aarch64-linux-gnu.cmake") ;;
        *) echo "build-deb: unsupported architecture '${2:-}' (supported: arm64)" >&2; exit 2 ;;
    esac
    # dpkg-shlibdeps looks up the target's libraries and the packages that ship them.
    export DEB_HOST_ARCH="$2"
    build="${3:-$root/build-deb-$2}"
else
    build="${1:-$root/build-deb}"
fi

missing=0
need() {
    if ! command -v "$1" >/dev/null 2>&1; then
        echo "build-deb: $1 not found: install the Debian package $2 (or run scripts/install-deps.sh, or scripts/setup-cross.sh)" >&2
        missing=1
    fi
}
need cmake cmake
need ninja ninja-build
need dpkg-deb dpkg
need dpkg-shlibdeps dpkg-dev
need file file
need strip binutils
need help2man help2man
need rsvg-convert librsvg2-bin
if [ ${#cross[@]} -gt 0 ]; then
    need aarch64-linux-gnu-g++ g++-aarch64-linux-gnu
    need qemu-aarch64 qemu-user
fi
[ "$missing" -eq 0 ] || exit 1

# Linked with a read-only relocation table, as Debian hardens its packages; the VST3 presets go
# where hosts look for them system-wide (a setting only the preset install rule reads).
cmake -S "$root" -B "$build" -G Ninja "${cross[@]}" -DCMAKE_BUILD_TYPE=Release --no-warn-unused-cli \
      -DBREVIN_BUILD_TESTS=OFF -DBREVIN_BUILD_BENCH=OFF -DBREVIN_LTO="${BREVIN_LTO:-OFF}" \
      -DBREVIN_INSTALL_LAYOUT=system -DCMAKE_INSTALL_PREFIX=/usr -DBREVIN_JUCE_DIR="${BREVIN_JUCE_DIR:-}" \
      "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro -Wl,-z,now" "-DCMAKE_MODULE_LINKER_FLAGS=-Wl,-z,relro -Wl,-z,now" \
      "-DBREVIN_VST3_PRESET_DIR:PATH=share/vst3/presets/Marrowby Audio/Brevin" >/dev/null
cmake --build "$build"
rm -f "$build"/brevin_*.deb "$build"/brevin_*.tar.gz
(cd "$build" && cpack --config CPackConfig.cmake >/dev/null)

echo
echo "Built:"
for f in "$build"/brevin_*.deb "$build"/brevin_*.tar.gz; do
    echo "  $f"
done
