#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build,
# the sanitizer build, the fuzzers, the Windows build under Wine and the
# headless demo. Every stage runs: a script or a tool that a stage needs and
# cannot find fails that stage with a line that names it and says how to get
# it. The last line says whether everything passed.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
failed=()

stage() { echo; echo "=== $* ==="; }

# need_script STAGE PATH : true when PATH is there to run; otherwise fails STAGE.
need_script()
{
    [ -x "$2" ] && return 0
    echo "test.sh: $1 needs $2, which is missing or not executable" \
         "(restore it with: git checkout -- $2; chmod +x $2)" >&2
    failed+=("$1")
    return 1
}

# need_tool STAGE COMMAND PACKAGE : true when COMMAND is installed; otherwise
# fails STAGE.
need_tool()
{
    command -v "$2" >/dev/null 2>&1 && return 0
    echo "test.sh: $1 needs $2, which is not installed (install it with: apt-get install $3)" >&2
    failed+=("$1")
    return 1
}

# build PRESET : configures and builds through the preset of that name in
# CMakePresets.json.
build()
{
    cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs"
}

need_script "setup" scripts/setup.sh && ./scripts/setup.sh

# Without these nothing below can build.
for tool in cmake:cmake ninja:ninja-build g++:g++; do
    need_tool "build" "${tool%%:*}" "${tool#*:}" || { echo "TESTS FAILED: ${failed[*]}"; exit 1; }
done

stage "build (RelWithDebInfo)"
if build default; then
    stage "tests"
    ctest --preset default -j "$jobs" || failed+=("tests")
else
    failed+=("build")
fi

stage "build (AddressSanitizer + UndefinedBehaviorSanitizer)"
if build asan; then
    stage "tests under sanitizers"
    ctest --preset asan -j "$jobs" || failed+=("sanitizer tests")
else
    failed+=("sanitizer build")
fi

stage "fuzzing"
if need_script "fuzzing" scripts/fuzz.sh && need_tool "fuzzing" clang++ clang; then
    ./scripts/fuzz.sh || failed+=("fuzzing")
fi

stage "Windows build under Wine"
if need_script "windows" scripts/test-windows.sh && need_script "windows" scripts/build-windows.sh; then
    ./scripts/test-windows.sh || failed+=("windows")
fi

stage "headless demo"
if need_script "demo" scripts/demo.sh; then
    if grep -q -- '--headless' scripts/demo.sh; then
        ./scripts/demo.sh --headless || failed+=("demo")
    else
        echo "test.sh: the demo needs scripts/demo.sh with its --headless mode, which this copy lacks" \
             "(restore it with: git checkout -- scripts/demo.sh)" >&2
        failed+=("demo")
    fi
fi

echo
if [ ${#failed[@]} -eq 0 ]; then
    echo "ALL TESTS PASSED"
else
    echo "TESTS FAILED: ${failed[*]}"
    exit 1
fi
