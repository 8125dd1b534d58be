#!/usr/bin/env bash
# Fuzzes the plug-in's state restore (libFuzzer, AddressSanitizer + UndefinedBehaviorSanitizer)
# for a bounded time, on both cores, starting from the committed corpus. New interesting inputs
# collect in build-asan/fuzz-state-corpus; a crashing input is written to build-asan/fuzz-artifacts.
# Keep a fault's input: copy it into tests/fuzz/corpus/state/ so every test run replays it.
# Usage: scripts/fuzz.sh [seconds]   (default 600)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-600}"
dir="$root/build-asan"

CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBREVIN_WERROR=OFF -DBREVIN_BUILD_BENCH=OFF -DBREVIN_SANITIZE=address -DBREVIN_FUZZ=ON
cmake --build "$dir" --target BrevinStateFuzzer

mkdir -p "$dir/fuzz-state-corpus" "$dir/fuzz-artifacts"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
"$dir/BrevinStateFuzzer" -max_total_time="$seconds" -timeout=10 -max_len=16384 -print_final_stats=1 \
    -dict="$root/tests/fuzz/state.dict" \
    -fork="$(nproc)" -artifact_prefix="$dir/fuzz-artifacts/" \
    "$dir/fuzz-state-corpus" "$root/tests/fuzz/corpus/state"
