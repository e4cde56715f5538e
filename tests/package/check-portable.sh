#!/usr/bin/env bash
# check-portable.sh BUILD_DIR: build dist/ZRV417KLV_UPDATE-linux-x86_64.tar.gz,
# unpack it into a throw-away folder and check it: the program, README and
# licence in one folder; a README that names the Debian package of every
# shared library the program loads, at start or later; and the unpacked
# program updating a mixer with its archive beside it (tests/e2e/e2e.sh
# portable_program).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

name=ZRV417KLV_UPDATE-linux-x86_64
tarball=$root/dist/$name.tar.gz
cmake --build "$build" --target portable >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log" >&2; fail "cannot build the portable archive"; }
[ -f "$tarball" ] || fail "no $tarball"

tar xzf "$tarball" -C "$scratch"
folder=$scratch/$name
[ "$(cd "$folder" && ls | sort | tr '\n' ' ')" = "LICENSE.txt OFL.txt README.txt ZRV417KLV_UPDATE " ] \
    || fail "the archive holds: $(cd "$folder" && ls)"
[ -x "$folder/ZRV417KLV_UPDATE" ] || fail "the program is not executable"
cmp -s "$folder/LICENSE.txt" "$root/LICENSE" || fail "the licence differs from LICENSE"
cmp -s "$folder/OFL.txt" "$root/resources/fonts/OFL.txt" || fail "the carried face's licence differs from resources/fonts/OFL.txt"
! grep -q 'fonts-' "$folder/README.txt" || fail "the README still asks for a font package"

# The libraries it links and the ones the framework opens while running
# (X11 and its extensions) are named in the binary; each one's package must
# be in the README.
libraries=$(strings "$folder/ZRV417KLV_UPDATE" | grep -E '^lib[A-Za-z0-9_+-]*\.so(\.[0-9]+)+$' | sort -u)
[ -n "$libraries" ] || fail "no library names in the program"
for library in $libraries; do
    package=$(dpkg -S "*/x86_64-linux-gnu/$library" 2>/dev/null | head -n 1 | cut -d: -f1)
    [ -n "$package" ] || fail "cannot tell which Debian package holds $library (is it installed?)"
    grep -qw -- "$package" "$folder/README.txt" || fail "the README does not name $package (for $library)"
done

ZRV_PORTABLE_DIR=$folder "$here/../e2e/e2e.sh" "$build/bin" portable_program >"$scratch/e2e.log" 2>&1 \
    || { cat "$scratch/e2e.log" >&2; fail "the unpacked program did not update the mixer"; }

echo "PASS: $name.tar.gz holds the program, README and licences; the README names the packages of"
echo "      $(echo "$libraries" | wc -l) libraries; the unpacked program updates a mixer with its archive beside it"
