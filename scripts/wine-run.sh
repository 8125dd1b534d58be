#!/usr/bin/env bash
# Runs a Windows program of the cross build in Wine: CTest's emulator for the test programs, and
# the test scripts' way to start the Standalone and the installer. The programs run in a Wine
# prefix of the project's own (BREVIN_WINEPREFIX, or WINEPREFIX when set, else one under
# ~/.cache), made on first use without Wine's Mono and Gecko installers, so nothing asks
# questions, nothing is added to the desktop's menus and a user's ~/.wine is never touched. Wine's
# own chatter is silenced.
# Usage: scripts/wine-run.sh PROGRAM.exe [ARG...]
set -euo pipefail
export WINEPREFIX="${BREVIN_WINEPREFIX:-${WINEPREFIX:-$HOME/.cache/brevin/wine-prefix}}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
command -v wine >/dev/null || { echo "wine-run: wine is not installed (scripts/setup-cross.sh windows)" >&2; exit 127; }

# Wine leaves a folder in TMPDIR each time its server starts: it stays beside the prefix.
mkdir -p "$WINEPREFIX.tmp"
export TMPDIR="$WINEPREFIX.tmp"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    # Two programs started at once (a parallel build's test discovery) make the prefix once.
    exec 9>"$WINEPREFIX.lock"
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wineboot --init >/dev/null 2>&1 || { echo "wine-run: wineboot could not make $WINEPREFIX" >&2; exit 1; }
        wineserver --wait
    fi
    flock --unlock 9
fi
exec wine "$@"
