#!/usr/bin/env bash
# check-deb.sh BUILD_DIR: package the build, unpack the .deb into a
# throw-away root and check what a desktop needs to find there.
set -euo pipefail

build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
deb=$(find "$scratch/out" -maxdepth 1 -name '*.deb' | head -n 1)
[ -n "$deb" ] || fail "no .deb was written"

dpkg-deb -f "$deb" Depends | grep -q 'fonts-ipafont-gothic' || fail "no dependency on fonts-ipafont-gothic"
[ "$(dpkg-deb -f "$deb" Version)" = "1.0" ] || fail "version is not 1.0"

root=$scratch/root
dpkg -x "$deb" "$root"

desktop=$root/usr/share/applications/zrv417klv-update.desktop
[ -f "$desktop" ] || fail "no desktop entry"
exec_path=$(sed -n 's/^Exec=//p' "$desktop" | cut -d' ' -f1)
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -x "$root$exec_path" ] || fail "the desktop entry starts $exec_path, which is not in the package"
icon_file=$root/usr/share/icons/hicolor/48x48/apps/$icon.png
[ -f "$icon_file" ] || fail "no icon $icon.png in hicolor/48x48"
identify -format '%wx%h' "$icon_file" | grep -qx '48x48' || fail "the icon is not 48x48"

for tool in mixer-update atc-tool mixer-emulator; do
    [ -x "$root/usr/bin/$tool" ] || fail "$tool is not in the package"
done
[ -f "$root/usr/share/doc/zrv417klv-update/copyright" ] || fail "no licence in the package"

echo "PASS: $(basename "$deb") installs the program, the tools, the desktop entry and the icon"
