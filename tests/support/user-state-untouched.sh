#!/usr/bin/env bash
# user-state-untouched.sh HOME: fails, naming them, when the programs left
# anything in the user state folder under HOME (where they keep the update
# history when no XDG_STATE_HOME points elsewhere).
set -euo pipefail
state=$1/.local/state
left=$(find "$state" -mindepth 1 2>/dev/null || true)
if [ -n "$left" ]; then
    echo "FAIL: a test wrote into the user's state folder:" >&2
    echo "$left" >&2
    exit 1
fi
echo "PASS: nothing in $state"
