#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, test, benchmark and run its host tests.
# Idempotent: when everything is already present it only checks and returns.
set -euo pipefail

packages=(
    # toolchain and build
    build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev clang-format gdb
    # JUCE and what its modules link
    juce-modules-source libasound2-dev libjack-jackd2-dev libx11-dev libxext-dev libxrandr-dev
    libxinerama-dev libxcursor-dev libxcomposite-dev libfreetype-dev libfontconfig-dev libgl-dev
    libflac-dev libvorbis-dev libogg-dev
    # saved-state reader
    libexpat1-dev
    # plug-in formats and test peers
    lv2-dev lilv-utils liblilv-dev lv2-examples
    # tests and benchmarks
    googletest libgtest-dev libbenchmark-dev
    # SIMD with runtime dispatch for the engine
    libhwy-dev
    # headless GUI tests
    xvfb xdotool x11-apps imagemagick fonts-dejavu-core xauth
    # real hosts
    ardour jalv jackd2 jack-capture sndfile-tools sox ecasound audacity
    # the Debian package and the checks on it
    dpkg-dev fakeroot file help2man librsvg2-bin lintian desktop-file-utils appstream man-db groff-base
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all ${#packages[@]} packages present"
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=()
[ "$(id -u)" -eq 0 ] || SUDO=(sudo)
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
echo "install-deps: done"
