#!/usr/bin/env bash
# Builds the test programs (not the plug-in bundles) under the sanitizers with clang and runs them:
#   build-asan: AddressSanitizer + UndefinedBehaviorSanitizer, the whole test suite, plus the state
#               fuzzer (libFuzzer) for BREVIN_FUZZ_SECONDS (default 60) from the committed corpus;
#   build-tsan: ThreadSanitizer, the concurrency test.
# Only the test programs run here, each whole (the list is build-asan/BrevinTestPrograms.txt):
# host renders and other tests that need the bundles stay in the normal build.
# Usage: scripts/test-sanitizers.sh [asan|tsan]...   (default: both)
# The builds go to <base>-asan and <base>-tsan, <base> being BREVIN_BUILD_DIR (default: build);
# BREVIN_JUCE_DIR picks the JUCE source tree as for scripts/test.sh.
# Expects the packages of scripts/install-deps.sh and an X display (scripts/test.sh gives both).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
base="${BREVIN_BUILD_DIR:-$root/build}"
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(asan tsan)

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

configure() {
    local dir="$1"; shift
    CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DBREVIN_WERROR=OFF -DBREVIN_BUILD_BENCH=OFF -DBREVIN_JUCE_DIR="${BREVIN_JUCE_DIR:-}" "$@"
}

for kind in "${kinds[@]}"; do
    start=$SECONDS
    case "$kind" in
        asan)
            dir="$base-asan"
            configure "$dir" -DBREVIN_SANITIZE=address -DBREVIN_FUZZ=ON \
                -DBREVIN_FUZZ_SECONDS="${BREVIN_FUZZ_SECONDS:-60}"
            cmake --build "$dir" --target BrevinTestPrograms BrevinStateFuzzer
            echo "test-sanitizers: asan build took $((SECONDS - start)) s"
            failed=()
            while read -r program; do
                echo "test-sanitizers: $program"
                (cd "$dir" && timeout 900 "$program" </dev/null) || failed+=("$(basename "$program")")
            done < "$dir/BrevinTestPrograms.txt"
            ctest --test-dir "$dir" --output-on-failure -L '^BrevinStateFuzzer$' || failed+=(StateFuzzer)
            if [ ${#failed[@]} -gt 0 ]; then
                echo "test-sanitizers: failed under asan: ${failed[*]}"
                exit 1
            fi
            ;;
        tsan)
            dir="$base-tsan"
            configure "$dir" -DBREVIN_SANITIZE=thread
            cmake --build "$dir" --target ConcurrencyTests
            echo "test-sanitizers: tsan build took $((SECONDS - start)) s"
            (cd "$dir" && timeout 900 ./ConcurrencyTests </dev/null)
            ;;
        *)
            echo "usage: $0 [asan|tsan]..." >&2
            exit 2
            ;;
    esac
    echo "test-sanitizers: $kind done in $((SECONDS - start)) s"
done
