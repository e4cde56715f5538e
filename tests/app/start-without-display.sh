#!/usr/bin/env bash
# A start of the window program where no window can be shown, one case at a
# time from the table at the bottom: it must end with its exit code and one
# line on stderr, never with a signal, and --help must need no display.
#
#   start-without-display.sh PROGRAM CASE
#
# Each case runs in a network namespace and a mount namespace of its own: the
# program never reaches a network, and an X socket folder of the run's own
# (empty) makes sure no display of this machine answers.
set -euo pipefail

self=$(readlink -f "$0")

fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "${1:-}" = "--inner" ]; then
    hide_x11=$2
    shift 2
    mkdir -p /tmp/.X11-unix
    mount -t tmpfs none /tmp/.X11-unix
    if [ "$hide_x11" = yes ]; then
        # The library is loaded by name at run time; an empty file in its
        # place is a library that cannot be loaded.
        library=$(ldconfig -p | awk '$1 == "libX11.so.6" { print $NF; exit }')
        [ -n "$library" ] || fail "libX11.so.6 is not installed here, nothing to hide"
        mount --bind /dev/null "$(readlink -f "$library")"
    fi
    exec "$@"
fi

[ $# -eq 2 ] || { echo "usage: $0 PROGRAM CASE" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || fail "needs root for the namespaces"
program=$(readlink -f "$1") case=$2
name=$(basename "$program")

# case | DISPLAY (unset: -) | X11 library hidden | arguments | exit | stderr (ERE, whole) | stdout (ERE, first line)
cases=(
    "no_display|-|no|archive.atc|1|$name: cannot show its window: no display \(DISPLAY is not set\); start it from a graphical desktop|"
    "no_display_no_archive|-|no||1|$name: cannot show its window: no display \(DISPLAY is not set\); start it from a graphical desktop|"
    "display_nowhere|:4711|no|archive.atc|1|$name: cannot show its window: the display \":4711\" \(DISPLAY\) cannot be opened|"
    "x11_missing|:4711|yes|archive.atc|1|$name: cannot show its window: the X11 library libX11.so.6 cannot be loaded \(on Debian: apt install libx11-6 libxext6\)|"
    "help_without_display|-|no|--help|0||Usage: $name \[ARCHIVE.atc\]"
    "short_help_x11_missing|-|yes|-h|0||Usage: $name \[ARCHIVE.atc\]"
)

row=
for candidate in "${cases[@]}"; do
    [ "${candidate%%|*}" = "$case" ] && row=$candidate
done
[ -n "$row" ] || fail "no such case: $case"
IFS='|' read -r _ display hide_x11 arguments want_status want_stderr want_stdout <<<"$row"

work=$(mktemp -d /tmp/zrv-nodisplay.XXXXXX)
trap 'rm -rf "$work"' EXIT

environment=(env -u DISPLAY)
[ "$display" = - ] || environment=(env DISPLAY="$display")

status=0
(cd "$work" && exec unshare -n -m "$self" --inner "$hide_x11" \
    "${environment[@]}" TMPDIR="$work" XDG_STATE_HOME="$work/state" \
    "$program" ${arguments:+"$arguments"}) >"$work/out" 2>"$work/err" || status=$?

echo "exit $status; stderr:"; sed 's/^/   /' "$work/err"
echo "stdout:"; sed 's/^/   /' "$work/out"

(( status < 128 )) || fail "ended by signal $(( status - 128 ))"
[ "$status" -eq "$want_status" ] || fail "exit status $status, expected $want_status"
if [ -n "$want_stderr" ]; then
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "not one line on stderr"
    grep -qxE -- "$want_stderr" "$work/err" || fail "stderr is not: $want_stderr"
    [ ! -s "$work/out" ] || fail "something on stdout"
else
    [ ! -s "$work/err" ] || fail "something on stderr"
    head -n 1 "$work/out" | grep -qxE -- "$want_stdout" || fail "stdout does not start with: $want_stdout"
    grep -q "^  1  no window could be shown" "$work/out" || fail "the usage does not name the exit code of no display"
fi
[ -z "$(ls -A "$work" | grep -v '^out$\|^err$')" ] || fail "left in its folder: $(ls -A "$work")"
echo "PASS: $case"
