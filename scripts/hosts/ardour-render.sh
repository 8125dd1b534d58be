#!/usr/bin/env bash
# Renders the built LV2 or VST3 plug-in in headless Ardour 7 (ardour7-lua, Dummy backend with its
# DC generator), checks the export sample by sample, and with --reload saves the session, opens
# it in a second run, checks that the parameters came back and that it renders the same duck.
# The export starts once the track monitors its input: Ardour applies that switch a few process
# cycles late, and an export started earlier renders silence (see ardour-session.lua).
# With --preset NAME the parameters come from that factory preset instead, loaded by its label
# from Ardour's preset list, which must list the whole bank. With --session DIR a session saved
# earlier (a fixture) is opened instead of a new one made: the parameters given must come back.
#
# Usage: scripts/hosts/ardour-render.sh BUILD_DIR --format lv2|vst3 [--bpm T] [--start-ppq Q]
#            [--seconds S] [--rate I] [--depth D] [--attack A] [--release R] [--shape S]
#            [--on 0|1] [--preset NAME] [--tempo-change PPQ:BPM] [--meter N/D] [--reload]
#            [--session DIR]
# BREVIN_KEEP_RENDER=DIR keeps the session, the exports and Ardour's logs there.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "$1" && pwd)"
shift
format=lv2 bpm=120 startPpq=0 seconds=10 rate=2 depth=0.8 attack=2 release=45 shape=-0.4 on=1
tempoChange="" reload=0 preset="" meter=4/4 session=""
while [ $# -gt 0 ]; do
    case "$1" in
        --reload) reload=1; shift; continue ;;
        --format) format="$2" ;;
        --bpm) bpm="$2" ;;
        --start-ppq) startPpq="$2" ;;
        --seconds) seconds="$2" ;;
        --rate) rate="$2" ;;
        --depth) depth="$2" ;;
        --attack) attack="$2" ;;
        --release) release="$2" ;;
        --shape) shape="$2" ;;
        --on) on="$2" ;;
        --tempo-change) tempoChange="$2" ;;
        --preset) preset="$2" ;;
        --meter) meter="$2" ;;
        --session) session="$(cd "$2" && pwd)" ;;
        *) echo "ardour-render: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done

artefacts="$build/Brevin_artefacts/Release"

# A factory preset's values, from brevin-render's list of the bank (columns two or more spaces
# apart: name, rate, depth, attack, release, shape).
if [ -n "$preset" ]; then
    values="$("$build/brevin-render" --list-presets | awk -F '  +' -v n="$preset" '$1 == n {
        split("1/1 1/2 1/4 1/8 1/16", rates, " "); for (i in rates) if (rates[i] == $2) r = i - 1
        printf "%d %.9g %.9g %.9g %.9g", r, $3 / 100, $4, $5, $6 }')"
    [ -n "$values" ] || { echo "ardour-render: no factory preset $preset" >&2; exit 2; }
    read -r rate depth attack release shape <<<"$values"
    on=1
    export BREVIN_PRESET_NAMES="$("$build/brevin-render" --list-presets | tail -n +2 | sed 's/  .*//' | paste -sd ';' -)"
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/brevin-ardour.XXXXXX")"
trap '[ -n "${BREVIN_KEEP_RENDER:-}" ] && cp -r "$work" "$BREVIN_KEEP_RENDER"; rm -rf "$work"' EXIT

# A private home: Ardour's configuration, caches and export presets stay out of the user's.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$XDG_CONFIG_HOME/ardour7/export" "$XDG_CACHE_HOME"
presetId="6a1d2b9e-5c1f-4a57-9d1e-b4e7a0c0f001"
# 32-bit float WAV (Ardour's own "BWAV 32float" format), the session's rate, named by its label.
cat >"$XDG_CONFIG_HOME/ardour7/export/brevin-float.preset" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$presetId" name="Brevin float WAV">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="0" path="$work"/>
    <Field name="label" enabled="1"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="0"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
EOF

calc() { awk "BEGIN { $1 }"; }
startSample=$(calc "printf \"%d\", $startPpq * 60 * 48000 / $bpm + 0.5")
export BREVIN_FORMAT="$format" BREVIN_BPM="$bpm" BREVIN_START_SAMPLE="$startSample"
export BREVIN_LENGTH=$(calc "printf \"%d\", $seconds * 48000") BREVIN_TEMPO_CHANGE="$tempoChange"
export BREVIN_EXPORT_PRESET="$presetId" BREVIN_SESSION_DIR="$work/session" BREVIN_PRESET="$preset" BREVIN_METER="$meter"

if [ "$format" = lv2 ]; then
    [ -f "$artefacts/LV2/Brevin.lv2/libBrevin.so" ] || { echo "ardour-render: no LV2 bundle" >&2; exit 2; }
    [ -n "$preset" ] || "$build/BrevinLv2State" "$work/presets/brevin-host-test.lv2" duckrate="$rate" duckdepth="$depth" \
        duckattack="$attack" duckrelease="$release" duckshape="$shape" duckon="$on"
    export LV2_PATH="$artefacts/LV2:$work/presets"
    export BREVIN_LV2_URI="https://marrowby.audio/plugins/brevin"
else
    # Ardour loads VST3 plug-ins only from its scan cache: scan the bundle from ~/.vst3 first.
    [ -d "$artefacts/VST3/Brevin.vst3" ] || { echo "ardour-render: no VST3 bundle" >&2; exit 2; }
    mkdir -p "$HOME/.vst3"
    cp -r "$artefacts/VST3/Brevin.vst3" "$HOME/.vst3/"
    # Where the per-user installation puts the factory presets.
    mkdir -p "$HOME/.vst3/presets/Marrowby Audio/Brevin"
    cp "$build/presets/vst3/"*.vstpreset "$HOME/.vst3/presets/Marrowby Audio/Brevin/"
    # A cache no newer than the module (to the second) counts as stale, and then Ardour will
    # not load the plug-in: date the copy back.
    find "$HOME/.vst3" -exec touch -d '1 hour ago' {} +
    LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/Brevin.vst3" \
        >"$work/scan.log" 2>&1 || { cat "$work/scan.log"; exit 1; }
    BREVIN_VST3_UID="$(sed -n 's/.*<VST3Info uid="\([0-9A-F]*\)".*/\1/p' "$XDG_CACHE_HOME"/ardour7/vst/*.v3i | head -1)"
    [ -n "$BREVIN_VST3_UID" ] || { echo "ardour-render: the scan cache names no plug-in" >&2; exit 1; }
    export BREVIN_VST3_UID
    # Normalised values of rate, depth, attack, release, shape and on, in parameter order.
    export BREVIN_VST3_VALUES="$(calc "printf \"%.9g,%.9g,%.9g,%.9g,%.9g,%d\", $rate / 4, $depth, ($attack - 0.5) / 19.5, ($release - 5) / 90, ($shape + 1) / 2, $on")"
fi

# One ardour7-lua run. Ardour crashes now and then (one run in four here, with or without any
# plug-in), mostly while tearing down, sometimes as an export ends: a run counts as done when
# its last marker and its export are there, whatever it exits with, and is otherwise tried
# again from scratch, up to three times in all.
runArdour() {
    local mode="$1" marker=BREVIN-EXPORTED try
    for try in 1 2 3; do
        [ "$mode" = reload ] || rm -rf "$work/session"
        rm -rf "$work/export-$mode"
        mkdir -p "$work/export-$mode"
        local exitStatus=0
        BREVIN_MODE="$mode" BREVIN_EXPORT_DIR="$work/export-$mode" \
            timeout 180 ardour7-lua "$root/scripts/hosts/ardour-session.lua" >"$work/ardour-$mode.log" 2>&1 || exitStatus=$?
        # Said either way, so that bench/ardour-teardown.sh can count the crashes.
        [ "$exitStatus" -le 128 ] || echo "ardour-render: ardour7-lua died of signal $((exitStatus - 128)) ($mode run, try $try)"
        if grep -q "^$marker" "$work/ardour-$mode.log" && [ -n "$(ls "$work/export-$mode"/*.wav 2>/dev/null)" ]; then
            return 0
        fi
        echo "ardour-render: the $mode run ended without $marker (try $try):"
        tail -20 "$work/ardour-$mode.log"
    done
    return 1
}

checkRender() {
    local wav events=(--event "0:$(calc "printf \"%.17g\", int($startSample * $bpm / 60 / 48000 * 1920 + 0.5) / 1920"):$bpm")
    wav="$(ls "$work/export-$1"/*.wav | head -1)"
    # Ardour reports its position rounded to the nearest tick (1/1920 quarter), and sends LV2
    # plug-ins the tempo as a float atom, VST3 plug-ins as a double.
    [ "$format" = lv2 ] && events+=(--single-precision-tempo)
    if [ -n "$tempoChange" ]; then
        local quarter="${tempoChange%%:*}" newBpm="${tempoChange#*:}"
        events+=(--event "$(calc "printf \"%d\", $quarter * 60 * 48000 / $bpm + 0.5 - $startSample")):$quarter:$newBpm")
    fi
    "$build/BrevinHostCheck" --wav "$wav" --label "Ardour $format $meter ${bpm} BPM from quarter $startPpq rate $rate${tempoChange:+ tempo change $tempoChange}, $1" \
        --rate "$rate" --depth "$depth" --attack "$attack" --release "$release" --shape "$shape" --on "$on" "${events[@]}"
}

status=0
if [ -n "$session" ]; then
    # The saved session stands where a create run would have left its own.
    mkdir -p "$work/session"
    cp -r "$session/." "$work/session/"
    reload=1
else
    runArdour create
    if [ -n "$preset" ]; then
        # Every preset of the bank by name in the plug-in's preset list.
        listed="$(sed -n 's/^BREVIN-PRESET //p' "$work/ardour-create.log")"
        while IFS= read -r name; do
            grep -qxF "$name" <<<"$listed" || { echo "FAIL: Ardour does not list the preset $name"; status=1; }
        done < <("$build/brevin-render" --list-presets | tail -n +2 | sed 's/  .*//')
        [ "$status" = 0 ] && echo "PASS: Ardour lists the factory presets ($(wc -l <<<"$listed") presets)"
    fi
    checkRender create || status=1
fi

# Values a reload must give back, in parameter order; float32 storage allows a few 1e-8.
sameValues() {
    echo "parameters set: $1; after reload: $2"
    awk -v a="$1" -v b="$2" 'BEGIN {
        n = split(a, x, ","); if (split(b, y, ",") != n) exit 1
        for (i = 1; i <= n; i++) if ((x[i] - y[i]) ^ 2 > 1e-12) exit 1 }' || { echo "FAIL: the reload changed parameters"; return 1; }
    echo "PASS: all six parameters came back"
}

if [ "$reload" = 1 ]; then
    runArdour reload
    if [ "$format" = vst3 ]; then
        sameValues "$BREVIN_VST3_VALUES" "$(sed -n 's/^BREVIN-PARAM [0-9]* //p' "$work/ardour-reload.log" | paste -sd, -)" || status=1
    else
        # The newest state file is the one Ardour took from the reloaded plug-in.
        state="$(ls -v "$work"/session/plugins/*/state*/state.ttl | tail -1)"
        sameValues "$rate,$depth,$attack,$release,$shape,$on" \
            "$("$build/BrevinLv2State" --read "$state" | sed 's/^[a-z]*=//' | paste -sd, -)" || status=1
    fi
    checkRender reload || status=1
fi
exit $status
