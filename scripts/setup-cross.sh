#!/usr/bin/env bash
# Sets up cross-building the way Debian cross-builds. Idempotent: when everything is present it
# only checks.
# - arm64 (aarch64-linux-gnu): Debian's cross compiler, the :arm64 development packages through
#   multiarch, and QEMU's user-mode emulator to run the test programs. JUCE is not installed for
#   arm64: its modules are source and juceaide runs on the build machine, so the build machine's
#   juce-modules-source serves both (see cmake/Juce.cmake).
# - windows (x86_64-w64-mingw32): Debian's MinGW-w64 compiler (POSIX threads), Wine to run the
#   test programs, NSIS for the installer, and the static libraries Debian does not package for
#   MinGW, built from Debian's source packages by scripts/build-mingw-deps.sh into its cache.
# Usage: scripts/setup-cross.sh [arm64|windows]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

arch="${1:-arm64}"
case "$arch" in
    arm64)
        # Programs that run on the build machine.
        build_packages=(g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user file)
        # Libraries and headers for the target, one copy beside the build machine's (Multi-Arch: same).
        target_packages=(
            libasound2-dev libfreetype-dev libfontconfig-dev libflac-dev libvorbis-dev libogg-dev
            libexpat1-dev libhwy-dev libgtest-dev libbenchmark-dev liblilv-dev lv2-dev
            # for a JUCE source tree, which takes its image codecs and zlib from the system
            libpng-dev libjpeg-dev zlib1g-dev
            # the X libraries JUCE opens at run time, for the editor tests under the emulator
            libx11-6 libxext6 libxrandr2 libxinerama1 libxcursor1
            # the LV2 test host opens a window for the plug-in's editor
            libx11-dev
        )
        ;;
    windows)
        build_packages=(
            g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
            libz-mingw-w64-dev
            # the test programs, the Standalone under X and the installer run in Wine
            wine wine64 xvfb xauth xdotool imagemagick
            nsis zip unzip file
            # scripts/build-mingw-deps.sh: Debian's source packages and what builds them
            dpkg-dev cmake ninja-build pkg-config googletest libhwy-dev
        )
        target_packages=()
        ;;
    *)
        echo "setup-cross: unsupported architecture '$arch' (supported: arm64, windows)" >&2
        exit 2
        ;;
esac

SUDO=()
[ "$(id -u)" -eq 0 ] || SUDO=(sudo)

if [ ${#target_packages[@]} -gt 0 ] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    echo "setup-cross: adding the $arch architecture to dpkg"
    "${SUDO[@]}" dpkg --add-architecture "$arch"
    "${SUDO[@]}" apt-get update -q
fi

missing=()
for p in "${build_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
for p in "${target_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p:$arch" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p:$arch")
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup-cross: all $(( ${#build_packages[@]} + ${#target_packages[@]} )) packages for $arch present"
else
    echo "setup-cross: installing ${missing[*]}"
    "${SUDO[@]}" apt-get update -q
    for p in "${missing[@]}"; do
        apt-cache show "${p}" >/dev/null 2>&1 || { echo "setup-cross: package $p is not available from apt" >&2; exit 1; }
    done
    "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
    echo "setup-cross: done"
fi

if [ "$arch" = windows ]; then
    bash "$root/scripts/build-mingw-deps.sh"
fi
