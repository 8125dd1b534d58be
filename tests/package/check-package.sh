#!/usr/bin/env bash
# Checks on the Debian package with Debian's own tools.
# Usage: check-package.sh CHECK DEB ROOT VERSION
#   DEB is the package, ROOT the tree it unpacks to (made by the "unpack" check), VERSION the
#   project's VERSION. CHECK is one of: unpack lintian desktop appstream lv2 render manpages
#   versions commandline install.
#   BREVIN_RUN_WITH names an emulator that runs the package's programs (a cross build's package).
set -euo pipefail
check="$1" deb="$2" root="$3" version="$4"
uri="https://marrowby.audio/plugins/brevin"
app_id="audio.marrowby.brevin"

fail() { echo "FAIL: $*" >&2; exit 1; }
need() { command -v "$1" >/dev/null 2>&1 || fail "$1 not found: install the Debian package $2 (scripts/install-deps.sh)"; }
read -r -a runWith <<< "${BREVIN_RUN_WITH:-}"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# The options a --help text lists: the leading dash words of its indented option lines.
help_options() {
    "${runWith[@]}" "$1" --help | grep -E '^ {1,8}-' | sed -E 's/^ +//; s/ {2,}.*//' | tr ' ,' '\n\n' | grep -E '^-' | sort -u
}

# The options a manual page lists: the dash words of its tagged paragraphs' tags.
man_options() {
    zcat "$1" | sed -n '/^\.TP/{n;p}' | sed -E 's/\\f[BIRP]//g; s/\\f\(CW//g; s/\\,|\\\///g; s/\\-/-/g' \
        | tr ' ,' '\n\n' | grep -E '^-' | sed -E 's/=.*//' | sort -u
}

case "$check" in
unpack)
    need dpkg-deb dpkg
    [ -f "$deb" ] || fail "$deb is missing: the package build did not make it"
    rm -rf "$root"
    dpkg-deb -x "$deb" "$root"
    ;;

lintian)
    need lintian lintian
    # Every error and warning fails; the package's own overrides say why any tag is accepted.
    status=0
    out="$(lintian --fail-on error,warning --display-info --pedantic "$deb" 2>&1)" || status=$?
    echo "$out" | grep -v '^running with root privileges' || true
    [ "$status" -eq 0 ] || fail "lintian found errors or warnings (status $status)"
    ;;

desktop)
    need desktop-file-validate desktop-file-utils
    file="$root/usr/share/applications/$app_id.desktop"
    [ -f "$file" ] || fail "no $app_id.desktop in the package"
    out="$(desktop-file-validate "$file" 2>&1)" || fail "desktop-file-validate: $out"
    [ -z "$out" ] || fail "desktop-file-validate: $out"
    grep -qx "Exec=brevin" "$file" || fail "the menu entry does not start brevin"
    icon="$(sed -n 's/^Icon=//p' "$file")"
    for size in 16x16 32x32 48x48 256x256; do
        [ -f "$root/usr/share/icons/hicolor/$size/apps/$icon.png" ] || fail "no $size icon named $icon"
    done
    [ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon named $icon"
    ;;

appstream)
    need appstreamcli appstream
    file="$root/usr/share/metainfo/$app_id.metainfo.xml"
    [ -f "$file" ] || fail "no $app_id.metainfo.xml in the package"
    appstreamcli validate --no-net "$file" || fail "appstreamcli found problems in the metainfo"
    ;;

lv2)
    need lv2ls lilv-utils
    export LV2_PATH="$root/usr/lib/lv2"
    lv2ls | grep -qxF "$uri" || fail "lv2ls does not find $uri in $LV2_PATH"
    info="$(lv2info "$uri")"
    echo "$info" | grep -qE "^\s*Name:\s+Brevin$" || fail "lv2info: no name Brevin"
    echo "$info" | grep -qE "Bundle: +file://$root/usr/lib/lv2/Brevin.lv2/" || fail "lv2info: the plug-in is not the unpacked one"
    lv2info -p "$scratch/plugin.ttl" "$uri" >/dev/null
    grep -qF "doap:license <https://spdx.org/licenses/GPL-3.0-only>" "$scratch/plugin.ttl" || fail "lv2info: no GPL-3.0-only licence"
    grep -qF "doap:revision \"$version\"" "$scratch/plugin.ttl" || fail "lv2info: the release is not $version"
    presets="$(echo "$info" | sed -n '/^\s*Presets:/,/^\s*$/p' | tail -n +2 | sed 's/^\s*//;/^$/d')"
    grep -qxF "Quarter Pump" <<<"$presets" && grep -qxF "Late Bloom" <<<"$presets" \
        || fail "lv2info: the factory presets are not listed: $presets"
    ;;

render)
    need sox sox
    sox -n -r 48000 -c 2 -b 24 "$scratch/in.wav" synth 3 sine 220
    "${runWith[@]}" "$root/usr/bin/brevin-render" "$scratch/in.wav" "$scratch/out.wav" --bpm 120 --depth 100% --quiet \
        || fail "brevin-render from the package failed"
    [ "$(soxi -s "$scratch/out.wav")" = "$(soxi -s "$scratch/in.wav")" ] || fail "the render's length differs from the input's"
    [ "$(soxi -c "$scratch/out.wav")" = 2 ] || fail "the render is not stereo"
    # Full depth on a steady tone takes a good part of its energy out.
    rms_in="$(sox "$scratch/in.wav" -n stat 2>&1 | sed -n 's/^RMS *amplitude: *//p')"
    rms_out="$(sox "$scratch/out.wav" -n stat 2>&1 | sed -n 's/^RMS *amplitude: *//p')"
    awk -v a="$rms_out" -v b="$rms_in" 'BEGIN { exit !(a < 0.9 * b) }' || fail "the render is not ducked (RMS $rms_out against $rms_in)"
    ;;

manpages)
    need man man-db
    for page in brevin brevin-render; do
        file="$root/usr/share/man/man1/$page.1.gz"
        [ -f "$file" ] || fail "no manual page $page(1)"
        warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)"
        [ -z "$warnings" ] || fail "$page(1) renders with warnings: $warnings"
        text="$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$file" 2>/dev/null | col -b)"
        for section in NAME SYNOPSIS DESCRIPTION "SEE ALSO"; do
            echo "$text" | grep -qx "$section" || fail "$page(1) has no $section section"
        done
        echo "$text" | grep -Eq "Exit +status:" || fail "$page(1) does not give the exit status"
        from_help="$(help_options "$root/usr/bin/$page")"
        from_man="$(man_options "$file")"
        [ -n "$from_help" ] || fail "no options found in $page --help"
        if [ "$from_help" != "$from_man" ]; then
            diff <(echo "$from_help") <(echo "$from_man") | sed 's/^/  /' >&2 || true
            fail "$page(1) and $page --help list different options (< --help, > manual page)"
        fi
    done
    ;;

versions)
    need dpkg-deb dpkg
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version) is not $version"
    [ "$("${runWith[@]}" "$root/usr/bin/brevin" --version)" = "brevin (Brevin) $version" ] \
        || fail "brevin --version: $("${runWith[@]}" "$root/usr/bin/brevin" --version)"
    [ "$("${runWith[@]}" "$root/usr/bin/brevin-render" --version)" = "brevin-render (Brevin) $version" ] \
        || fail "brevin-render --version: $("${runWith[@]}" "$root/usr/bin/brevin-render" --version)"
    grep -qF "<release version=\"$version\"" "$root/usr/share/metainfo/$app_id.metainfo.xml" || fail "the metainfo's release is not $version"
    zcat "$root/usr/share/doc/brevin/changelog.gz" | head -1 | grep -qF "brevin ($version)" || fail "the changelog's newest entry is not $version"
    IFS=. read -r _ minor micro <<< "$version"
    ttl="$root/usr/lib/lv2/Brevin.lv2/dsp.ttl"
    grep -qE "lv2:minorVersion $minor ;" "$ttl" && grep -qE "lv2:microVersion $micro ;" "$ttl" \
        || fail "the LV2 bundle's minor and micro versions are not those of $version"
    grep -qF "doap:revision \"$version\"" "$ttl" || fail "the LV2 bundle's release is not $version"
    ;;

commandline)
    # --help and --version answer without a display or an audio device; a wrong option gets one
    # line and status 2.
    for program in brevin brevin-render; do
        for option in --help --version; do
            env -u DISPLAY -u WAYLAND_DISPLAY "${runWith[@]}" "$root/usr/bin/$program" "$option" >/dev/null 2>"$scratch/err" \
                || fail "$program $option failed: $(cat "$scratch/err")"
            [ ! -s "$scratch/err" ] || fail "$program $option wrote to stderr: $(cat "$scratch/err")"
        done
        status=0
        env -u DISPLAY "${runWith[@]}" "$root/usr/bin/$program" --no-such-option >/dev/null 2>"$scratch/err" || status=$?
        [ "$status" -eq 2 ] || fail "$program --no-such-option: exit status $status, not 2"
        [ "$(wc -l < "$scratch/err")" -eq 1 ] || fail "$program --no-such-option: $(cat "$scratch/err")"
    done
    ;;

install)
    # Installed and removed in a scratch root with its own dpkg database: the build machine's
    # own dpkg never sees the package.
    need dpkg dpkg
    need fakeroot fakeroot
    target="$scratch/root"
    mkdir -p "$target/var/lib/dpkg/info" "$target/var/lib/dpkg/updates"
    touch "$target/var/lib/dpkg/status" "$target/var/lib/dpkg/available"
    dpkg_root() { fakeroot dpkg --root="$target" --log=/dev/null --force-not-root --force-script-chrootless "$@"; }
    # The scratch root has none of the libraries the package depends on.
    dpkg_root --force-depends -i "$deb" >/dev/null || fail "dpkg -i into the scratch root failed"
    dpkg_root -s brevin | grep -qx "Status: install ok installed" || fail "dpkg does not list brevin as installed"
    for f in "$target"/usr/bin/brevin "$target"/usr/bin/brevin-render "$target"/usr/lib/lv2/Brevin.lv2/manifest.ttl \
             "$target"/usr/lib/vst3/Brevin.vst3/Contents/*-linux/Brevin.so "$target"/usr/share/doc/brevin/copyright \
             "$target/usr/share/vst3/presets/Marrowby Audio/Brevin/Quarter Pump.vstpreset"; do
        [ -e "$f" ] || fail "${f#"$target"/} is not installed"
    done
    dpkg_root -r brevin >/dev/null || fail "dpkg -r in the scratch root failed"
    left="$(cd "$target" && find usr -type f 2>/dev/null || true)"
    [ -z "$left" ] || fail "dpkg -r left files behind: $left"
    ;;

*)
    fail "unknown check $check"
    ;;
esac
echo "$check: ok"
