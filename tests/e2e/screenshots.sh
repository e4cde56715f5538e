#!/usr/bin/env bash
# Saves a picture of every phase in both languages and of one error box to
# docs/screenshots/, from the same automation as the end-to-end tests; then
# the Japanese screens on a desktop whose only Japanese fonts are the Noto CJK
# collections and on a machine without Japanese fonts (tests/fonts/hide-fonts.sh),
# and, where the Windows program is built, the Japanese choice under Wine in
# an English locale without Japanese fonts.
#
#   tests/e2e/screenshots.sh [BIN_DIR]      (default: build/bin)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mkdir -p "$root/docs/screenshots"
SCREENSHOT_DIR="$root/docs/screenshots" "$here/e2e.sh" "${1:-$root/build/bin}" screenshots
SCREENSHOT_DIR="$root/docs/screenshots" "$here/e2e.sh" "${1:-$root/build/bin}" screenshots_session
SCREENSHOT_DIR="$root/docs/screenshots" "$here/e2e.sh" "${1:-$root/build/bin}" screenshots_firewall
SCREENSHOT_DIR="$root/docs/screenshots" "$here/e2e.sh" "${1:-$root/build/bin}" second_instance
for machine in noto-only no-japanese; do
    "$root/tests/fonts/hide-fonts.sh" "$machine" env SCREENSHOT_DIR="$root/docs/screenshots" FONT_MACHINE="$machine" \
        "$here/e2e.sh" "${1:-$root/build/bin}" screenshots_fonts
done
if [ -f "$root/build-windows/bin/ZRV417KLV_UPDATE.exe" ]; then
    SCREENSHOT_DIR="$root/docs/screenshots" "$root/tests/windows/end-to-end.sh" --japanese-without-fonts
fi
