#!/usr/bin/env bash
# Sets up cross-building for 64-bit Arm Linux (aarch64-linux-gnu) the way Debian cross-builds:
# Debian's cross compiler, the :arm64 development packages through multiarch, and QEMU's user-mode
# emulator to run the test programs. Idempotent: when everything is present it only checks.
# JUCE is not installed for arm64: its modules are source and juceaide runs on the build machine,
# so the build machine's juce-modules-source serves both (see cmake/Juce.cmake).
# Usage: scripts/setup-cross.sh [arm64]
set -euo pipefail

arch="${1:-arm64}"
if [ "$arch" != arm64 ]; then
    echo "setup-cross: unsupported architecture '$arch' (supported: arm64)" >&2
    exit 2
fi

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
)

SUDO=()
[ "$(id -u)" -eq 0 ] || SUDO=(sudo)

if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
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
    exit 0
fi

echo "setup-cross: installing ${missing[*]}"
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
echo "setup-cross: done"
