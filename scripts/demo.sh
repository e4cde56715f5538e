#!/usr/bin/env bash
# A real firmware update against the bundled mixer emulator.
#
#   ./scripts/demo.sh              on your display: you click OK, START, OK
#   ./scripts/demo.sh --headless   under a virtual display, clicked by xdotool
#
# Exits 0 only when the emulator received the image and its SHA-256 matched.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

headless=0
case "${1:-}" in
    --headless) headless=1 ;;
    --inner-headless) ;;
    "") ;;
    -h | --help)
        sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "usage: $0 [--headless]" >&2
        exit 2
        ;;
esac

bin=$root/build/bin
program_name=ZRV417KLV_UPDATE
image_size=$((4 * 1024 * 1024))

#==============================================================================
# Driving the program under Xvfb (runs inside the pc namespace, DISPLAY set).

trace_has() { grep -qE -- "$1" "$work/program.err" 2>/dev/null; }

wait_trace() # PATTERN SECONDS
{
    local limit=$(($2 * 10))
    for ((i = 0; i < limit; i++)); do
        trace_has "$1" && return 0
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    trace_has "$1" || { echo "demo: the program never reached: $1" >&2; return 1; }
}

trace_lines()
{
    local count
    count=$(grep -c '^zrv-trace ' "$work/program.err" 2>/dev/null || true)
    echo "${count:-0}"
}

# Every click here shows a new phase or ends the run, which the program
# traces; a click that reaches the window before it takes input is lost and
# made again (a repeat is harmless: the next phase disables the button).
click_button1()
{
    local window before
    for ((attempt = 0; attempt < 3; attempt++)); do
        before=$(trace_lines)
        window=$(xdotool search --sync --onlyvisible --name '^ZRV Firmware Downloader$' | head -n 1)
        xdotool mousemove --window "$window" 280 197 click 1
        for ((i = 0; i < 30; i++)); do
            [ "$(trace_lines)" -gt "$before" ] && return 0
            kill -0 "$program_pid" 2>/dev/null || return 0
            sleep 0.1
        done
    done
}

drive_headless()
{
    work=$2
    (cd "$work" && exec env ZRV417KLV_UPDATE_TEST_TRACE=1 "./$program_name" 2>"$work/program.err") &
    program_pid=$!
    echo "$program_pid" >"$work/program.pid"

    wait_trace '^zrv-trace phase=0 ' 30 && echo "   language choice: OK"
    click_button1
    wait_trace '^zrv-trace phase=2 ' 60 && echo "   archive unlocked, confirm: START"
    click_button1
    wait_trace '^zrv-trace phase=5 ' 120 && echo "   firmware sent: OK"
    click_button1
    wait "$program_pid"
}

if [ "${1:-}" = --inner-headless ]; then
    drive_headless "$@"
    exit $?
fi

#==============================================================================
# Preparation: packages, build, root.

./scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" | grep -v '^\[' || true
for tool in ZRV417KLV_UPDATE mixer-emulator make-test-archive; do
    [ -x "$bin/$tool" ] || { echo "demo: $bin/$tool was not built" >&2; exit 1; }
done

cat <<'EOF'

This demo runs a real update. It makes a firmware image and its encrypted
archive beside a copy of the program in a temporary folder, then creates two
private network namespaces joined by a virtual cable: the program runs in one
("the PC"), the mixer emulator in the other ("the mixer"). The program
broadcasts on every network interface it sees, so it must never run where it
can see this machine's real network; creating namespaces needs root. All of
it is removed again at the end.

EOF

if [ "$(id -u)" -ne 0 ]; then
    # The display's credentials go along, so the window can open.
    export XAUTHORITY=${XAUTHORITY:-$HOME/.Xauthority}
    exec sudo --preserve-env=DISPLAY,XAUTHORITY,LANG,LC_ALL,LC_MESSAGES "$0" "$@"
fi

if [ $headless -eq 0 ] && [ -z "${DISPLAY:-}" ]; then
    echo "demo: no display here; running it under a virtual display instead (--headless)."
    headless=1
fi

#==============================================================================
# The demo.

ns="zrvdemo$$"
work=$(mktemp -d /tmp/zrv-demo.XXXXXX)
chmod 755 "$work"

cleanup()
{
    for pidfile in "$work"/*.pid; do
        [ -e "$pidfile" ] || continue
        kill "$(cat "$pidfile")" 2>/dev/null || true
    done
    "$root/scripts/netns.sh" down "$ns" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

cp "$bin/$program_name" "$work/$program_name"
# The demo's transfer goes into a history of its own, not the user's.
export XDG_STATE_HOME=$work/state
"$bin/make-test-archive" --image "$work/firmware.img" "$image_size" >/dev/null
"$bin/make-test-archive" "$work/$program_name.atc" "$program_name.upd" "$work/firmware.img" >/dev/null
sha=$(sha256sum "$work/firmware.img" | cut -d' ' -f1)
echo "1. Firmware image of $image_size bytes, SHA-256 $sha,"
echo "   locked into $work/$program_name.atc beside the program."

"$root/scripts/netns.sh" up "$ns"
echo "2. Namespaces $ns-pc (10.77.0.1) and $ns-mixer (10.77.0.2) are up."

ip netns exec "$ns-mixer" "$bin/mixer-emulator" --output "$work/received.img" --expect-sha256 "$sha" \
    --timeout 600 >"$work/verdict.json" 2>"$work/emulator.err" &
emulator_pid=$!
echo "$emulator_pid" >"$work/emulator.pid"
echo "3. The mixer emulator listens for the program's announcement."

status=0
if [ $headless -eq 1 ]; then
    echo "4. The program runs under a virtual display and is clicked through:"
    ip netns exec "$ns-pc" xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
        "$0" --inner-headless "$work" || status=$?
else
    echo "4. The program opens on your display. Choose a language and press OK,"
    echo "   then START; when it says the firmware was sent, press OK."
    (cd "$work" && exec ip netns exec "$ns-pc" "./$program_name") &
    echo $! >"$work/program.pid"
    wait "$(cat "$work/program.pid")" || status=$?
fi
rm -f "$work/program.pid"

# The emulator has its verdict as soon as the image is in; give it a moment
# more in case the program was closed early, then stop waiting.
for ((i = 0; i < 50; i++)); do
    kill -0 "$emulator_pid" 2>/dev/null || break
    sleep 0.1
done
kill "$emulator_pid" 2>/dev/null || true
emulator_status=0
wait "$emulator_pid" 2>/dev/null || emulator_status=$?
rm -f "$work/emulator.pid"

echo
echo "The emulator's verdict:"
cat "$work/verdict.json" 2>/dev/null || true
[ -e "$work/$program_name.upd" ] && echo "demo: the update file was left behind" >&2 && status=1

if [ $status -eq 0 ] && [ $emulator_status -eq 0 ] && grep -q '"verdict": *"ok"' "$work/verdict.json"; then
    echo "Demo passed: the mixer received the image and its SHA-256 matches."
    exit 0
fi
echo "Demo failed (program status $status, emulator status $emulator_status)." >&2
sed 's/^/   /' "$work/emulator.err" >&2 2>/dev/null || true
exit 1
