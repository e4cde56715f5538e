#!/usr/bin/env bash
# Builds the Windows program and its test programs (scripts/build-windows.sh)
# and runs them under Wine. Every Wine process, wineserver included, runs in
# a network namespace that this script creates and removes: nothing of it
# ever reaches the machine's own network. The last line says whether all
# passed.
#
#   scripts/test-windows.sh            unit tests, then the end-to-end runs
#   scripts/test-windows.sh --unit     unit tests only
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-windows
bin=$build/bin
wine_home=$build/wine
runner=$root/tests/windows/run-in-wine.sh
tag=zrvw$$
failed=()
namespaces=()
prefixes=()

log() { echo "[test-windows] $*"; }

# --- namespaces and Wine prefixes -------------------------------------------

cleanup()
{
    local prefix namespace
    for prefix in "${prefixes[@]}"; do
        WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
        WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
    done
    for namespace in "${namespaces[@]}"; do
        ip netns del "$namespace" 2>/dev/null || true
    done
}
trap cleanup EXIT

# make_namespace NAME ADDRESS/PREFIX... : a namespace with its loopback up and
# one veth pair whose first end carries the given addresses. The pair's ends
# both stay inside, so the namespace has no way out.
make_namespace()
{
    local name=$1; shift
    ip netns add "$name"
    namespaces+=("$name")
    ip -n "$name" link set lo up
    ip -n "$name" link add zw0 type veth peer name zw1
    local address
    for address in "$@"; do
        ip -n "$name" addr add "$address" dev zw0
    done
    ip -n "$name" link set zw0 up
    ip -n "$name" link set zw1 up
}

# in_namespace NAME COMMAND... : runs a command inside the namespace.
in_namespace()
{
    local name=$1; shift
    ip netns exec "$name" "$@"
}

# start_wine NAMESPACE PREFIX : a wineserver for the prefix, started inside the
# namespace (creating the prefix there on first use). Wine keeps the sockets
# of its programs in the wineserver, so it must live in the same namespace.
# A prefix is used by one namespace at a time: an older wineserver of it is
# ended first.
start_wine()
{
    local namespace=$1 prefix=$2
    mkdir -p "$(dirname "$prefix")"
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
    prefixes+=("$prefix")
    if [ ! -f "$prefix/system.reg" ]; then
        log "creating the Wine prefix $(basename "$prefix") (once)"
        in_namespace "$namespace" env WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
            wineboot -i >/dev/null 2>&1
        WINEPREFIX=$prefix wineserver -w
    fi
    in_namespace "$namespace" env WINEPREFIX="$prefix" wineserver -p
}

# wine_run NAMESPACE PREFIX [VAR=VALUE...] PROGRAM.exe [ARGUMENTS...]
wine_run()
{
    local namespace=$1 prefix=$2; shift 2
    in_namespace "$namespace" env WINEPREFIX="$prefix" DISPLAY= "$@"
}

# --- unit tests ---------------------------------------------------------------

# run_suite NAMESPACE PREFIX LABEL [VAR=VALUE...] PROGRAM.exe [GTEST ARGUMENTS...]
run_suite()
{
    local namespace=$1 prefix=$2 label=$3; shift 3
    local output
    output=$(mktemp)
    if wine_run "$namespace" "$prefix" "$@" --gtest_brief=1 >"$output" 2>&1; then
        log "PASS $label: $(grep -E '^\[  PASSED  \]' "$output" | head -1 | sed 's/^\[  PASSED  \] //')"
    else
        log "FAIL $label"
        cat "$output"
        failed+=("$label")
    fi
    rm -f "$output"
}

unit_tests()
{
    local namespace=$tag-unit prefix=$wine_home/unit
    make_namespace "$namespace" 10.78.0.1/24 10.79.1.1/16
    start_wine "$namespace" "$prefix"

    local suite
    for suite in "$bin"/windows_*_tests.exe; do
        [ -e "$suite" ] || continue
        local name
        name=$(basename "$suite" .exe)
        run_suite "$namespace" "$prefix" "$name" \
            ZRV_EXPECT_INTERFACES=127.0.0.1/255.0.0.0,10.78.0.1/255.255.255.0,10.79.1.1/255.255.0.0 \
            "$runner" "$suite"
    done

    local platform=$bin/windows_platform_tests.exe
    [ -e "$platform" ] || { failed+=("windows_platform_tests missing"); return; }

    # The user's language comes from the Unix locale, which must exist.
    local locales=$build/locales
    if [ ! -d "$locales/ja_JP.UTF-8" ]; then
        mkdir -p "$locales"
        localedef -i ja_JP -f UTF-8 "$locales/ja_JP.UTF-8" >/dev/null 2>&1 || true
    fi
    run_suite "$namespace" "$prefix" "language ja_JP" LANG=ja_JP.UTF-8 LOCPATH="$locales" ZRV_EXPECT_LANGUAGE_ID=0411 \
        "$runner" "$platform" --gtest_filter='WindowsLanguage.*'
    run_suite "$namespace" "$prefix" "language C" LANG=C ZRV_EXPECT_LANGUAGE_ID=0409 \
        "$runner" "$platform" --gtest_filter='WindowsLanguage.*'

    # 21 records (loopback and 20 addresses) do not fit the query's buffer.
    local crowded=$tag-crowded addresses=()
    for i in $(seq 1 20); do addresses+=("10.80.$i.1/24"); done
    make_namespace "$crowded" "${addresses[@]}"
    in_namespace "$namespace" env WINEPREFIX="$prefix" wineserver -k
    WINEPREFIX=$prefix wineserver -w
    start_wine "$crowded" "$prefix"
    run_suite "$crowded" "$prefix" "21 interface records" ZRV_EXPECT_TOO_MANY_INTERFACES=1 \
        "$runner" "$platform" --gtest_filter='WindowsInterfaces.MoreRecords*'
}

# --- main ---------------------------------------------------------------------

mode=${1:-all}

log "building"
if ! scripts/build-windows.sh --tests; then
    echo "TESTS FAILED: windows build"
    exit 1
fi

unit_tests

if [ "$mode" != "--unit" ] && [ -x tests/windows/end-to-end.sh ]; then
    tests/windows/end-to-end.sh || failed+=("end to end")
fi

echo
if [ ${#failed[@]} -eq 0 ]; then
    echo "WINDOWS TESTS PASSED"
else
    echo "WINDOWS TESTS FAILED: ${failed[*]}"
    exit 1
fi
