#!/usr/bin/env bash
# Saves a picture of every phase in both languages and of one error box to
# docs/screenshots/, from the same automation as the end-to-end tests.
#
#   tests/e2e/screenshots.sh [BIN_DIR]      (default: build/bin)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mkdir -p "$root/docs/screenshots"
SCREENSHOT_DIR="$root/docs/screenshots" "$here/e2e.sh" "${1:-$root/build/bin}" screenshots
SCREENSHOT_DIR="$root/docs/screenshots" exec "$here/e2e.sh" "${1:-$root/build/bin}" screenshots_session
