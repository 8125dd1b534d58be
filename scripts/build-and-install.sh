#!/usr/bin/env bash
# Builds Brevin (Release) and installs the VST3 and LV2 bundles into the user's plug-in folders
# (~/.vst3, ~/.lv2), the VST3 factory presets into ~/.vst3/presets/Marrowby Audio/Brevin, and the
# Standalone app and brevin-render into ~/.local/bin.
# Usage: scripts/build-and-install.sh [build-dir]   (default: build-release)
# Set BREVIN_LTO=ON for a link-time optimised package build (every relink then takes minutes).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-release}"

bash "$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DBREVIN_BUILD_TESTS=OFF -DBREVIN_BUILD_BENCH=OFF -DBREVIN_LTO="${BREVIN_LTO:-OFF}"
cmake --build "$build"
cmake --install "$build" >/dev/null

vst3_dir="$(sed -n 's/^BREVIN_VST3_DIR:PATH=//p' "$build/CMakeCache.txt")"
lv2_dir="$(sed -n 's/^BREVIN_LV2_DIR:PATH=//p' "$build/CMakeCache.txt")"
bin_dir="$(sed -n 's/^BREVIN_BIN_DIR:PATH=//p' "$build/CMakeCache.txt")"
vst3_presets="$(sed -n 's/^BREVIN_VST3_PRESET_DIR:PATH=//p' "$build/CMakeCache.txt")"
echo
echo "Installed:"
echo "  VST3        $vst3_dir/Brevin.vst3"
echo "  LV2         $lv2_dir/Brevin.lv2 (with its factory presets)"
echo "  Presets     $vst3_presets (VST3)"
echo "  Standalone  $bin_dir/Brevin"
echo "  Renderer    $bin_dir/brevin-render"
case ":$PATH:" in
    *":$bin_dir:"*) ;;
    *) echo "  ($bin_dir is not on your PATH)" ;;
esac
