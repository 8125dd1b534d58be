#!/usr/bin/env bash
# Renders a steady level through the built LV2 bundle in a host that knows only audio and control
# ports, its parameters set by port, and checks the render sample by sample against the duck for
# a stopped transport (the cycle free-runs at 120 BPM from the first sample): these hosts send no
# tempo (Audacity sends only "rolling at frame 0", in every block).
#
# Usage: scripts/hosts/port-hosts-render.sh BUILD_DIR URI (lv2apply | ecasound | audacity | lv2bench)
#            [--seconds S] [--rate I] [--depth D] [--attack A] [--release R] [--shape S]
# lv2bench renders nothing: it must run the plug-in and report its time.
# BREVIN_KEEP_RENDER=DIR keeps the render and the host's output there.
set -euo pipefail

build="$(cd "$1" && pwd)"
uri="$2"
host="$3"
shift 3
seconds=10 rate=2 depth=0.8 attack=2 release=45 shape=-0.4
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds="$2" ;;
        --rate) rate="$2" ;;
        --depth) depth="$2" ;;
        --attack) attack="$2" ;;
        --release) release="$2" ;;
        --shape) shape="$2" ;;
        *) echo "port-hosts-render: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done

bundle="$build/Brevin_artefacts/Release/LV2"
[ -f "$bundle/Brevin.lv2/libBrevin.so" ] || { echo "port-hosts-render: no LV2 bundle in $bundle" >&2; exit 2; }
command -v "$host" >/dev/null || { echo "port-hosts-render: $host is not installed" >&2; exit 2; }
export LV2_PATH="$bundle"

work="$(mktemp -d "${TMPDIR:-/tmp}/brevin-port-hosts.XXXXXX")"
keep() { [ -z "${BREVIN_KEEP_RENDER:-}" ] || { mkdir -p "$BREVIN_KEEP_RENDER" && cp -r "$work"/. "$BREVIN_KEEP_RENDER"/; }; }
trap 'keep; rm -rf "$work"' EXIT

case "$host" in
    lv2bench)
        timeout 60 lv2bench -b 512 -n 480000 "$uri" >"$work/host.log" 2>&1 || { cat "$work/host.log"; exit 1; }
        cat "$work/host.log"
        # One line per plug-in it ran: its time per run and its URI. A plug-in it skips gets a
        # line on why instead.
        grep -Eq "^[0-9.e+-]+ +$uri\$" "$work/host.log" || { echo "port-hosts-render: lv2bench did not run $uri"; exit 1; }
        exit 0 ;;
esac

sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/in.wav" synth "$seconds" sine 0 50
case "$host" in
    lv2apply)
        timeout 60 lv2apply -i "$work/in.wav" -o "$work/render.wav" -c duckrate "$rate" -c duckdepth "$depth" \
            -c duckattack "$attack" -c duckrelease "$release" -c duckshape "$shape" -c duckon 1 "$uri" \
            >"$work/host.log" 2>&1 || { cat "$work/host.log"; exit 1; } ;;
    ecasound)
        # ecasound sets control ports by position, output ports among them: latency, free-wheeling,
        # enabled, then the six parameters in index order.
        timeout 60 ecasound -q -i "$work/in.wav" -f:f32_le,2,48000 -o "$work/render.wav" \
            "-elv2:$uri,0,0,1,$rate,$depth,$attack,$release,$shape,1" >"$work/host.log" 2>&1 \
            || { cat "$work/host.log"; exit 1; }
        # ecasound says so on its output, and still exits 0, when it cannot load a plug-in.
        ! grep -qi "unable\|error" "$work/host.log" || { cat "$work/host.log"; exit 1; } ;;
    audacity)
        bash "$(dirname "$0")/audacity-render.sh" --lv2-path "$bundle" --plugin-uri "$uri" --in "$work/in.wav" \
            --out "$work/render.wav" --log "$work/audacity" --params "duckrate=$rate duckdepth=$depth \
duckattack=$attack duckrelease=$release duckshape=$shape duckon=1" >"$work/host.log" 2>&1 \
            || { cat "$work/host.log"; exit 1; } ;;
    *) echo "port-hosts-render: unknown host $host" >&2; exit 2 ;;
esac

"$build/BrevinHostCheck" --wav "$work/render.wav" --event 0:0:120 --label "$host LV2 stopped, rate $rate" \
    --rate "$rate" --depth "$depth" --attack "$attack" --release "$release" --shape "$shape"
