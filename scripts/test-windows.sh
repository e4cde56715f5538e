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
bin=$root/build-windows/bin
tag=zrvw$$
failed=()
log_tag=test-windows
# shellcheck source=tests/windows/wine-namespace.sh
source "$root/tests/windows/wine-namespace.sh"

# --- unit tests ---------------------------------------------------------------

# run_suite NAMESPACE PREFIX LABEL [VAR=VALUE...] PROGRAM.exe [GTEST ARGUMENTS...]
run_suite()
{
    local namespace=$1 prefix=$2 label=$3; shift 3
    local output
    output=$(mktemp)
    if wine_env "$namespace" "$prefix" DISPLAY= "$@" --gtest_brief=1 >"$output" 2>&1; then
        log "PASS $label: $(grep -E '^\[  PASSED  \]' "$output" | head -1 | sed 's/^\[  PASSED  \] //')"
    else
        log "FAIL $label"
        cat "$output"
        failed+=("$label")
    fi
    rm -f "$output"
}

# An archive whose entry name is in Shift-JIS, read under code page 932 by
# the window's locator, atc-tool and mixer-update. The archive writer is a
# Linux program (its cipher library has no Windows build).
archive_names()
{
    local namespace=$1 prefix=$2 locales=$3
    local suite=$bin/windows_archive_names.exe host=$root/build-windows-tests work=$root/build-windows/archive-names
    [ -e "$suite" ] || { failed+=("windows_archive_names missing"); return; }

    mkdir -p "$host"
    if ! { cmake --preset tools >/dev/null \
            && cmake --build --preset tools -j "$(nproc)" --target make-test-archive >"$host/archive-names.log" 2>&1; }; then
        cat "$host/archive-names.log"
        failed+=("Shift-JIS entry name: no make-test-archive")
        return
    fi

    rm -rf "$work" && mkdir -p "$work"
    "$host/bin/make-test-archive" --image "$work/image" 20000 >/dev/null
    # "ファーム.upd" in Shift-JIS.
    "$host/bin/make-test-archive" "$work/ファーム.atc" "$(printf '\x83\x74\x83\x40\x81\x5b\x83\x80.upd')" \
        "$work/image" >/dev/null
    rm -f "$work/image"

    run_suite "$namespace" "$prefix" "Shift-JIS entry name" LANG=ja_JP.UTF-8 LOCPATH="$locales" \
        ZRV_ARCHIVE_FOLDER="Z:${work//\//\\}" ZRV_ATC_TOOL="Z:${bin//\//\\}\\atc-tool.exe" \
        ZRV_MIXER_UPDATE="Z:${bin//\//\\}\\mixer-update.exe" "$runner" "$suite"
}

unit_tests()
{
    local namespace=$tag-unit prefix=$wine_home/unit
    make_namespace "$namespace" 10.78.0.1/24 10.79.1.1/16
    start_wine "$namespace" "$prefix"

    # The user's language comes from the Unix locale, which must exist.
    local locales=$root/build-windows/locales
    if [ ! -d "$locales/ja_JP.UTF-8" ]; then
        mkdir -p "$locales"
        localedef -i ja_JP -f UTF-8 "$locales/ja_JP.UTF-8" >/dev/null 2>&1 || true
    fi

    local suite
    for suite in "$bin"/windows_*_tests.exe; do
        [ -e "$suite" ] || continue
        local name extra=()
        name=$(basename "$suite" .exe)
        if [ "$name" = windows_look_tests ]; then
            # Wine has neither "Arial" nor "MS UI Gothic": it reaches a typeface
            # with Japanese glyphs only for a Japanese user, and draws both
            # names in the same substitute, which the one test left out
            # needs to tell apart.
            extra=(LANG=ja_JP.UTF-8 LOCPATH="$locales"
                   "$runner" "$suite" --gtest_filter=-LangLookAndFeelTest.DefaultTypefaceIsTheSameAfterDrawingALanguageEntry)
        else
            extra=("$runner" "$suite")
        fi
        run_suite "$namespace" "$prefix" "$name" \
            ZRV_EXPECT_INTERFACES=127.0.0.1/255.0.0.0,10.78.0.1/255.255.255.0,10.79.1.1/255.255.0.0 ZRV_EXPECT_WINE=1 \
            ZRV_PROGRAM="$bin/ZRV417KLV_UPDATE.exe" "${extra[@]}"
    done

    local platform=$bin/windows_platform_tests.exe
    [ -e "$platform" ] || { failed+=("windows_platform_tests missing"); return; }
    run_suite "$namespace" "$prefix" "language ja_JP" LANG=ja_JP.UTF-8 LOCPATH="$locales" ZRV_EXPECT_LANGUAGE_ID=0411 \
        ZRV_EXPECT_CODE_PAGE=932 "$runner" "$platform" --gtest_filter='WindowsLanguage.*:WindowsNames.*'
    run_suite "$namespace" "$prefix" "language C" LANG=C ZRV_EXPECT_LANGUAGE_ID=0409 ZRV_EXPECT_CODE_PAGE=1252 \
        "$runner" "$platform" --gtest_filter='WindowsLanguage.*:WindowsNames.*'

    archive_names "$namespace" "$prefix" "$locales"

    if [ -e "$bin/windows_wait_bench.exe" ]; then
        log "1 ms pauses under Wine:"
        # Through a file, never a pipe: Wine's helper processes would hold a
        # pipe open for as long as the wineserver lives.
        local figures=$root/build-windows/logs/wait-bench.txt
        wine_env "$namespace" "$prefix" DISPLAY= "$runner" "$bin/windows_wait_bench.exe" >"$figures" 2>&1 || true
        tr -d '\r' <"$figures" | sed 's/^/    /'
    fi

    # 21 records (loopback and 20 addresses) do not fit the query's buffer.
    local crowded=$tag-crowded addresses=()
    for i in $(seq 1 20); do addresses+=("10.80.$i.1/24"); done
    make_namespace "$crowded" "${addresses[@]}"
    start_wine "$crowded" "$prefix"
    run_suite "$crowded" "$prefix" "21 interface records" ZRV_EXPECT_TOO_MANY_INTERFACES=1 \
        "$runner" "$platform" --gtest_filter='WindowsInterfaces.MoreRecords*'
}

# --- main ---------------------------------------------------------------------

mode=${1:-all}

log "building"
# What did build is still tested; the build's failure is reported at the end.
scripts/build-windows.sh --tests || failed+=("windows build")

unit_tests

tests/windows/signing.sh || failed+=("signing")

if [ "$mode" != "--unit" ]; then
    if [ -f "$bin/ZRV417KLV_UPDATE.exe" ]; then
        tests/windows/end-to-end.sh || failed+=("end to end")
        tests/windows/end-to-end.sh --japanese-without-fonts || failed+=("Japanese without fonts")
        if [ -f "$root/dist/ZRV417KLV_UPDATE-win64-setup.exe" ]; then
            tests/windows/end-to-end.sh --installer || failed+=("installer")
        else
            failed+=("installer: no dist/ZRV417KLV_UPDATE-win64-setup.exe")
        fi
    else
        failed+=("end to end: no ZRV417KLV_UPDATE.exe")
    fi
    if [ -f "$bin/mixer-update.exe" ]; then
        tests/windows/fleet.sh || failed+=("mixer-update")
    else
        failed+=("mixer-update: no mixer-update.exe")
    fi
fi

echo
if [ ${#failed[@]} -eq 0 ]; then
    echo "WINDOWS TESTS PASSED"
else
    echo "WINDOWS TESTS FAILED: ${failed[*]}"
    exit 1
fi
