#!/usr/bin/env bash
# Runs a Windows program of this build under Wine:
#   run-in-wine.sh PROGRAM.exe [ARGUMENTS...]
# Our programs and their tests announce themselves by UDP broadcast on every
# interface, and Wine's sockets live in the wineserver; so this refuses to
# run anywhere but inside a network namespace of a test (never the machine's
# own network) and needs the prefix of that namespace in WINEPREFIX, whose
# wineserver the test started inside the same namespace.
set -euo pipefail

# A named namespace is one that `ip netns add` made; the machine's own has no
# name.
if [ -z "$(ip netns identify $$ 2>/dev/null)" ]; then
    echo "run-in-wine.sh: refusing to start Wine in the machine's own network namespace;" \
         "run it inside a test's namespace (scripts/test-windows.sh does)" >&2
    exit 77
fi
if [ -z "${WINEPREFIX:-}" ]; then
    echo "run-in-wine.sh: WINEPREFIX must name the namespace's own Wine prefix" >&2
    exit 77
fi

export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec wine "$@"
