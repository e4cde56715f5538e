#!/usr/bin/env bash
# check-deb.sh BUILD_DIR: package the build, unpack the .deb into a
# throw-away root and check what a desktop needs to find there: the desktop
# entry (valid, opening archives), the archives' MIME type (valid, known to
# the MIME database), the icon, the tools. Then the installed program runs
# an update end to end (tests/e2e/e2e.sh installed_program), with the
# root's usr/bin read-only.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
. "$here/library-packages.sh"

(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
deb=$(find "$scratch/out" -maxdepth 1 -name '*.deb' | head -n 1)
[ -n "$deb" ] || fail "no .deb was written"

# The program carries its own Japanese face: the IPA fonts are a
# recommendation, not a requirement.
dpkg-deb -f "$deb" Recommends | grep -qw 'fonts-ipafont-gothic' || fail "fonts-ipafont-gothic is not recommended"
! dpkg-deb -f "$deb" Depends | grep -q 'fonts-' || fail "the package requires a font package"
[ "$(dpkg-deb -f "$deb" Version)" = "1.0" ] || fail "version is not 1.0"

root=$scratch/root
dpkg -x "$deb" "$root"

cmp -s "$root/usr/share/doc/zrv417klv-update/OFL.txt" "$here/../../resources/fonts/OFL.txt" \
    || fail "the carried face's licence is not in /usr/share/doc/zrv417klv-update/OFL.txt"

desktop=$root/usr/share/applications/zrv417klv-update.desktop
[ -f "$desktop" ] || fail "no desktop entry"
exec_path=$(sed -n 's/^Exec=//p' "$desktop" | cut -d' ' -f1)
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -x "$root$exec_path" ] || fail "the desktop entry starts $exec_path, which is not in the package"
icon_file=$root/usr/share/icons/hicolor/48x48/apps/$icon.png
[ -f "$icon_file" ] || fail "no icon $icon.png in hicolor/48x48"
identify -format '%wx%h' "$icon_file" | grep -qx '48x48' || fail "the icon is not 48x48"

# The entry opens one archive (%f) and offers itself for the archives' type.
mime_type=application/x-zrv417klv-firmware
[ "$(sed -n 's/^Exec=//p' "$desktop")" = "/usr/bin/ZRV417KLV_UPDATE %f" ] || fail "the desktop entry does not open a file"
grep -qx "MimeType=$mime_type;" "$desktop" || fail "the desktop entry does not name $mime_type"
validation=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $validation"
[ -z "$validation" ] || fail "desktop-file-validate has remarks: $validation"

mime_file=$root/usr/share/mime/packages/zrv417klv-update.xml
[ -f "$mime_file" ] || fail "no MIME type file"
xmllint --noout "$mime_file" || fail "the MIME type file is not well-formed XML"
mime_copy=$scratch/mime
mkdir -p "$mime_copy/packages"
cp "$mime_file" "$mime_copy/packages/"
update-mime-database "$mime_copy" >/dev/null 2>&1 || fail "update-mime-database refuses the MIME type file"
grep -qx "50:$mime_type:\*.atc" "$mime_copy/globs2" || fail "the MIME database does not map *.atc to $mime_type"

for tool in mixer-update atc-tool mixer-emulator; do
    [ -x "$root/usr/bin/$tool" ] || fail "$tool is not in the package"
done

# Every program is stripped: no symbol table, no debugging information.
for program in "$root"/usr/bin/*; do
    sections=$(readelf -S -W "$program")
    ! grep -qE '\.(symtab|debug_info) ' <<<"$sections" || fail "$(basename "$program") is not stripped"
done

# Every library a program links or opens while running (the window opens
# X11 and its extensions itself; their names are in the program) belongs
# to a package the .deb depends on.
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/[ (].*//')
libraries=$(library_packages "$root"/usr/bin/*)
while read -r library package; do
    grep -qx -- "$package" <<<"$depends" || fail "the package does not depend on $package (for $library)"
done <<<"$libraries"
[ -f "$root/usr/share/doc/zrv417klv-update/copyright" ] || fail "no licence in the package"

# The firewalls' descriptions of the mixer's connection, read by the tools
# that read them: ufw (in a mount namespace of its own, where the package's
# profile folder stands in for the machine's) and firewalld's own service
# reader from its Python module, which checks names, ports and protocols as
# the daemon does when it loads the file; no firewall is started for either.
ufw_profile=$root/etc/ufw/applications.d/zrv417klv-update
[ -f "$ufw_profile" ] || fail "no ufw application profile"
if command -v ufw >/dev/null; then
    info=$(unshare -m sh -c 'mount --bind "$1" /etc/ufw/applications.d && ufw app info ZRV417KLV_UPDATE' sh \
        "$(dirname "$ufw_profile")" 2>&1) || fail "ufw refuses the profile: $info"
    grep -qx '  54000/tcp' <<<"$info" || fail "ufw reads no TCP port 54000 from the profile: $info"
else
    echo "note: ufw is not installed; its profile was not read by it" >&2
fi
firewalld_service=$root/usr/lib/firewalld/services/zrv417klv-update.xml
[ -f "$firewalld_service" ] || fail "no firewalld service"
xmllint --noout "$firewalld_service" || fail "the firewalld service is not well-formed XML"
if /usr/bin/python3 -c 'import firewall.core.io.service' 2>/dev/null; then
    read_service='import sys
from firewall.core.io.service import service_reader
try:
    service = service_reader(sys.argv[1], sys.argv[2])
except Exception as error:
    sys.exit(str(error))
print(service.name, service.ports, service.protocols, service.source_ports)'
    info=$(/usr/bin/python3 -c "$read_service" "$(basename "$firewalld_service")" "$(dirname "$firewalld_service")" 2>&1) \
        || fail "firewalld refuses the service: $info"
    [ "$info" = "zrv417klv-update [('54000', 'tcp')] [] []" ] || fail "firewalld reads other ports from the service: $info"
else
    echo "note: firewalld's Python module is not installed; the service was only checked as XML" >&2
    [ "$(xmllint --xpath 'count(/service/port)' "$firewalld_service")" = 1 ] \
        && [ "$(xmllint --xpath 'string(/service/port/@protocol)' "$firewalld_service")" = tcp ] \
        && [ "$(xmllint --xpath 'string(/service/port/@port)' "$firewalld_service")" = 54000 ] \
        || fail "the firewalld service does not open TCP port 54000 alone"
fi

ZRV_INSTALLED_ROOT=$root "$here/../e2e/e2e.sh" "$build/bin" installed_program >"$scratch/e2e.log" 2>&1 \
    || { cat "$scratch/e2e.log" >&2; fail "the installed program did not update the mixer"; }

echo "PASS: $(basename "$deb") installs the program, the tools, the desktop entry, the MIME type and the icon;"
echo "      its programs are stripped and it depends on the packages of the $(echo "$libraries" | wc -l) libraries they load;"
echo "      the installed program updates a mixer from an archive it is given, its usr/bin read-only"
