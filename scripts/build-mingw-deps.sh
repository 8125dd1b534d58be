#!/usr/bin/env bash
# Builds the static libraries the Windows cross-build links and Debian packages only for Linux:
# libpng, libjpeg (libjpeg-turbo), FLAC, Ogg, Vorbis, expat and GoogleTest, for x86_64-w64-mingw32
# with Debian's POSIX-threads MinGW-w64 compiler, from Debian's own source packages (with Debian's
# patches) and /usr/src/googletest. zlib comes from libz-mingw-w64-dev, copied in as libz.a alone.
#
# Everything goes into one prefix, which every run names:
#   ${BREVIN_MINGW_DEPS:-$HOME/.cache/brevin/mingw-w64-x86_64}
#     include/  lib/*.a  lib/pkgconfig/*.pc  lib/cmake/<package>/
# Consumers: PKG_CONFIG_LIBDIR=<prefix>/lib/pkgconfig pkg-config --static --cflags --libs ...
# (flac.pc carries -DFLAC__NO_DLL and expat.pc -DXML_STATIC), or CMake with the prefix in
# CMAKE_FIND_ROOT_PATH / CMAKE_PREFIX_PATH.
#
# The prefix is rebuilt only when a source package's version, the MinGW-w64 packages or this script
# change (a stamp in the prefix records them). The build happens in a temporary folder and a
# temporary prefix beside the real one, which replaces it only once everything succeeded.
# Usage: scripts/build-mingw-deps.sh
set -euo pipefail

me=build-mingw-deps
die() { echo "$me: $*" >&2; exit 1; }

triplet=x86_64-w64-mingw32
sysroot=/usr/$triplet
gtest_source=/usr/src/googletest
source_packages=(libpng1.6 libjpeg-turbo flac libogg libvorbis expat)
# Installed Debian packages whose contents end up in the libraries.
toolchain_packages=(gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
                    mingw-w64-x86-64-dev libz-mingw-w64-dev googletest libhwy-dev)
script="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"

prefix="${BREVIN_MINGW_DEPS:-$HOME/.cache/brevin/mingw-w64-x86_64}"
case "$prefix" in /*) ;; *) prefix="$PWD/$prefix" ;; esac
prefix="${prefix%/}"
stamp_name=.brevin-mingw-deps.stamp
log="$prefix.log"

# Each program or file the build uses, and the Debian package that provides it.
missing=()
while read -r need package; do
    if [[ $need == /* ]]; then [ -e "$need" ]; else command -v "$need" >/dev/null; fi \
        || [[ " ${missing[*]} " == *" $package "* ]] || missing+=("$package")
done <<EOF
$triplet-gcc-posix gcc-mingw-w64-x86-64-posix
$triplet-g++-posix g++-mingw-w64-x86-64-posix
$triplet-ar binutils-mingw-w64-x86-64
$triplet-windres binutils-mingw-w64-x86-64
$sysroot/lib/libz.a libz-mingw-w64-dev
$gtest_source/CMakeLists.txt googletest
/usr/include/hwy/highway.h libhwy-dev
dpkg-source dpkg-dev
cmake cmake
ninja ninja-build
EOF
[ ${#missing[@]} -eq 0 ] || die "missing package(s): ${missing[*]} (scripts/setup-cross.sh windows installs them)"

# versions[package]: the versions apt knows of, newest first in dpkg's order.
declare -A versions
unknown=""
lookup_versions() {
    versions=()
    local package version i
    while read -r package version; do
        local list
        read -ra list <<<"${versions[$package]:-}"
        list+=("$version")
        for (( i = ${#list[@]} - 1; i > 0; i-- )); do
            dpkg --compare-versions "${list[i]}" gt "${list[i-1]}" || break
            local newer="${list[i]}"; list[i]="${list[i-1]}"; list[i-1]="$newer"
        done
        versions[$package]="${list[*]}"
    done < <(apt-cache showsrc --only-source "${source_packages[@]}" 2>/dev/null \
                 | awk '/^Package: /{p=$2} /^Version: /{print p, $2}')
    for package in "${source_packages[@]}"; do
        [ -n "${versions[$package]:-}" ] || { unknown=$package; return 1; }
    done
}

stamp_text() {
    local package
    for package in "${source_packages[@]}"; do echo "$package ${versions[$package]%% *}"; done
    dpkg-query -W -f='${binary:Package} ${Version}\n' "${toolchain_packages[@]}" 2>/dev/null || true
    echo "script $(sha256sum <"$script" | cut -d' ' -f1)"
}

known=true
lookup_versions || known=false
if $known && [ -f "$prefix/$stamp_name" ] && [ "$(stamp_text)" = "$(cat "$prefix/$stamp_name")" ]; then
    echo "$me: $prefix is up to date"
    exit 0
fi

# The prefix gets wiped: only ever one this script built.
if [ -e "$prefix" ] && [ ! -f "$prefix/$stamp_name" ] && { [ ! -d "$prefix" ] || [ -n "$(ls -A "$prefix")" ]; }; then
    die "$prefix exists and was not built by this script; remove it or set BREVIN_MINGW_DEPS"
fi

SUDO=()
[ "$(id -u)" -eq 0 ] || SUDO=(sudo)
mkdir -p "$(dirname "$prefix")"
: >"$log"

# apt-get source needs deb-src entries. Without any, add them for the archive this machine already
# installs from (same URIs, suites, components and keyring), then fetch their lists.
if ! $known; then
    apt_lists=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
    if ! grep -Eqs '^[[:space:]]*deb-src[[:space:]]|^Types:.*\bdeb-src\b' "${apt_lists[@]}"; then
        if [ -f /etc/apt/sources.list.d/debian.sources ]; then
            sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
                | "${SUDO[@]}" tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
        elif grep -Eqs '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list; then
            sed -nE 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list \
                | "${SUDO[@]}" tee /etc/apt/sources.list.d/debian-src.list >/dev/null
        else
            die "no Debian archive in /etc/apt to add a deb-src entry for"
        fi
        echo "$me: added deb-src entries for Debian's archive"
    fi
    echo "$me: apt-get update"
    "${SUDO[@]}" apt-get -o DPkg::Lock::Timeout=300 update -q >>"$log" 2>&1 || die "apt-get update failed; see $log"
    lookup_versions || die "source package $unknown is unreachable: apt has no deb-src record of it"
fi

echo "$me: building into $prefix (log: $log)"
work="$(mktemp -d "${TMPDIR:-/tmp}/brevin-mingw-deps.XXXXXX")"
stage="$(mktemp -d "$(dirname "$prefix")/.$(basename "$prefix").XXXXXX")"
trap 'rm -rf "$work" "$stage"' EXIT
trap 'exit 1' INT TERM HUP
mkdir -p "$stage/include" "$stage/lib/pkgconfig"

# Unpacks a source package's newest version with Debian's patches applied (apt-get source runs
# dpkg-source -x). Where that version's .dsc is unreachable (security updates on some mirrors), an
# older version's .dsc still brings most of Debian's patches; failing all, the upstream tarball,
# which every version of the package shares, is built as it is.
src=""
fetch_source() {
    local package=$1 dir="$work/src/$1" newest="${versions[$1]%% *}" version orig
    mkdir -p "$dir"
    for version in ${versions[$package]}; do
        find "$dir" -mindepth 1 -maxdepth 1 -type d -exec rm -rf {} +
        if (cd "$dir" && apt-get source -q --only-source "$package=$version") >>"$log" 2>&1; then
            [ "$version" = "$newest" ] || echo "$me: $package $newest has no reachable .dsc; building Debian's $version"
            echo "$package $version: Debian source package" >>"$work/sources.txt"
            src="$(find "$dir" -mindepth 1 -maxdepth 1 -type d)"
            return
        fi
    done
    version="${newest#*:}"
    (cd "$dir" && apt-get source -q --only-source --download-only "$package=$newest") >>"$log" 2>&1 || true
    orig="$(find "$dir" -maxdepth 1 -name "${package}_${version%-*}.orig.tar.*" ! -name '*.asc' | head -n 1)"
    [ -n "$orig" ] || die "source package $package $newest is unreachable (no .dsc or .orig tarball); see $log"
    echo "$me: $package: no .dsc reachable; building the upstream tarball of $newest without Debian's patches"
    echo "$package $newest: upstream tarball only, Debian's patches not applied" >>"$work/sources.txt"
    src="$dir/upstream"
    mkdir "$src"
    tar -xf "$orig" -C "$src" --strip-components=1
}

cat >"$work/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triplet-gcc-posix)
set(CMAKE_CXX_COMPILER $triplet-g++-posix)
set(CMAKE_RC_COMPILER $triplet-windres)
set(CMAKE_FIND_ROOT_PATH "$stage" "$sysroot")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
# Only the prefix being built may answer pkg-config: the build machine's ogg.pc is for Linux.
export PKG_CONFIG_LIBDIR="$stage/lib/pkgconfig"
unset PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR

# -O2 lives in the plain flags: libjpeg-turbo turns a Release -O2 into -O3. CMake runs in the work
# folder, where a relative path a project makes absolute cannot land anywhere that matters.
cmake_build() {
    local name=$1 source=$2
    shift 2
    echo "$me: building $name"
    (
        cd "$work"
        cmake -S "$source" -B "$work/build/$name" -G Ninja --toolchain "$work/toolchain.cmake" \
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS=-O2 -DCMAKE_CXX_FLAGS=-O2 \
            -DCMAKE_C_FLAGS_RELEASE=-DNDEBUG -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
            -DCMAKE_INSTALL_PREFIX="$stage" -DBUILD_SHARED_LIBS=OFF "$@" &&
            cmake --build "$work/build/$name" -j 2 &&
            cmake --install "$work/build/$name"
    ) >>"$log" 2>&1 || die "building $name failed; see $log"
}

# zlib: the static library alone, so that -lz can never pick libz.dll.a.
cp "$sysroot/include/zlib.h" "$sysroot/include/zconf.h" "$stage/include/"
cp "$sysroot/lib/libz.a" "$stage/lib/"
cat >"$stage/lib/pkgconfig/zlib.pc" <<EOF
prefix=$stage
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: zlib
Description: zlib compression library (static, from libz-mingw-w64-dev)
Version: $(sed -n 's/^Version: *//p' "$sysroot/lib/pkgconfig/zlib.pc")
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
EOF
echo "libz-mingw-w64-dev $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev): libz.a as packaged" >>"$work/sources.txt"

fetch_source libpng1.6
cmake_build libpng "$src" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
    -DZLIB_LIBRARY="$stage/lib/libz.a" -DZLIB_INCLUDE_DIR="$stage/include"

# No SIMD: it needs NASM, and the editor's few images decode quickly enough without it.
fetch_source libjpeg-turbo
cmake_build libjpeg-turbo "$src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
# JUCE's JPEG loader reads libjpeg's internal header too, which Debian's libjpeg-dev installs.
install -m 644 "$src/jpegint.h" "$stage/include/"

fetch_source libogg
cmake_build libogg "$src" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF

# Native FLAC only. Stack protection and _FORTIFY_SOURCE would need libssp, which no consumer's
# link line (flac.pc, FLAC's CMake config) would name.
fetch_source flac
cmake_build flac "$src" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
    -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF

fetch_source libvorbis
cmake_build libvorbis "$src" -DBUILD_TESTING=OFF

fetch_source expat
# Debian builds expat with autotools, whose config.h defines XML_DTD and XML_NS as 1, and its
# backported fixes test "XML_DTD == 1"; CMake's config header defines them empty.
sed -i -E 's/^#cmakedefine (XML_DTD|XML_NS)$/#cmakedefine \1 1/' "$src/expat/expat_config.h.cmake"
cmake_build expat "$src/expat" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF

echo "googletest $(dpkg-query -W -f='${Version}' googletest): $gtest_source" >>"$work/sources.txt"
cmake_build googletest "$gtest_source" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON

# Highway's headers are the same for every target (the engine uses no part of its library), but a
# cross build reads headers from the target's folders only.
cp -r /usr/include/hwy "$stage/include/"

# Headers of a static FLAC or expat declare their functions dllimport unless told otherwise.
add_cflag() {
    grep -q -- "$2" "$1" || sed -i "/^Cflags:/ s/\$/ $2/" "$1"
}
add_cflag "$stage/lib/pkgconfig/flac.pc" -DFLAC__NO_DLL
add_cflag "$stage/lib/pkgconfig/expat.pc" -DXML_STATIC

# Programs, manual pages and documentation are of no use to a cross-build, nor FLAC++'s headers
# without its library.
rm -rf "${stage:?}/bin" "$stage/share" "$stage/include/FLAC++"
mv "$work/sources.txt" "$stage/sources.txt"

for pc in flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib expat gtest gmock; do
    [ -f "$stage/lib/pkgconfig/$pc.pc" ] || die "$pc.pc was not installed; see $log"
done
[ -f "$stage/lib/cmake/GTest/GTestConfig.cmake" ] || die "GTest's CMake package was not installed; see $log"
dlls="$(find "$stage" -name '*.dll' -o -name '*.dll.a')"
[ -z "$dlls" ] || die "a DLL or import library was installed: ${dlls//$'\n'/ }"

# The .pc files and CMake packages name the temporary prefix: point them at the real one.
grep -rlIF -- "$stage" "$stage" | xargs -r sed -i "s|$stage|$prefix|g"

stamp_text >"$stage/$stamp_name"
chmod 755 "$stage"
rm -rf "$prefix"
mv -T "$stage" "$prefix"
sed "s/^/$me: built /" "$prefix/sources.txt"
