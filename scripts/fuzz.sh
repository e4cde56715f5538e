#!/usr/bin/env bash
# Builds every fuzz target with clang, libFuzzer, ASan and UBSan in build-fuzz
# and runs each for a while on a copy of its seed corpus. A crash, a hang
# (over 10 s for one input), a single allocation over 512 MiB or a memory use
# over 2 GiB fails the script.
#   FUZZ_SECONDS=N          run time per target (default 60)
#   FUZZ_TARGETS="a b"      only these targets (e.g. "fuzz-unlocker")
#   scripts/fuzz.sh --long SECONDS
#                           the long run (not in CI): SECONDS per target, after
#                           which the inputs that reached new code are merged,
#                           minimised, into the target's corpus in the repository
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-fuzz # the binary folder of the "fuzz" preset
seconds=${FUZZ_SECONDS:-60}
long=false
if [ "${1:-}" = "--long" ]; then
    [ -n "${2:-}" ] || { echo "usage: scripts/fuzz.sh [--long SECONDS]" >&2; exit 2; }
    long=true
    seconds=$2
fi
# The preset builds with clang, libFuzzer, ASan and UBSan into $build.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"

failed=()
ran=0
for fuzzer in "$build"/bin/fuzz-*; do
    [ -x "$fuzzer" ] || continue
    name=$(basename "$fuzzer")
    if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then
        continue
    fi
    ran=$((ran + 1))
    corpus="$work/$name"
    mkdir -p "$corpus"
    seeds="fuzz/${name#fuzz-}/corpus"
    [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/

    echo "=== $name: ${seconds}s on $(ls "$corpus" | wc -l) seeds"
    if ! ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$fuzzer" "$corpus" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10 \
        -artifact_prefix="$build/artifacts/$name-" -print_final_stats=1 >"$work/$name.log" 2>&1; then
        tail -n 40 "$work/$name.log"
        failed+=("$name")
    else
        grep -E "^(stat::number_of_executed_units|stat::average_exec_per_sec|Done)" "$work/$name.log" \
            || tail -n 3 "$work/$name.log"
        if $long && [ -d "$seeds" ]; then
            "$fuzzer" -merge=1 -rss_limit_mb=2048 -malloc_limit_mb=512 "$seeds" "$corpus" >"$work/$name-merge.log" 2>&1 \
                || tail -n 5 "$work/$name-merge.log"
            echo "corpus in $seeds: $(ls "$seeds" | wc -l) inputs"
        fi
    fi
done

if [ "$ran" -eq 0 ]; then
    echo "no fuzz target matched: ${FUZZ_TARGETS:-}" >&2
    exit 2
fi
if [ ${#failed[@]} -ne 0 ]; then
    echo "fuzzing found problems in: ${failed[*]} (inputs in $build/artifacts)"
    exit 1
fi
echo "fuzzing passed"
