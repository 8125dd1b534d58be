# Sourced by the configure tests: expect_refusal WHAT EXPECTED [CMAKE_ARG...] configures the project
# in a scratch folder with the arguments given and expects it to stop with a message holding
# EXPECTED; each miss counts in $failures. Needs $src (the source folder) and $scratch.
failures=0
expect_refusal() {
    local what="$1" expected="$2" log="$scratch/log"
    shift 2
    if cmake -S "$src" -B "$scratch/build" -G Ninja -DBREVIN_BUILD_TESTS=OFF -DBREVIN_BUILD_BENCH=OFF "$@" \
        >"$log" 2>&1; then
        echo "FAIL: configuring $what succeeded"; failures=$((failures + 1))
    elif ! tr -s ' \n' ' ' <"$log" | grep -qF "$expected"; then
        echo "FAIL: configuring $what did not say: $expected"; cat "$log"; failures=$((failures + 1))
    else
        echo "ok: $what -> $expected"
    fi
    rm -rf "$scratch/build"
}
