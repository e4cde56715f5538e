#!/usr/bin/env bash
# Cross-builds the Windows program with mingw-w64 and packs it.
#
#   scripts/build-windows.sh [--tests]
#
# Installs what is missing, builds libpng, libjpeg and GoogleTest for the
# target once (kept in build-windows/deps, so later runs skip them), then
# builds build-windows/bin/ZRV417KLV_UPDATE.exe, mixer-update.exe, atc-tool.exe
# and mixer-emulator.exe, and writes dist/ZRV417KLV_UPDATE-win64.zip and the
# installer dist/ZRV417KLV_UPDATE-win64-setup.exe.
# With --tests it also builds every test program that compiles for Windows
# (scripts/test-windows.sh runs them under Wine).
# Nothing here runs a Windows program.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-windows
deps=$build/deps
triplet=x86_64-w64-mingw32
jobs=$(nproc)
with_tests=OFF
preset=windows
[ "${1:-}" = "--tests" ] && with_tests=ON && preset=windows-tests

log() { echo "[build-windows] $*"; }

install_packages()
{
    # The build, then what the runs under Wine need (scripts/test-windows.sh).
    local packages=(g++-mingw-w64-x86-64-posix mingw-w64 libz-mingw-w64-dev cmake ninja-build ccache dpkg-dev
                    googletest juce-modules-source imagemagick zip
                    nsis osslsigncode wine wine64 fonts-wine iproute2 locales xvfb xauth xdotool x11-utils jq procps)
    local missing=()
    for package in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    log "installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Debian's own source packages of libpng and libjpeg-turbo, fetched with a
# private deb-src list so that the machine's apt configuration is left alone.
fetch_sources()
{
    local apt=$deps/apt
    if ls "$apt"/download/libpng1.6_*.dsc "$apt"/download/libjpeg-turbo_*.dsc >/dev/null 2>&1; then
        return 0
    fi
    log "fetching Debian's libpng and libjpeg-turbo sources"
    mkdir -p "$apt/lists/partial" "$apt/cache" "$apt/download"
    # The source side of the machine's own Debian archive (the release's
    # main component, as apt is configured).
    local release
    release=$(. /etc/os-release && echo "$VERSION_CODENAME")
    # shellcheck disable=SC2016 # apt's own placeholders
    apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT) $(LABEL)' \
        | awk -v release="$release" '$2 == release && $3 == "main" && $4 == "Debian" { print "deb-src", $1, $2, $3; exit }' \
        > "$apt/sources.list"
    [ -s "$apt/sources.list" ] || { log "apt knows no Debian archive for $release"; return 1; }
    local options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
                   -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=root")
    apt-get "${options[@]}" update -qq
    (cd "$apt/download" && apt-get "${options[@]}" source -qq --download-only libpng1.6 libjpeg-turbo)
}

unpack_source() # PACKAGE -> prints the unpacked folder
{
    local package=$1 dsc
    dsc=$(ls "$deps"/apt/download/"$package"_*.dsc | head -1)
    local folder=$deps/src/$package
    if [ ! -d "$folder" ]; then
        mkdir -p "$deps/src"
        dpkg-source --no-check -x "$dsc" "$folder" >/dev/null
    fi
    echo "$folder"
}

# libpng, libjpeg-turbo and GoogleTest for the target, through the preset of
# cmake/windows/deps (a superbuild that installs them into $deps); later runs
# find them built.
build_dependencies()
{
    fetch_sources
    unpack_source libpng1.6 >/dev/null
    unpack_source libjpeg-turbo >/dev/null
    log "libpng, libjpeg and GoogleTest for Windows"
    (cd "$root/cmake/windows/deps" && cmake --preset windows-deps >/dev/null \
        && cmake --build --preset windows-deps -j "$jobs" >"$deps/build.log" 2>&1) \
        || { cat "$deps/build.log"; return 1; }
}

# The presets "windows" and "windows-tests" (CMakePresets.json) build into
# $build with the libraries of $deps.
configure()
{
    cmake --preset "$preset" >/dev/null
}

# build_target TARGET : builds one target; the old output is removed first so
# that a target that no longer builds leaves nothing stale behind.
build_target()
{
    local target=$1
    rm -f "$build/bin/$target.exe"
    if cmake --build "$build" -j "$jobs" --target "$target" >"$build/logs/$target.log" 2>&1; then
        log "built $target.exe"
    else
        log "could not build $target (see ${build#"$root"/}/logs/$target.log):"
        grep -E 'error|Error' "$build/logs/$target.log" | head -5 | sed 's/^/    /'
        return 1
    fi
}

has_target() { ninja -C "$build" -t targets all 2>/dev/null | grep -c "^$1: phony" >/dev/null; }

# The program must start from a bare folder: it may import only from DLLs
# that every Windows has.
check_system_dlls_only() # PROGRAM.exe
{
    local program=$1 dll foreign=()
    for dll in $($triplet-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p'); do
        case "${dll,,}" in
            kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | shell32.dll | ole32.dll | oleaut32.dll \
            | comdlg32.dll | comctl32.dll | ws2_32.dll | wsock32.dll | wininet.dll | version.dll | imm32.dll \
            | shlwapi.dll | rpcrt4.dll | winmm.dll | dxgi.dll | msvcrt.dll | uuid.dll | dwmapi.dll | d2d1.dll \
            | dwrite.dll | opengl32.dll | setupapi.dll | iphlpapi.dll | psapi.dll | api-ms-win-*.dll) ;;
            *) foreign+=("$dll") ;;
        esac
    done
    if [ ${#foreign[@]} -gt 0 ]; then
        log "$(basename "$program") needs DLLs that Windows does not have: ${foreign[*]}"
        return 1
    fi
}

# dist/ZRV417KLV_UPDATE-win64.zip: the program, the command-line tools (when
# they built), the user guide, the licence and the licence of the Japanese
# face that the program carries, with Windows line ends on the texts.
package()
{
    local staging=$build/package/ZRV417KLV_UPDATE-win64 zip=$root/dist/ZRV417KLV_UPDATE-win64.zip
    rm -rf "$staging" && mkdir -p "$staging" "$root/dist"
    local program
    for program in ZRV417KLV_UPDATE mixer-update atc-tool; do
        if [ -f "$build/bin/$program.exe" ]; then
            $triplet-strip -o "$staging/$program.exe" "$build/bin/$program.exe"
        fi
    done
    sed 's/$/\r/' "$root/resources/windows/README.txt" > "$staging/README.txt"
    sed 's/$/\r/' "$root/LICENSE" > "$staging/LICENSE.txt"
    sed 's/$/\r/' "$root/resources/fonts/OFL.txt" > "$staging/OFL.txt"
    rm -f "$zip"
    (cd "$staging/.." && zip -q -X -r "$zip" "$(basename "$staging")")
    log "packed ${zip#"$root"/} ($(du -k "$zip" | cut -f1) KiB)"
    make_installer "$staging"
}

# dist/ZRV417KLV_UPDATE-win64-setup.exe from the zip's files
# (packaging/windows/installer.nsi). ZRV_SIGN_COMMAND, when set, signs the
# installer and the uninstaller inside it as makensis writes them ("%1" is
# the file; scripts/sign-windows.sh signs the programs before).
make_installer() # STAGING_FOLDER
{
    local staging=$1 setup=$root/dist/ZRV417KLV_UPDATE-win64-setup.exe
    local program
    for program in ZRV417KLV_UPDATE mixer-update atc-tool; do
        [ -f "$staging/$program.exe" ] || { log "no installer: $program.exe did not build"; return 1; }
    done
    local nsis_stage=$build/package/installer
    rm -rf "$nsis_stage" && cp -r "$staging" "$nsis_stage"
    cp "$build/windows-resources/ZRV417KLV_UPDATE.ico" "$nsis_stage/setup.ico"
    local sign=()
    [ -n "${ZRV_SIGN_COMMAND:-}" ] && sign=(-DSIGN="$ZRV_SIGN_COMMAND")
    rm -f "$setup"
    if makensis -V2 -DSTAGE="$nsis_stage" -DOUTFILE="$setup" "${sign[@]}" "$root/packaging/windows/installer.nsi" \
        >"$build/logs/installer.log" 2>&1; then
        log "wrote ${setup#"$root"/} ($(du -k "$setup" | cut -f1) KiB)"
    else
        log "makensis failed (see ${build#"$root"/}/logs/installer.log):"
        tail -5 "$build/logs/installer.log" | sed 's/^/    /'
        return 1
    fi
}

install_packages
build_dependencies
configure
mkdir -p "$build/logs"
log "building the JUCE library and the platform layer"
cmake --build "$build" -j "$jobs" --target juce_lib zrv_platform >"$build/logs/juce_lib.log" 2>&1 \
    || { cat "$build/logs/juce_lib.log"; exit 1; }

status=0
if has_target ZRV417KLV_UPDATE; then
    build_target ZRV417KLV_UPDATE || status=1
else
    log "the program has no target yet"
fi
for tool in mixer-update atc-tool mixer-emulator; do
    if has_target "$tool"; then
        build_target "$tool" || log "going on without $tool.exe"
    fi
done

if [ "$with_tests" = ON ]; then
    for suite in $(ninja -C "$build" -t targets all | sed -n 's/^\(windows_[a-z_]*_tests\): phony$/\1/p'); do
        build_target "$suite" || status=1
    done
    build_target windows_wait_bench || status=1
    build_target windows_archive_names || status=1
    build_target windows_end_session || status=1
fi

if [ -f "$build/bin/mixer-update.exe" ]; then
    check_system_dlls_only "$build/bin/mixer-update.exe" || status=1
fi
if [ -f "$build/bin/ZRV417KLV_UPDATE.exe" ]; then
    check_system_dlls_only "$build/bin/ZRV417KLV_UPDATE.exe" && package || status=1
fi
exit $status
