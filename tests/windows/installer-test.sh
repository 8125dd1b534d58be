#!/usr/bin/env bash
# Installs Brevin with its Windows installer in a scratch Wine prefix and uninstalls it, silently,
# the way an administrator deploys it:
# - a fresh install puts every file of the staged tree in its place, byte for byte, and nothing
#   else, adds the Start-menu entry and the Uninstall key, the programs start from there (no DLL
#   they need is missing), and the uninstaller registered there takes all of it away again,
#   leaving no folder of Brevin's or Marrowby Audio's;
# - installed over an older version, it removes what that version had and this one lacks, and
#   a preset the user saved in the factory presets' folder outlives the upgrade and the uninstall.
# Usage: tests/windows/installer-test.sh SETUP_EXE STAGE_DIR
#   SETUP_EXE: the installer scripts/package-windows.sh made from STAGE_DIR, the tree
#   "cmake --install" staged. Needs 64-bit Wine and makensis (for the older version). Nothing
#   it runs opens a window: it needs no display, and uses $DISPLAY when there is one.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
[ $# -eq 2 ] || { echo "usage: $0 SETUP_EXE STAGE_DIR" >&2; exit 2; }
setup="$(realpath "$1")"
stage="$(realpath "$2")"
version="$(head -1 "$root/VERSION")"
for tool in wine:wine wineserver:wine makensis:nsis; do
    command -v "${tool%%:*}" >/dev/null 2>&1 \
        || { echo "installer-test: ${tool%%:*} not found: install the Debian package ${tool#*:}" >&2; exit 2; }
done
[ -f "$setup" ] || { echo "installer-test: no installer at $setup" >&2; exit 2; }
[ -f "$stage/Brevin.exe" ] || { echo "installer-test: $stage is not a staged tree" >&2; exit 2; }

scratch="$(mktemp -d "${TMPDIR:-/tmp}/brevin-installer-test.XXXXXX")"
export WINEPREFIX="$scratch/prefix"
# Wine keeps its server's socket folder in TMPDIR: in the scratch folder it goes with the prefix.
export TMPDIR="$scratch/tmp"
mkdir "$TMPDIR"
# No Mono or Gecko install prompts, and no menu entries written into the host's desktop.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
cleanup() {
    wineserver --kill >/dev/null 2>&1 || true
    rm -rf "$scratch"
}
trap cleanup EXIT

drive_c="$WINEPREFIX/drive_c"
program_dir="$drive_c/Program Files/Marrowby Audio/Brevin"
preset_dir="$drive_c/ProgramData/VST3 Presets/Marrowby Audio/Brevin"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Brevin.lnk"
win_program_dir='C:\Program Files\Marrowby Audio\Brevin'
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Brevin'

passed=0 failed=0
pass() { echo "ok: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

# Where a file of the staged tree is installed, by the folder it is staged in.
installed_place() {
    case "$1" in
        VST3/*) echo "$drive_c/Program Files/Common Files/$1" ;;
        "VST3 Presets/"*) echo "$drive_c/ProgramData/$1" ;;
        */*) return 1 ;;
        *) echo "$program_dir/$1" ;;
    esac
}

run_setup() {
    local status=0
    wine "$1" /S || status=$?
    wineserver --wait
    [ "$status" -eq 0 ] && pass "$2 (exit status 0)" || fail "$2: exit status $status"
}

reg_value() {
    { wine reg query "$key" /v "$1" 2>/dev/null || true; } | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

# Every staged file installed with the same bytes; besides them only the uninstaller and the
# files named in the arguments, which the user put there.
check_installed() {
    local rel dest bad=0
    local -a expected=("$program_dir/Uninstall.exe" "$@")
    while IFS= read -r -d '' rel; do
        rel="${rel#./}"
        if ! dest="$(installed_place "$rel")"; then
            fail "the staged $rel has no installed place this test knows"; bad=1
        elif ! cmp -s "$stage/$rel" "$dest"; then
            fail "$rel is not installed as staged at ${dest#"$drive_c/"}"; bad=1
        fi
        expected+=("$dest")
    done < <(cd "$stage" && find . -type f -print0)
    [ "$bad" -eq 1 ] || pass "every staged file is installed with its bytes"

    local extra
    extra="$(comm -13 <(printf '%s\n' "${expected[@]}" | sort) \
        <(find "$program_dir" "$drive_c/Program Files/Common Files/VST3/Brevin.vst3" "$preset_dir" -type f 2>/dev/null | sort))"
    extra="${extra//"$drive_c/"/}"
    [ -z "$extra" ] && pass "nothing else is installed" || fail "installed beyond the staged tree: ${extra//$'\n'/, }"

    if [ -f "$shortcut" ] && grep -qaF "$win_program_dir\\Brevin.exe" "$shortcut"; then
        pass "the Start-menu entry starts Brevin.exe"
    else
        fail "no Start-menu entry for $win_program_dir\\Brevin.exe at ${shortcut#"$drive_c/"}"
    fi

    local entry name want got
    for entry in \
        "DisplayName=Brevin" \
        "DisplayVersion=$version" \
        "Publisher=Marrowby Audio" \
        "InstallLocation=$win_program_dir" \
        "DisplayIcon=$win_program_dir\\Brevin.exe" \
        "UninstallString=\"$win_program_dir\\Uninstall.exe\"" \
        "QuietUninstallString=\"$win_program_dir\\Uninstall.exe\" /S" \
        "NoModify=0x1" \
        "NoRepair=0x1"; do
        name="${entry%%=*}" want="${entry#*=}"
        got="$(reg_value "$name")"
        [ "$got" = "$want" ] && pass "Uninstall key: $name is $want" || fail "Uninstall key: $name is '$got', not '$want'"
    done
    # In KiB, as Windows reads it: the staged bytes, each file rounded up at most.
    local bytes files size
    read -r bytes files < <(find "$stage" -type f -printf '%s\n' | awk '{ s += $1 } END { print s, NR }')
    size="$(reg_value EstimatedSize)"
    if [[ "$size" =~ ^0x[0-9a-f]+$ ]] && (( size * 1024 >= bytes && size <= bytes / 1024 + files )); then
        pass "Uninstall key: EstimatedSize is $((size)) KiB"
    else
        fail "Uninstall key: EstimatedSize '$size' does not fit the $bytes staged bytes"
    fi
}

# The installed programs start and tell their version: they need nothing that is not installed
# with them (no DLL left in the build tree).
check_programs_run() {
    local entry program want got status
    for entry in "Brevin.exe=brevin (Brevin) $version" "brevin-render.exe=brevin-render (Brevin) $version"; do
        program="${entry%%=*}" want="${entry#*=}"
        got="$(wine "$win_program_dir\\$program" --version 2>&1)" && status=0 || status=$?
        got="${got//$'\r'/}"
        [ "$status" -eq 0 ] && [ "$got" = "$want" ] && pass "installed $program --version answers '$want'" \
            || fail "installed $program --version answered '$got' with exit status $status, not '$want'"
    done
}

# Runs the uninstaller as the Uninstall key tells; it copies itself away and returns at once,
# so waiting is for the Wine server to go idle.
uninstall() {
    local command path status=0
    command="$(reg_value QuietUninstallString)"
    path="$(sed -n 's/^"\([^"]*\)" \/S$/\1/p' <<< "$command")"
    [ -n "$path" ] || { fail "no quiet uninstall command to run ('$command')"; return; }
    wine "$path" /S || status=$?
    wineserver --wait
    [ "$status" -eq 0 ] && pass "uninstaller (exit status 0)" || fail "uninstaller: exit status $status"
}

# Nothing of Brevin's is left on drive C or in the registry, but for the files named in the
# arguments and the folders they are in.
check_removed() {
    local left keep f
    left="$(cd "$drive_c" && find "Program Files" "Program Files (x86)" ProgramData users \
        \( -ipath '*brevin*' -o -ipath '*marrowby audio*' \) 2>/dev/null | sort)"
    for keep in "$@"; do
        f="${keep#"$drive_c/"}"
        while [ "$f" != . ]; do
            left="$(grep -vxF "$f" <<< "$left" || true)"
            f="$(dirname "$f")"
        done
    done
    [ -z "$left" ] && pass "no file or folder of Brevin's is left" || fail "left behind: ${left//$'\n'/, }"
    if wine reg query "$key" >/dev/null 2>&1; then
        fail "the Uninstall key is still there"
    else
        pass "the Uninstall key is gone"
    fi
}

start=$SECONDS
wineboot -i >"$scratch/wineboot.log" 2>&1 || { cat "$scratch/wineboot.log"; echo "installer-test: wineboot failed" >&2; exit 1; }
wineserver --wait

echo "== fresh install and uninstall"
run_setup "$setup" "$(basename "$setup") /S"
check_installed
check_programs_run
uninstall
check_removed

echo "== upgrade over an older version, with a preset of the user's"
# The older version: the same files with other bytes, which the upgrade must replace, and one
# more factory preset.
older="$scratch/older-stage"
while IFS= read -r -d '' rel; do
    mkdir -p "$older/$(dirname "$rel")"
    echo "Brevin 0.0.1: $rel" > "$older/$rel"
done < <(cd "$stage" && find . -type f -print0)
retired="$preset_dir/Retired Factory Preset.vstpreset"
echo "Brevin 0.0.1: a factory preset since retired" > "$older/VST3 Presets/Marrowby Audio/Brevin/$(basename "$retired")"
makensis -V2 -DVERSION=0.0.1 -DSTAGE="$older" -DOUTFILE="$scratch/Brevin-0.0.1-win64-setup.exe" \
    "$root/resources/windows/installer.nsi"
run_setup "$scratch/Brevin-0.0.1-win64-setup.exe" "older version's installer /S"
[ -f "$retired" ] || fail "the older version did not install its extra preset"
own="$preset_dir/My Own Pump.vstpreset"
mkdir -p "$preset_dir"
echo "the user's preset" > "$own"
cp "$own" "$scratch/own.vstpreset"
run_setup "$setup" "$(basename "$setup") /S over the older version"
check_installed "$own"
[ ! -e "$retired" ] && pass "the older version's extra preset is gone" || fail "the older version's extra preset is left"
uninstall
cmp -s "$own" "$scratch/own.vstpreset" && pass "the user's preset outlives the uninstall" \
    || fail "the user's preset did not survive the uninstall"
check_removed "$own"

echo "installer-test: $((SECONDS - start)) s"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
