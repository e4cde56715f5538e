#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build,
# the sanitizer build, the fuzzers and (when its toolchain is set up) the
# Windows build under Wine. The last line says whether everything passed.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
failed=()

stage() { echo; echo "=== $* ==="; }

run_build() # DIR [cmake options...]
{
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja -Wno-dev "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

./scripts/setup.sh

stage "build (RelWithDebInfo)"
run_build build
stage "tests"
ctest --test-dir build --output-on-failure -j "$jobs" || failed+=("tests")

stage "build (AddressSanitizer + UndefinedBehaviorSanitizer)"
run_build build-asan -DZRV_SANITIZE=ON
stage "tests under sanitizers"
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" || failed+=("sanitizer tests")

if [ -x scripts/fuzz.sh ]; then
    stage "fuzzing"
    ./scripts/fuzz.sh || failed+=("fuzzing")
fi

if [ -x scripts/test-windows.sh ]; then
    stage "Windows build under Wine"
    ./scripts/test-windows.sh || failed+=("windows")
fi

if [ -x scripts/demo.sh ] && grep -q -- '--headless' scripts/demo.sh; then
    stage "headless demo"
    ./scripts/demo.sh --headless || failed+=("demo")
fi

echo
if [ ${#failed[@]} -eq 0 ]; then
    echo "ALL TESTS PASSED"
else
    echo "TESTS FAILED: ${failed[*]}"
    exit 1
fi
