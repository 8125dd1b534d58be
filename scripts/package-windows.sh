#!/usr/bin/env bash
# Packages a Windows build: the installer Brevin-<version>-win64-setup.exe, made with NSIS from
# resources/windows/installer.nsi, and Brevin-<version>-win64.zip of the same files for those
# who install by hand, both from the tree that "cmake --install" stages (cmake/Install.cmake).
# Usage: scripts/package-windows.sh BUILD_DIR [OUT_DIR]
#   BUILD_DIR: a Windows cross build (scripts/setup-cross.sh windows); OUT_DIR: where the two
#   files go (default: BUILD_DIR). BREVIN_WINDOWS_STAGE names a tree already staged, which is
#   then packaged as it is, without BUILD_DIR being installed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 BUILD_DIR [OUT_DIR]" >&2; exit 2; }
build="$1"
out="${2:-$build}"

missing=0
need() {
    if ! command -v "$1" >/dev/null 2>&1; then
        echo "package-windows: $1 not found: install the Debian package $2 (or run scripts/setup-cross.sh windows)" >&2
        missing=1
    fi
}
need makensis nsis
need zip zip
[ -n "${BREVIN_WINDOWS_STAGE:-}" ] || need cmake cmake
[ "$missing" -eq 0 ] || exit 1

version="$(head -1 "$root/VERSION")"
# The installer's version resource takes four numbers, the version and a 0.
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] \
    || { echo "package-windows: VERSION '$version' is not three numbers, as the installer needs" >&2; exit 1; }

scratch="$(mktemp -d "${TMPDIR:-/tmp}/brevin-package-windows.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

if [ -n "${BREVIN_WINDOWS_STAGE:-}" ]; then
    stage="$(cd "$BREVIN_WINDOWS_STAGE" && pwd)"
else
    stage="$scratch/stage"
    cmake --install "$build" --prefix "$stage" >/dev/null
fi
for f in VST3/Brevin.vst3/Contents/x86_64-win/Brevin.vst3 Brevin.exe brevin-render.exe LICENSE.txt manual.md; do
    [ -f "$stage/$f" ] || { echo "package-windows: no $f in the staged tree $stage: is it a Windows build's?" >&2; exit 1; }
done
compgen -G "$stage/VST3 Presets/Marrowby Audio/Brevin/*.vstpreset" >/dev/null \
    || { echo "package-windows: no factory presets in the staged tree $stage" >&2; exit 1; }

mkdir -p "$out"
out="$(cd "$out" && pwd)"
name="Brevin-$version-win64"
setup="$out/$name-setup.exe"
zip="$out/$name.zip"
rm -f "$setup" "$zip"

# makensis keeps its temporary files in TMPDIR, which goes with the scratch folder.
TMPDIR="$scratch" makensis -V2 -WX -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$setup" \
    "$root/resources/windows/installer.nsi"

cp -R "$stage" "$scratch/$name"
(cd "$scratch" && zip -q -r -X "$zip" "$name")

# The .zip holds the staged tree whole, under its one top folder.
zipped="$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)"
staged="$(cd "$stage" && find . -type f -printf "$name/%P\n" | LC_ALL=C sort)"
[ "$zipped" = "$staged" ] || { echo "package-windows: $zip does not hold exactly the staged files" >&2; exit 1; }

echo "Made:"
for f in "$setup" "$zip"; do
    printf '  %s (%s bytes)\n' "$f" "$(stat -c %s "$f")"
done
echo "Files in both:"
(cd "$stage" && find . -type f -printf '  %P (%s bytes)\n' | LC_ALL=C sort)
