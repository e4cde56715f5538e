#!/usr/bin/env bash
# check-portable.sh BUILD_DIR: build dist/ZRV417KLV_UPDATE-linux-x86_64.tar.gz,
# unpack it into a throw-away folder and check it: the program, mixer-update,
# atc-tool, README and licence in one folder; a README that names the Debian
# package of every shared library the three load, at start or later; the
# unpacked tools working from there; and the unpacked program updating a
# mixer with its archive beside it (tests/e2e/e2e.sh portable_program).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
. "$here/library-packages.sh"

name=ZRV417KLV_UPDATE-linux-x86_64
tarball=$root/dist/$name.tar.gz
# Other tests pack the same archive: one at a time builds and unpacks it.
exec 9>"$build/portable.lock"
flock 9
cmake --build "$build" --target portable >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log" >&2; fail "cannot build the portable archive"; }
[ -f "$tarball" ] || fail "no $tarball"
tar xzf "$tarball" -C "$scratch"
flock -u 9
folder=$scratch/$name
[ "$(cd "$folder" && LC_ALL=C ls | tr '\n' ' ')" = "LICENSE.txt OFL.txt README.txt ZRV417KLV_UPDATE atc-tool mixer-update " ] \
    || fail "the archive holds: $(cd "$folder" && ls)"
for program in ZRV417KLV_UPDATE mixer-update atc-tool; do
    [ -x "$folder/$program" ] || fail "$program is not executable"
done
cmp -s "$folder/LICENSE.txt" "$root/LICENSE" || fail "the licence differs from LICENSE"
cmp -s "$folder/OFL.txt" "$root/resources/fonts/OFL.txt" || fail "the carried face's licence differs from resources/fonts/OFL.txt"
! grep -q 'fonts-' "$folder/README.txt" || fail "the README still asks for a font package"

# The libraries they link and the ones the framework opens while running
# (X11 and its extensions) are named in the binaries; each one's package must
# be in the README.
libraries=$(cd "$folder" && library_packages ZRV417KLV_UPDATE mixer-update atc-tool)
while read -r library package; do
    grep -qw -- "$package" "$folder/README.txt" || fail "the README does not name $package (for $library)"
done <<<"$libraries"

# The tools run from the unpacked folder: atc-tool lists an archive's entry,
# and mixer-update, with no network at all, says that an archive is missing.
"$build/bin/make-test-archive" --image "$scratch/firmware.img" 4096 >/dev/null
"$build/bin/make-test-archive" "$scratch/fw.atc" fw.upd "$scratch/firmware.img" >/dev/null
"$folder/atc-tool" list "$scratch/fw.atc" >"$scratch/list.txt" 2>&1 || { cat "$scratch/list.txt" >&2; fail "atc-tool cannot list an archive"; }
[ "$(cut -f2,3 "$scratch/list.txt")" = "$(printf 'fw.upd\t4096')" ] || fail "atc-tool lists: $(cat "$scratch/list.txt")"
status=0
unshare -n env XDG_STATE_HOME="$scratch/state" "$folder/mixer-update" "$scratch/missing.atc" --json >"$scratch/update.json" 2>&1 || status=$?
[ "$status" -eq 3 ] || { cat "$scratch/update.json" >&2; fail "mixer-update on a missing archive: exit $status, wanted 3"; }

ZRV_PORTABLE_DIR=$folder "$here/../e2e/e2e.sh" "$build/bin" portable_program >"$scratch/e2e.log" 2>&1 \
    || { cat "$scratch/e2e.log" >&2; fail "the unpacked program did not update the mixer"; }

echo "PASS: $name.tar.gz holds the program, mixer-update, atc-tool, README and licences; the README names"
echo "      the packages of $(echo "$libraries" | wc -l) libraries; the tools run from the folder; the unpacked"
echo "      program updates a mixer with its archive beside it"
