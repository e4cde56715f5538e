#!/usr/bin/env bash
# End-to-end runs of the whole program, driven like a user would with xdotool.
#
#   e2e.sh BIN_DIR CASE     run one case (see the list at the bottom)
#
# Every case runs inside two network namespaces of its own (scripts/netns.sh:
# the program on the pc side, the mixer emulator on the mixer side) under a
# private Xvfb started inside the pc namespace, so nothing is ever sent on
# this machine's real interfaces (the display does not reset when its last
# client leaves, so the atoms of send-close-request stay). The program runs
# as a copy under another
# name in a temporary folder, with an archive named to match, and with a
# temporary folder of its own (TMPDIR), which must be empty after every run.
#
# The program is started with ZRV417KLV_UPDATE_TEST_TRACE=1: it then writes
# each phase it shows and each message box to stderr, which is how this
# script knows where the run stands and which language it speaks.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "-- $*" >&2; }

#==============================================================================
# Outer part: namespaces, folder, clean-up.

outer()
{
    local bin=$1 case=$2
    [ "$(id -u)" -eq 0 ] || fail "needs root for the network namespaces"
    for tool in xvfb-run xdotool ip; do
        command -v $tool >/dev/null || fail "missing $tool"
    done

    ns="zrve2e$$"
    work=$(mktemp -d /tmp/zrv-e2e.XXXXXX)

    cleanup()
    {
        # Only what this run started: the pids it recorded.
        for pidfile in "$work"/*.pid; do
            [ -e "$pidfile" ] || continue
            kill "$(cat "$pidfile")" 2>/dev/null || true
        done
        "$root/scripts/netns.sh" down "$ns" || true
        rm -rf "$work"
    }
    trap cleanup EXIT

    "$root/scripts/netns.sh" up "$ns"
    # Set up out here: the inner part runs in a mount namespace of its own.
    [ "$case" = routed_host_refused ] && "$root/scripts/netns.sh" routed "$ns"

    # The framework's single-instance lock lives in /var/tmp: a private one
    # keeps this run apart from any other copy of the program on the machine.
    mkdir "$work/var-tmp"
    local status=0
    ip netns exec "$ns-pc" unshare -m sh -c 'mount --bind "$1" /var/tmp && shift && exec "$@"' sh "$work/var-tmp" \
        xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -noreset" \
        "$here/e2e.sh" --inner "$bin" "$case" "$work" "$ns" || status=$?

    if [ -s "$work/app.err" ]; then
        note "program's stderr:"
        sed 's/^/   /' "$work/app.err" >&2
    fi

    # Nothing may outlive the case: no program, no emulator, no namespace.
    sleep 0.2
    for pidfile in "$work"/*.pid; do
        [ -e "$pidfile" ] || continue
        if kill -0 "$(cat "$pidfile")" 2>/dev/null; then
            note "left running: $(basename "$pidfile" .pid)"
            status=1
        fi
    done
    "$root/scripts/netns.sh" down "$ns"
    if ip netns list | grep -q "^$ns-"; then
        note "namespace left behind"
        status=1
    fi

    [ $status -eq 0 ] && echo "PASS: $case"
    return $status
}

#==============================================================================
# Inner part: runs inside the pc namespace, with DISPLAY set by xvfb-run.

bin= work= ns= app= exe=UpdaterUnderTest
# Where the program is copied and started from, and its command line.
program_dir= program_args=()

pc_exec() { "$@"; }
mixer_exec() { ip netns exec "$ns-mixer" "$@"; }

make_image() # SIZE
{
    "$bin/make-test-archive" --image "$work/firmware.img" "$1" >/dev/null
}

make_archive() # [make-test-archive options...]
{
    "$bin/make-test-archive" "$program_dir/$exe.atc" "$exe.upd" "$work/firmware.img" "$@" >/dev/null
}

# With address_space_kb set, the program runs with its address space
# limited to that many KiB (not in sanitizer builds, which cannot start so).
start_program() # [VAR=value...]
{
    # A read-only program folder got its copy before it was made read-only.
    [ -x "$program_dir/$exe" ] || cp "$bin/ZRV417KLV_UPDATE" "$program_dir/$exe"
    mkdir -p "$work/tmp"
    "$bin/send-close-request" --intern-atoms
    local address_space=${address_space_kb:-unlimited}
    [ -z "${E2E_NO_ADDRESS_SPACE_LIMIT:-}" ] || address_space=unlimited
    (cd "$work" && ulimit -v "$address_space" \
        && exec env ZRV417KLV_UPDATE_TEST_TRACE=1 TMPDIR="$work/tmp" XDG_STATE_HOME="$work/state" "$@" \
        "$program_dir/$exe" "${program_args[@]}" 2>"$work/app.err") &
    app=$!
    echo $app >"$work/program.pid"
}

# Waits until the program's trace has a line matching the pattern.
wait_trace() # PATTERN [SECONDS]
{
    local pattern=$1 limit=$(( ${2:-20} * 10 ))
    for (( i = 0; i < limit; i++ )); do
        grep -qE -- "$pattern" "$work/app.err" 2>/dev/null && return 0
        kill -0 "$app" 2>/dev/null || break
        sleep 0.1
    done
    grep -qE -- "$pattern" "$work/app.err" 2>/dev/null || fail "no trace line like: $pattern"
}

main_window()
{
    xdotool search --sync --onlyvisible --name '^ZRV Firmware Downloader$' | head -n 1
}

trace_lines()
{
    local count
    count=$(grep -c '^zrv-trace ' "$work/app.err" 2>/dev/null || true)
    echo "${count:-0}"
}

# Clicks a point of the panel, which fills the window from its top-left.
# Every click these cases make shows a new phase, a message box or the end
# of the run, each of which the program traces. A click that reaches the
# window before it takes input is lost: it is made again. A repeated click is
# harmless, as whatever the first one started disables the button or covers
# the window with a modal box.
click_panel() # X Y
{
    local window before
    for (( attempt = 0; attempt < 3; attempt++ )); do
        before=$(trace_lines)
        window=$(main_window)
        xdotool mousemove --window "$window" "$1" "$2" click 1
        for (( i = 0; i < 30; i++ )); do
            if [ "$(trace_lines)" -gt "$before" ] || ! kill -0 "$app" 2>/dev/null; then
                sleep 0.3
                return 0
            fi
            sleep 0.1
        done
        note "the click at $1,$2 changed nothing; clicking again"
    done
}

click_button1() { click_panel 280 197; }
click_button2() { click_panel 410 197; }

# The message box is a top-level window of the program's own besides the
# main window; it takes the focus, so Return closes it.
close_box() # EXPECTED_ENTRY
{
    wait_trace "^zrv-trace box=$1 " 20
    local box=""
    for (( i = 0; i < 100; i++ )); do
        box=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -vx "$(main_window)" | head -n 1 || true)
        [ -n "$box" ] && break
        sleep 0.1
    done
    [ -n "$box" ] || fail "no message box window"
    for (( i = 0; i < 100; i++ )); do
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$box" ] && break
        sleep 0.1
    done
    sleep 0.5
    if [ -n "${SCREENSHOT:-}" ]; then
        import -window root "$SCREENSHOT"
    fi
    # Without a window manager the box sees keys only with the pointer over
    # it, and only once it is fully up: press again while it stays.
    xdotool mousemove --window "$box" 20 20
    for (( attempt = 0; attempt < 5; attempt++ )); do
        sleep 0.2
        xdotool key Return
        for (( i = 0; i < 10; i++ )); do
            xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -qx "$box" || return 0
            sleep 0.1
        done
    done
    fail "the message box does not close"
}

expect_exit() # STATUS
{
    local status=0
    for (( i = 0; i < 200; i++ )); do
        kill -0 "$app" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$app" 2>/dev/null; then
        if [ -n "${E2E_TRACE:-}" ]; then
            xdotool search --onlyvisible --pid "$app" >&2 || true
            gdb -batch -p "$app" -ex "thread apply all bt" 2>&1 | grep -E "^#|^Thread" >&2 || true
        fi
        fail "program still running"
    fi
    wait "$app" || status=$?
    [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"
}

# Nothing of the run is left: no update file beside the program, nothing in
# its temporary folder.
expect_no_update_file()
{
    [ ! -e "$program_dir/$exe.upd" ] || fail "the update file is still there"
    [ -z "$(ls -A "$work/tmp" 2>/dev/null)" ] || fail "left in the temporary folder: $(ls -A "$work/tmp")"
}

# After the prepare phase: the update file lies in a folder of its own in
# the program's temporary folder, that only the user may open, and nowhere
# beside the program.
expect_update_file_in_private_folder()
{
    local found
    found=$(find "$work/tmp" -name "$exe.upd")
    [ "$(echo "$found" | grep -c .)" -eq 1 ] || fail "no single update file in the temporary folder: $found"
    [ "$(stat -c %a "$(dirname "$found")")" = 700 ] || fail "the update file's folder is open to others"
    [ ! -e "$program_dir/$exe.upd" ] || fail "an update file beside the program"
    cmp -s "$found" "$work/firmware.img" || fail "the update file is not the image"
}

expect_no_box()
{
    if grep -q "^zrv-trace box=" "$work/app.err"; then
        fail "unexpected message box: $(grep '^zrv-trace box=' "$work/app.err")"
    fi
}

start_emulator() # [emulator options...]
{
    mixer_exec "$bin/mixer-emulator" "$@" >"$work/emulator.out" 2>"$work/emulator.err" &
    echo $! >"$work/emulator.pid"
}

#==============================================================================
# Cases

# An archive under any name, in another folder, named on the command line
# as a file manager's "Open with" does.
archive_elsewhere() # [make-test-archive options...]
{
    local folder="$work/Downloads ü ダウンロード"
    mkdir -p "$folder"
    "$bin/make-test-archive" "$folder/new firmware é.atc" "$exe.upd" "$work/firmware.img" "$@" >/dev/null
    program_args=("$folder/new firmware é.atc")
}

# Starts the program and passes the language choice; the prepare phase must
# unlock the archive into a private folder.
prepare_into_private_folder()
{
    start_program
    wait_trace "^zrv-trace phase=0 "
    click_button1
    wait_trace "^zrv-trace phase=2 "
    expect_update_file_in_private_folder
}

# The whole update with the files where the run put them; the image must
# arrive byte-exact and nothing may be left.
update_with_private_update_file()
{
    start_emulator --output "$work/received.img"
    prepare_into_private_folder
    click_button1
    wait_trace "^zrv-trace phase=5 " 60
    click_button1
    expect_exit 0
    wait "$(cat "$work/emulator.pid")" || fail "the emulator failed: $(cat "$work/emulator.err")"
    cmp "$work/firmware.img" "$work/received.img" || fail "the mixer received other bytes"
    expect_no_box
    expect_no_update_file
}

case_archive_argument()
{
    program_dir="$work/program"
    mkdir -p "$program_dir"
    make_image 300000
    archive_elsewhere
    update_with_private_update_file
    [ -f "${program_args[0]}" ] || fail "the archive is gone"
    [ "$(ls -A "$program_dir")" = "$exe" ] || fail "the program's folder holds more than the program: $(ls -A "$program_dir")"
}

case_read_only_folder()
{
    program_dir="$work/read only ü"
    mkdir -p "$program_dir"
    cp "$bin/ZRV417KLV_UPDATE" "$program_dir/$exe"
    make_image 300000
    "$bin/make-test-archive" "$program_dir/$exe.atc" "$exe.upd" "$work/firmware.img" >/dev/null
    # This runs in a mount namespace of its own: the mount ends with it.
    mount --bind "$program_dir" "$program_dir"
    mount -o remount,bind,ro "$program_dir"
    ! touch "$program_dir/probe" 2>/dev/null || fail "the program's folder is not read-only"
    update_with_private_update_file
}

# The program as the .deb installs it, unpacked by tests/package/check-deb.sh
# into ZRV_INSTALLED_ROOT, with that root's usr/bin read-only. Started as
# from the menu, it has no archive and says how to open one; started as the
# desktop entry does for an archive, it updates the mixer.
case_installed_program()
{
    [ -n "${ZRV_INSTALLED_ROOT:-}" ] || fail "ZRV_INSTALLED_ROOT is not set"
    exe=ZRV417KLV_UPDATE
    program_dir=$ZRV_INSTALLED_ROOT/usr/bin
    [ -x "$program_dir/$exe" ] || fail "no installed program in $program_dir"
    mount --bind "$program_dir" "$program_dir"
    mount -o remount,bind,ro "$program_dir"
    ! touch "$program_dir/probe" 2>/dev/null || fail "usr/bin is not read-only"

    note "from the menu, without an archive"
    expect_prepare_to_fail_with_i4
    expect_i4_explained_as "No firmware archive was opened. Open the .atc file with this program"

    note "with an archive, as the desktop entry opens it"
    make_image 300000
    archive_elsewhere
    update_with_private_update_file
}

# The program of the portable archive, unpacked by
# tests/package/check-portable.sh into ZRV_PORTABLE_DIR, shipped as vendors
# do: its folder with the archive beside the program, started the usual way.
case_portable_program()
{
    [ -n "${ZRV_PORTABLE_DIR:-}" ] || fail "ZRV_PORTABLE_DIR is not set"
    exe=ZRV417KLV_UPDATE
    program_dir="$work/vendor folder"
    cp -a "$ZRV_PORTABLE_DIR" "$program_dir"
    case_full_run
}

# With an archive given, every other end of a run removes the private folder
# too: a cancel, a closed window and an error box.
case_archive_argument_every_end()
{
    make_image 20000

    note "cancel while connecting"
    archive_elsewhere
    prepare_into_private_folder
    cancel_while_connecting

    note "window closed before START"
    prepare_into_private_folder
    close_window
    expect_exit 0
    expect_no_update_file
    expect_no_box

    note "an archive of the wrong password: the I4 box"
    archive_elsewhere --password notthepassword
    expect_prepare_to_fail_with_i4
    expect_i4_explained_as "The firmware archive could not be unlocked"
}

case_full_run()
{
    make_image 300000
    make_archive
    start_emulator --output "$work/received.img"
    start_program
    wait_trace "^zrv-trace phase=0 "
    click_button1
    wait_trace "^zrv-trace phase=2 "
    [ -f "$program_dir/$exe.upd" ] || fail "no update file after the prepare phase"
    click_button1
    wait_trace "^zrv-trace phase=5 " 60
    expect_no_update_file
    click_button1
    expect_exit 0
    wait "$(cat "$work/emulator.pid")" || fail "the emulator failed: $(cat "$work/emulator.err")"
    cmp "$work/firmware.img" "$work/received.img" || fail "the mixer received other bytes"
    expect_no_box
}

case_cancel_while_connecting()
{
    make_image 20000
    make_archive
    start_program
    wait_trace "^zrv-trace phase=0 "
    click_button1
    wait_trace "^zrv-trace phase=2 "
    cancel_while_connecting
    grep -q "message=Connecting cancel\.$" "$work/app.err" || fail "no \"Connecting cancel.\""
}

# From the confirm phase: START, then Cancel while the program waits for the
# mixer; the run ends with "Connecting cancel." and nothing left.
cancel_while_connecting()
{
    click_button1
    wait_trace "^zrv-trace phase=3 "
    click_button2
    close_box 12
    expect_exit 0
    expect_no_update_file
}

case_connection_dropped()
{
    make_image 3000000
    make_archive
    start_emulator --drop-after 100000
    start_program
    wait_trace "^zrv-trace phase=0 "
    click_button1
    wait_trace "^zrv-trace phase=2 "
    click_button1
    close_box 34
    expect_exit 0
    expect_no_update_file
}

# Cancel while the firmware goes to a mixer that stopped reading: the send
# blocks once the buffers are full, and Cancel must still end the transfer at
# once with "Sending cancel." and nothing left.
case_cancel_stalled_mixer()
{
    make_image 16000000
    make_archive
    start_emulator --read-delay-ms 60000 --timeout 120
    start_program
    wait_trace "^zrv-trace phase=0 "
    click_button1
    wait_trace "^zrv-trace phase=2 "
    click_button1
    wait_trace "^zrv-trace phase=4 " 60
    # At the 1 ms pace the buffers hold far less than these seconds' worth.
    sleep 6
    local before=$SECONDS
    click_button2
    wait_trace "^zrv-trace box=13 message=Sending cancel\.$" 20
    (( SECONDS - before <= 3 )) || fail "Cancel took $(( SECONDS - before )) s to end the transfer"
    close_box 13
    expect_exit 0
    expect_no_update_file
    local emulator
    emulator=$(cat "$work/emulator.pid")
    kill "$emulator" 2>/dev/null || true
    wait "$emulator" 2>/dev/null || true
}

case_wrong_password()
{
    make_image 20000
    make_archive --password notthepassword
    expect_prepare_to_fail_with_i4
    grep -q "message=Cannot find the UpdateFile_I4$" "$work/app.err" || fail "no I4 line"
    expect_i4_explained_as "The firmware archive could not be unlocked"
}

case_missing_archive()
{
    expect_prepare_to_fail_with_i4
    expect_i4_explained_as "No firmware archive was opened. Open the .atc file with this program"
}

# An archive beside the program, and another one named on the command line
# that cannot be used: the run never falls back to the one beside the
# program. The I4 box names what was given, and nothing is unlocked.
case_named_archive_never_replaced()
{
    make_image 20000
    make_archive
    mkdir -p "$work/Downloads"
    local entry name argument words
    # name | argument | the I4 box's sentences begin with
    local cases=(
        "missing|$work/Downloads/Firmware-2 é.atc|The archive that was opened, $work/Downloads/Firmware-2 é.atc, is not there or is not a file."
        "a folder|$work/Downloads|The archive that was opened, $work/Downloads, is not there or is not a file."
    )
    for entry in "${cases[@]}"; do
        IFS='|' read -r name argument words <<<"$entry"
        note "named archive: $name"
        rm -f "$work/app.err"
        program_args=("$argument")
        expect_prepare_to_fail_with_i4
        expect_i4_explained_as "$words"
        ! grep -q "^zrv-trace phase=2 " "$work/app.err" || fail "$name: the run went on to the confirm screen"
        [ -f "$program_dir/$exe.atc" ] || fail "$name: the archive beside the program is gone"
    done
}

# A signal from outside (kill, a closing terminal, Ctrl-C) ends the run the
# way the close button does, in every phase: no box, the update file and the
# private folder go, the program ends with 0.
case_signals_end_the_run()
{
    make_image 300000
    local signal phase
    for signal in TERM HUP INT; do
        for phase in language confirm-beside confirm-private connect i4-box; do
            note "SIG$signal at $phase"
            rm -f "$work/app.err"
            program_args=()
            case $phase in
                confirm-private|connect) archive_elsewhere ;;
                i4-box) rm -f "$program_dir/$exe.atc" ;;
                *) make_archive ;;
            esac
            start_program
            wait_trace "^zrv-trace phase=0 "
            case $phase in
                confirm-beside)
                    click_button1
                    wait_trace "^zrv-trace phase=2 "
                    [ -f "$program_dir/$exe.upd" ] || fail "no update file beside the program"
                    ;;
                confirm-private)
                    click_button1
                    wait_trace "^zrv-trace phase=2 "
                    expect_update_file_in_private_folder
                    ;;
                connect)
                    click_button1
                    wait_trace "^zrv-trace phase=2 "
                    click_button1
                    wait_trace "^zrv-trace phase=3 "
                    ;;
                i4-box)
                    click_button1
                    wait_trace "^zrv-trace box=17 "
                    ;;
            esac
            kill -s "$signal" "$app"
            expect_exit 0
            expect_no_update_file
            case $phase in
                i4-box) [ "$(grep -c '^zrv-trace box=' "$work/app.err")" -eq 1 ] || fail "another box came" ;;
                *) expect_no_box ;;
            esac
        done
    done
}

# The identity that the program records for a process (its id and start
# time in clock ticks), read from /proc.
process_identity() # PID
{
    echo "$1 $(sed 's/.*) //' "/proc/$1/stat" | awk '{ print $20 }')"
}

# What a killed run leaves goes at the next start; the private folder of a
# run that still goes on stays, and so does a folder without a record.
case_leftovers_of_killed_runs()
{
    make_image 300000
    # A run started on its own unlocks beside the program, with its record.
    make_archive
    start_program
    wait_trace "^zrv-trace phase=0 "
    click_button1
    wait_trace "^zrv-trace phase=2 "
    [ -f "$program_dir/$exe.upd" ] && [ -f "$program_dir/$exe.upd.owner" ] \
        || fail "no update file with its record beside the program"
    kill -KILL "$app"
    wait "$app" 2>/dev/null || true
    rm "$program_dir/$exe.atc"

    # Killed in turn: a run with its archive elsewhere, whose private folder
    # stays behind. Its start (with an archive given) has already removed
    # the file the first killed run left beside the program.
    archive_elsewhere
    prepare_into_private_folder
    [ ! -e "$program_dir/$exe.upd" ] && [ ! -e "$program_dir/$exe.upd.owner" ] \
        || fail "the update file a killed run left beside the program is still there"
    local killed
    killed=$(dirname "$(find "$work/tmp" -name "$exe.upd")")
    kill -KILL "$app"
    wait "$app" 2>/dev/null || true
    [ -f "$killed/$exe.upd" ] || fail "the killed run left nothing to clean up"

    # A folder of a run that goes on (a process of ours that still runs) and
    # one without a record.
    sleep 300 &
    echo $! >"$work/sleeper.pid"
    mkdir -m 700 "$work/tmp/$exe-running" "$work/tmp/$exe-norecord"
    process_identity "$(cat "$work/sleeper.pid")" >"$work/tmp/$exe-running/owner"
    echo firmware >"$work/tmp/$exe-running/$exe.upd"
    echo firmware >"$work/tmp/$exe-norecord/$exe.upd"
    # Beside the program, an update file that no run of ours recorded.
    echo "not ours" >"$program_dir/$exe.upd"

    rm -f "$work/app.err"
    start_program
    wait_trace "^zrv-trace phase=0 "
    [ ! -e "$killed" ] || fail "the killed run's private folder is still there"
    [ "$(cat "$program_dir/$exe.upd")" = "not ours" ] || fail "a file beside the program without a record was touched"
    rm "$program_dir/$exe.upd"
    [ -f "$work/tmp/$exe-running/$exe.upd" ] || fail "the folder of a run that goes on was touched"
    [ -f "$work/tmp/$exe-norecord/$exe.upd" ] || fail "a folder without a record was touched"
    close_window
    expect_exit 0
    kill "$(cat "$work/sleeper.pid")"
    wait "$(cat "$work/sleeper.pid")" 2>/dev/null || true
    rm -rf "$work/tmp/$exe-running" "$work/tmp/$exe-norecord"
    expect_no_update_file
}

# The plain sentences under the I4 box begin with the given words.
expect_i4_explained_as() # WORDS
{
    grep -qF "zrv-trace explanation=I4 text=$1" "$work/app.err" || fail "I4 is not explained with: $1"
}

# An entry that claims 4294967295 bytes over about 3 MB of data, unlocked in
# an address space of 2.5 GB: no allocation may follow the claim.
case_size_beyond_data()
{
    make_image 10000000
    make_archive --size 4294967295
    address_space_kb=2500000 expect_prepare_to_fail_with_i4
}

# OK in the language choice; the prepare phase ends with the I4 box, and
# the run ends with the update file gone.
expect_prepare_to_fail_with_i4()
{
    start_program
    wait_trace "^zrv-trace phase=0 "
    click_button1
    close_box 17
    expect_exit 0
    expect_no_update_file
}

case_port_taken()
{
    make_image 20000
    make_archive
    # Something else already listens on the mixer port, on the pc side.
    python3 -c 'import socket,time
s=socket.socket(); s.bind(("0.0.0.0",54000)); s.listen(1); time.sleep(120)' &
    echo $! >"$work/blocker.pid"
    sleep 0.3
    start_program
    wait_trace "^zrv-trace phase=0 "
    click_button1
    wait_trace "^zrv-trace phase=2 "
    click_button1
    close_box 23
    expect_exit 0
    expect_no_update_file
    kill "$(cat "$work/blocker.pid")"
    wait "$(cat "$work/blocker.pid")" 2>/dev/null || true
}

case_close_in_language_choice()
{
    make_image 20000
    make_archive
    start_program
    wait_trace "^zrv-trace phase=0 "
    # A leftover update file from an earlier run goes too.
    cp "$work/firmware.img" "$work/$exe.upd"
    close_window
    expect_exit 0
    expect_no_update_file
    expect_no_box
}

# The window manager's close button: a WM_DELETE_WINDOW request.
close_window()
{
    local window
    window=$(main_window)
    "$bin/send-close-request" "$window"
}

case_japanese()
{
    mkdir -p "$work/locale"
    localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" >/dev/null 2>&1 || true
    [ -d "$work/locale/ja_JP.UTF-8" ] || fail "cannot generate a Japanese locale"
    start_program LOCPATH="$work/locale" LANG=ja_JP.UTF-8 LC_ALL= LC_MESSAGES=
    wait_trace "^zrv-trace phase=0 "
    grep -q "^zrv-trace phase=0 title=ZRV Firmware Downloader message=ご使用になる言語を選択してください。 button1=OK button2=中断$" \
        "$work/app.err" || fail "the window did not open in Japanese"
    click_button1
    close_box 17
    grep -q "message=アップデートファイルがないか、壊れています_I4$" "$work/app.err" || fail "the box is not Japanese"
    expect_exit 0
}

case_second_instance()
{
    make_image 20000
    make_archive
    japanese_locale
    local language
    for language in en ja; do
        start_with_locale $language
        wait_trace "^zrv-trace phase=0 "
        # The note stands left of the language list on the first screen, and
        # under the message on the others.
        [ $language = ja ] && press_key_to Return "^zrv-trace phase=2 " 60
        if [ $language = ja ]; then second_starts ja 2; else second_starts en 0; fi
        app=$(cat "$work/program.pid")
        close_window
        expect_exit 0
    done
}

# Starts the program again while its window is open: once as from the menu,
# once with the archive the window reads, once with another archive as from
# a file manager. Each second start ends at once with 0, and the running
# window comes to the front; only the other archive is noted, by name.
second_starts() # LANGUAGE PHASE
{
    local first=$app window argument shots=${SCREENSHOT_DIR:-$work}
    window=$(main_window)
    mkdir -p "$work/elsewhere"
    panel_shot "$work/before.png"
    for argument in "" "$work/$exe.atc" "$work/elsewhere/Firmware-2.atc"; do
        note "second start${argument:+ with $argument}"
        # Take the focus away, so that only the hand-over can give it back.
        xdotool windowfocus --sync "$(xwininfo -root | awk '/Window id:/ { print $4 }')"
        [ "$(xdotool getwindowfocus)" != "$window" ] || fail "cannot move the focus away"
        (cd "$work" && exec env TMPDIR="$work/tmp" "./$exe" ${argument:+"$argument"} 2>"$work/second.err") &
        local second=$!
        echo $second >"$work/second.pid"
        local status=0
        wait $second || status=$?
        [ $status -eq 0 ] || fail "the second start ended with $status"
        [ "$(xdotool search --onlyvisible --name '^ZRV Firmware Downloader$' | wc -l)" -eq 1 ] || fail "a second window"
        for (( i = 0; i < 50; i++ )); do
            [ "$(xdotool getwindowfocus)" = "$window" ] && break
            sleep 0.1
        done
        [ "$(xdotool getwindowfocus)" = "$window" ] || fail "the running window did not come to the front"
        [ -z "$(ls -A "$work/tmp")" ] || fail "the second start left files: $(ls -A "$work/tmp")"
        if [ -n "$argument" ]; then
            grep -qF "window is already open; $argument was handed to it and not opened" "$work/second.err" \
                || fail "the second start does not say where its archive went: $(cat "$work/second.err")"
        fi
        sleep 0.5
        if [ "$argument" = "$work/$exe.atc" ] || [ -z "$argument" ]; then
            ! grep -q "^zrv-trace not-opened=" "$work/app.err" || fail "a note for the window's own archive"
        fi
    done
    app=$first
    if [ "$1" = ja ]; then
        wait_trace "^zrv-trace not-opened=別のアーカイブ（Firmware-2\.atc）を受け取りましたが、開いていません。"
    else
        wait_trace "^zrv-trace not-opened=Another archive was given and not opened: Firmware-2\.atc\. "
    fi
    sleep 0.5
    local shot="$shots/$1-$2-not-opened.png"
    panel_shot "$shot"
    [ "$(compare -metric AE "$work/before.png" "$shot" /dev/null 2>&1 || true)" != 0 ] \
        || fail "the note does not show in the window"
    # Another language on the first screen writes the note in it.
    if [ "$1" = en ]; then
        press_key_to Down "^zrv-trace phase=0 .* button2=中断$"
        wait_trace "^zrv-trace not-opened=別のアーカイブ" 5
    fi
}

# A key for the main window. There is no window manager to make the window
# active: give it the input focus as one would, and keep the pointer over it.
press_key() # KEY
{
    local window
    window=$(main_window)
    xdotool mousemove --window "$window" 240 100
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] || xdotool windowfocus --sync "$window"
    xdotool key "$1"
}

# Presses a key that must move the run on: the program traces every phase it
# shows; a key that reaches the window before it takes input is pressed again.
press_key_to() # KEY PATTERN [SECONDS]
{
    local limit=$(( ${3:-20} * 10 ))
    for (( attempt = 0; attempt < 3; attempt++ )); do
        press_key "$1"
        for (( i = 0; i < limit / 3; i++ )); do
            grep -qE -- "$2" "$work/app.err" 2>/dev/null && return 0
            kill -0 "$app" 2>/dev/null || break
            sleep 0.1
        done
        note "the key $1 changed nothing; pressing again"
    done
    wait_trace "$2" 1
}

# The window's content as it is on the screen: the panel from its top-left.
panel_shot() # FILE
{
    import -window "$(main_window)" "$1"
}

# A Japanese locale of the run's own, for LOCPATH.
japanese_locale()
{
    mkdir -p "$work/locale"
    localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" >/dev/null 2>&1 || true
    [ -d "$work/locale/ja_JP.UTF-8" ] || fail "cannot generate a Japanese locale"
}

# A start in the language, with both languages offered (japanese_locale first).
start_with_locale() # en|ja
{
    rm -f "$work/app.err"
    if [ "$1" = ja ]; then
        start_program LOCPATH="$work/locale" LANG=ja_JP.UTF-8 LC_ALL= LC_MESSAGES=
    else
        start_program LOCPATH="$work/locale" LANG=en_US.UTF-8 LC_ALL= LC_MESSAGES=
    fi
}

# A whole update with the keyboard alone: Return, Return, Return. Tab moves
# the focus and makes its mark appear; Escape does nothing where the second
# button is disabled.
case_keyboard_full_run()
{
    make_image 300000
    make_archive
    start_emulator --output "$work/received.img"
    # Japanese is offered where the system has a Japanese locale.
    japanese_locale
    start_with_locale en
    wait_trace "^zrv-trace phase=0 .* button2=Cancel$"
    # The window carries the mark as its icon: 48 x 48 pixels. The property
    # reaches the X server with the program's next flush, which a loaded
    # machine may delay past the first trace line.
    local tries
    for (( tries = 0; tries < 50; tries++ )); do
        xprop -id "$(main_window)" _NET_WM_ICON 2>/dev/null | grep -q "Icon (48 x 48)" && break
        sleep 0.1
    done
    (( tries < 50 )) || fail "the window has no icon"
    # Down and Up walk the language list (English first, Japanese second);
    # each choice shows the first screen again in that language. Down then
    # Return goes on in Japanese.
    local key
    for key in Down:中断 Up:Cancel Down:中断; do
        press_key_to "${key%%:*}" "^zrv-trace phase=0 .* button2=${key#*:}\$"
        sleep 0.3
    done
    press_key_to Return "^zrv-trace phase=2 " 60
    grep '^zrv-trace phase=2 ' "$work/app.err" | tail -n 1 | grep -q " button2=終了$" \
        || fail "the confirm screen is not in the language chosen with the keys"
    # The focus mark moves to EXIT and back; Return presses START wherever
    # the focus is.
    sleep 0.3
    panel_shot "$work/on-start.png"
    press_key Tab
    sleep 0.3
    panel_shot "$work/on-exit.png"
    press_key Tab
    sleep 0.3
    panel_shot "$work/on-start-again.png"
    [ "$(compare -metric AE "$work/on-start.png" "$work/on-exit.png" /dev/null 2>&1 || true)" != 0 ] \
        || fail "the focus mark did not move with Tab"
    [ "$(compare -metric AE "$work/on-start.png" "$work/on-start-again.png" /dev/null 2>&1 || true)" = 0 ] \
        || fail "the focus mark did not come back with Tab"
    press_key_to Return "^zrv-trace phase=3 "
    wait_trace "^zrv-trace progress=100 " 60
    wait_trace "^zrv-trace phase=5 " 60
    press_key Escape
    sleep 0.5
    kill -0 "$app" 2>/dev/null || fail "Escape ended the run where Cancel is disabled"
    press_key Return
    expect_exit 0
    wait "$(cat "$work/emulator.pid")" || fail "the emulator failed: $(cat "$work/emulator.err")"
    cmp "$work/firmware.img" "$work/received.img" || fail "the mixer received other bytes"
    expect_no_box
    grep -q "^zrv-trace progress=[0-9]* amount=.* mixer=接続先のミキサー: 10\.77\.0\.2$" "$work/app.err" \
        || fail "the progress does not name the mixer"
}

# No mixer yet: the help shows the waiting time and the program's address,
# then the hint (no firewall text, as no firewall here can be read); once the
# mixer connects, the progress replaces them.
case_waiting_hint()
{
    make_image 2000000
    make_archive
    start_program ZRV417KLV_UPDATE_TEST_HINT_AFTER=2
    wait_trace "^zrv-trace phase=0 "
    click_button1
    wait_trace "^zrv-trace phase=2 " 60
    click_button1
    wait_trace "^zrv-trace phase=3 "
    panel_shot "$work/waiting.png"
    wait_trace "^zrv-trace hint=No mixer yet\? " 10
    sleep 0.5
    panel_shot "$work/hint.png"
    # The hint fills the lines under the help (panel rows 100 to 125).
    [ "$(compare -metric AE "$work/waiting.png" "$work/hint.png" /dev/null 2>&1 || true)" != 0 ] \
        || fail "the hint is not on the screen"
    # This system's firewall cannot be read: the answer is unknown, and the
    # wait shows no firewall text.
    grep -qx "zrv-trace firewall-read=none" "$work/app.err" || fail "the firewall was not asked, or did not answer none"
    ! grep -q "^zrv-trace firewall=" "$work/app.err" || fail "a firewall text for an unknown answer"
    start_emulator --read-delay-ms 2 --timeout 60
    wait_trace "^zrv-trace phase=4 " 30
    wait_trace "^zrv-trace progress=(2[5-9]|[3-9][0-9]) " 60
    panel_shot "$work/progress.png"
    # The progress bar's filled part is the dark navy of the bar (panel row 67).
    convert "$work/progress.png" -crop 60x1+90+67 +repage txt:- | grep -qi "#000040" \
        || fail "no filled progress bar"
    wait_trace "^zrv-trace phase=5 " 120
    click_button1
    expect_exit 0
    wait "$(cat "$work/emulator.pid")" || true
}

# Choosing the other language in the list redraws the list's own text in
# that language's typeface: the same pixels as a start in that language.
case_language_switch()
{
    japanese_locale
    local start
    for start in ja en; do
        start_with_locale $start
        wait_trace "^zrv-trace phase=0 "
        steady_language_box "$work/start-$start.png"
        if [ $start = en ]; then
            choose_language Down "button2=中断$"
            expect_language_box_like "$work/start-ja.png" ja
            choose_language Up "button2=Cancel$"
            expect_language_box_like "$work/start-en.png" en
        fi
        close_window
        expect_exit 0
    done
}

# The text of the list's box on the panel (the box is x 280 to 470, y 140 to
# 164; its arrow button, whose tips may be shaded a little differently from
# one paint to the next, is left out), cut out of a picture of the window.
language_box_shot() # FILE
{
    panel_shot "$work/panel.png"
    convert "$work/panel.png" -crop 165x24+280+140 +repage "$1"
}

same_picture() # FILE FILE
{
    [ "$(compare -metric AE "$1" "$2" /dev/null 2>&1 || true)" = 0 ]
}

# The box once two pictures a moment apart agree: a busy machine may still be
# painting the window when its first trace line appears.
steady_language_box() # FILE
{
    language_box_shot "$1"
    for (( i = 0; i < 20; i++ )); do
        sleep 0.3
        language_box_shot "$work/again.png"
        same_picture "$1" "$work/again.png" && return 0
        mv "$work/again.png" "$1"
    done
    fail "the language list never stopped changing"
}

# After a switch the box must come to look exactly as after a start in that
# language; a slow repaint gets a few seconds, a wrong typeface never matches.
expect_language_box_like() # START_FILE LANGUAGE
{
    for (( i = 0; i < 20; i++ )); do
        language_box_shot "$work/switched.png"
        same_picture "$1" "$work/switched.png" && return 0
        sleep 0.3
    done
    fail "after switching to $2 the list's text differs from a start in $2"
}

# Opens the language list and picks the entry above or below the current one
# (English is first, Japanese second); the phase is shown again in the new
# language, and its last trace line must match the pattern.
choose_language() # Up|Down TRACE_PATTERN
{
    local before
    before=$(trace_lines)
    xdotool mousemove --window "$(main_window)" 375 152 click 1
    sleep 0.5
    xdotool key "$1" Return
    for (( i = 0; i < 30; i++ )); do
        [ "$(trace_lines)" -gt "$before" ] && break
        sleep 0.1
    done
    grep '^zrv-trace ' "$work/app.err" | tail -n 1 | grep -qE -- "$2" || fail "the language did not change"
    # The pointer leaves the list, so that it is drawn without hover.
    xdotool mousemove --window "$(main_window)" 100 180
    sleep 0.5
}

# Gives the pc side a switched-off adapter (10.213.8.1/24, its link down, its
# address kept) listed before the one that leads to the mixer. With "only",
# the pc side keeps nothing but the switched-off adapter.
switch_off_first_adapter() { "$root/scripts/netns.sh" switch-off "$ns" "$@"; } # [only]

# A peer on the mixer's side that connects to TCP 54000 and leaves at once,
# as a port scan does.
connect_and_leave()
{
    mixer_exec bash -c 'exec 3<>/dev/tcp/10.77.0.1/54000 && exec 3>&-'
}

# Language choice, prepare, START: the program waits for the mixer.
start_waiting() # [VAR=value...]
{
    start_program "$@"
    wait_trace "^zrv-trace phase=0 "
    click_button1
    wait_trace "^zrv-trace phase=2 " 60
    click_button1
    wait_trace "^zrv-trace phase=3 "
}

# From the waiting phase to the end: the mixer gets the image byte-exact,
# no box, nothing left.
expect_updated_byte_exact()
{
    wait_trace "^zrv-trace phase=5 " 120
    click_button1
    expect_exit 0
    wait "$(cat "$work/emulator.pid")" || fail "the emulator failed: $(cat "$work/emulator.err")"
    cmp "$work/firmware.img" "$work/received.img" || fail "the mixer received other bytes"
    expect_no_box
    expect_no_update_file
}

# A switched-off adapter listed first: the waiting help names it, and the
# mixer behind the second adapter is updated.
case_switched_off_adapter()
{
    switch_off_first_adapter
    make_image 300000
    make_archive
    start_waiting
    wait_trace "^zrv-trace note=Not announcing on 10\.213\.8\.1: " 10
    start_emulator --output "$work/received.img"
    expect_updated_byte_exact
}

# The only adapter is switched on, but its cable is pulled: in either
# language the waiting help names it as unplugged, and the wait goes on;
# once the cable is in, the note goes and the mixer is updated byte-exact in
# the same wait. A picture of the note goes to SCREENSHOT_DIR, if set.
case_unplugged_then_plugged()
{
    mkdir -p "$work/locale"
    localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" >/dev/null 2>&1 || true
    [ -d "$work/locale/ja_JP.UTF-8" ] || fail "cannot generate a Japanese locale"
    make_image 300000
    local language note
    for language in en ja; do
        make_archive
        rm -f "$work/app.err" "$work/received.img"
        "$root/scripts/netns.sh" unplug "$ns"
        if [ $language = ja ]; then
            note='10\.77\.0\.1 で通知できません（ケーブルが外れています）'
            start_waiting LOCPATH="$work/locale" LANG=ja_JP.UTF-8 LC_ALL= LC_MESSAGES=
        else
            note='Not announcing on 10\.77\.0\.1: the cable is unplugged'
            start_waiting LANG=en_US.UTF-8 LC_ALL= LC_MESSAGES=
        fi
        wait_trace "^zrv-trace note=$note\$" 10
        sleep 0.5
        ! grep -qE "^zrv-trace phase=[45] |^zrv-trace box=" "$work/app.err" || fail "$language: the wait did not go on"
        if [ -n "${SCREENSHOT_DIR:-}" ]; then
            mkdir -p "$SCREENSHOT_DIR"
            import -window root -crop 520x260+252+254 "$SCREENSHOT_DIR/$language-3-unplugged.png"
        fi
        # The mixer comes after the note has gone, so that the help is still
        # there to drop it.
        "$root/scripts/netns.sh" plug "$ns"
        wait_trace "^zrv-trace note-gone=$note\$" 10
        start_emulator --output "$work/received.img"
        expect_updated_byte_exact
    done
}

# Nothing but a switched-off adapter: a message box within 5 s of START,
# and nothing left.
case_only_switched_off()
{
    switch_off_first_adapter only
    make_image 20000
    make_archive
    start_program
    wait_trace "^zrv-trace phase=0 "
    click_button1
    wait_trace "^zrv-trace phase=2 " 60
    click_button1
    local started=$SECONDS
    wait_trace "^zrv-trace box=" 10
    (( SECONDS - started <= 5 )) || fail "the box came $(( SECONDS - started )) s after START"
    local box
    box=$(grep -oE '^zrv-trace box=[0-9]+' "$work/app.err" | head -n 1 | cut -d= -f2)
    case $box in
        22|24|26) ;; # I9, C2, C4
        *) fail "unexpected box $box" ;;
    esac
    close_box "$box"
    expect_exit 0
    expect_no_update_file
}

# A connection that leaves at once during the wait is no mixer: the window
# keeps waiting, says so, and updates the mixer that comes next.
case_scan_then_mixer()
{
    make_image 300000
    make_archive
    start_waiting
    connect_and_leave
    wait_trace "^zrv-trace note=10\.77\.0\.2 connected and left at once" 10
    sleep 1
    grep -q "^zrv-trace phase=3 " "$work/app.err" && ! grep -q "^zrv-trace phase=4 " "$work/app.err" \
        || fail "the window left the waiting phase"
    expect_no_box
    start_emulator --output "$work/received.img"
    expect_updated_byte_exact
}

# A host routed to the pc through the mixer's side, which never heard an
# announcement, connects during the wait: it gets not a byte, the waiting
# help names it, the window keeps waiting, and the mixer that comes next is
# updated byte-exact.
case_routed_host_refused()
{
    make_image 300000
    make_archive
    start_waiting
    ip netns exec "$ns-far" timeout 20 bash -c 'exec 3<>/dev/tcp/10.77.0.1/54000 && cat <&3' >"$work/far.bytes" \
        || fail "the routed host could not connect, or its connection was never closed"
    [ ! -s "$work/far.bytes" ] || fail "the routed host got $(stat -c %s "$work/far.bytes") bytes"
    wait_trace "^zrv-trace note=10\.60\.0\.2 is not on a network this PC announces on; refused" 10
    grep -q "^zrv-trace phase=4 " "$work/app.err" && fail "the window left the waiting phase"
    expect_no_box
    start_emulator --output "$work/received.img"
    expect_updated_byte_exact
}

# The window records the transfer in the user's update history, with the
# mixer's hardware address (the one its namespace gave it), the adapter, the
# archive and the image.
case_history_records_mac()
{
    local mac=02:5a:52:00:02:02
    mixer_exec ip link set dev veth0 down
    mixer_exec ip link set dev veth0 address "$mac"
    mixer_exec ip link set dev veth0 up
    make_image 200000
    make_archive
    start_waiting
    start_emulator --output "$work/received.img"
    expect_updated_byte_exact

    local history=$work/state/zrv417klv-update/history.jsonl
    [ -f "$history" ] || fail "no update history"
    [ "$(stat -c %a "$history")" = 600 ] || fail "the history is readable by others"
    [ "$(jq -s length "$history")" = 1 ] || fail "not one record: $(cat "$history")"
    local expected
    expected=$(jq -n -c --arg mac "$mac" --arg image "$(sha256sum "$work/firmware.img" | cut -d' ' -f1)" \
        --arg archive "$(sha256sum "$program_dir/$exe.atc" | cut -d' ' -f1)" --arg entry "$exe.upd" \
        '{mixer: "10.77.0.2", mixer_mac: $mac, adapter: "10.77.0.1", image_sha256: $image, image_size: 200000,
          archive_sha256: $archive, entry: $entry, bytes_sent: 200000, code: "ok"}')
    jq -c '{mixer, mixer_mac, adapter, image_sha256, image_size, archive_sha256, entry, bytes_sent, code}' "$history" \
        | grep -qxF "$expected" || fail "the record: $(cat "$history"), wanted $expected"
}

# A mixer that stops reading: the progress says so within 20 s and a hint
# appears; both go once it reads again, and the update completes.
case_stalled_mixer_hint()
{
    make_image 8000000
    make_archive
    start_emulator --output "$work/received.img" --stall-after 200000 --stall-ms 30000 --timeout 120
    start_program
    wait_trace "^zrv-trace phase=0 "
    click_button1
    wait_trace "^zrv-trace phase=2 " 60
    click_button1
    wait_trace "^zrv-trace phase=4 " 30
    local started=$SECONDS
    wait_trace "^zrv-trace stall=shown " 25
    (( SECONDS - started <= 21 )) || fail "the stall showed $(( SECONDS - started )) s after the transfer began"
    grep -q "^zrv-trace stall=shown line=.*the mixer has stopped taking data" "$work/app.err" \
        || fail "the progress line does not say that the mixer stopped"
    grep -q "^zrv-trace stall=shown .*hint=The mixer has stopped taking data\." "$work/app.err" \
        || fail "no stall hint"
    wait_trace "^zrv-trace stall=gone" 30
    expect_updated_byte_exact
}

# Not a test: every phase in both languages, the waiting hint, the progress
# mid-transfer, the focus mark and an error box in each language, saved as PNG
# to $SCREENSHOT_DIR (tests/e2e/screenshots.sh sets it).
shoot() # NAME
{
    sleep 0.4
    import -window root -crop 520x260+252+254 "$SCREENSHOT_DIR/$1.png"
}

start_in_language() # en|ja
{
    rm -f "$work/app.err"
    if [ "$1" = ja ]; then
        start_program LOCPATH="$work/locale" LANG=ja_JP.UTF-8 LC_ALL= LC_MESSAGES= ZRV417KLV_UPDATE_TEST_HINT_AFTER=3
    else
        start_program LANG=en_US.UTF-8 LC_ALL= LC_MESSAGES= ZRV417KLV_UPDATE_TEST_HINT_AFTER=3
    fi
}

case_screenshots()
{
    [ -n "${SCREENSHOT_DIR:-}" ] || fail "SCREENSHOT_DIR is not set"
    mkdir -p "$work/locale"
    localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" >/dev/null 2>&1 || true
    # Unlocking a small archive is over before a picture can be taken: the
    # busy phase is shot with a large one, then the run is left with EXIT.
    make_image 150000000
    make_archive
    local language
    for language in en ja; do
        start_in_language $language
        wait_trace "^zrv-trace phase=0 "
        click_panel 280 197
        sleep 0.3
        import -window root -crop 520x260+252+254 "$SCREENSHOT_DIR/$language-1-prepare.png"
        wait_trace "^zrv-trace phase=2 " 60
        click_button2
        expect_exit 0
    done
    make_image 2000000
    for language in en ja; do
        make_archive
        start_in_language $language
        wait_trace "^zrv-trace phase=0 "
        shoot $language-0-language
        click_panel 280 197
        wait_trace "^zrv-trace phase=2 " 60
        shoot $language-2-confirm
        if [ $language = en ]; then
            # The focus mark after keyboard use, on EXIT; Tab takes it back.
            press_key Tab
            shoot $language-2-confirm-keyboard
            press_key Tab
        fi
        click_button1
        wait_trace "^zrv-trace phase=3 "
        shoot $language-3-connect
        wait_trace "^zrv-trace hint=" 10
        shoot $language-3-hint
        start_emulator --read-delay-ms 5 --timeout 120
        wait_trace "^zrv-trace phase=4 " 60
        wait_trace "^zrv-trace progress=(2[5-9]|[3-9][0-9]) " 60
        shoot $language-4-send
        wait_trace "^zrv-trace phase=5 " 120
        shoot $language-5-finished
        click_button1
        expect_exit 0
        wait "$(cat "$work/emulator.pid")" || true
    done
    rm -f "$work/$exe.atc" "$work/app.err"
    start_program LANG=en_US.UTF-8
    wait_trace "^zrv-trace phase=0 "
    click_button1
    SCREENSHOT="$SCREENSHOT_DIR/en-error-box.png" close_box 17
    expect_exit 0
    convert "$SCREENSHOT_DIR/en-error-box.png" -trim +repage "$SCREENSHOT_DIR/en-error-box.png"
    rm -f "$work/app.err"
    start_program LOCPATH="$work/locale" LANG=ja_JP.UTF-8 LC_ALL= LC_MESSAGES=
    wait_trace "^zrv-trace phase=0 "
    click_button1
    SCREENSHOT="$SCREENSHOT_DIR/ja-error-box.png" close_box 17
    expect_exit 0
    convert "$SCREENSHOT_DIR/ja-error-box.png" -trim +repage "$SCREENSHOT_DIR/ja-error-box.png"
}

# Not a test: the notes of the wait (an adapter that cannot announce, a peer
# that left at once) and a stalled mixer, in both languages.
case_screenshots_session()
{
    [ -n "${SCREENSHOT_DIR:-}" ] || fail "SCREENSHOT_DIR is not set"
    mkdir -p "$work/locale"
    localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" >/dev/null 2>&1 || true
    switch_off_first_adapter
    make_image 8000000
    local language
    for language in en ja; do
        make_archive
        start_in_language $language
        wait_trace "^zrv-trace phase=0 "
        click_panel 280 197
        wait_trace "^zrv-trace phase=2 " 60
        click_button1
        wait_trace "^zrv-trace phase=3 "
        connect_and_leave
        wait_trace "^zrv-trace note=10\.77\.0\.2 " 10
        shoot $language-3-notes
        start_emulator --stall-after 200000 --stall-ms 20000 --timeout 120
        wait_trace "^zrv-trace stall=shown " 40
        shoot $language-4-stall
        wait_trace "^zrv-trace phase=5 " 120
        click_button1
        expect_exit 0
        wait "$(cat "$work/emulator.pid")" || true
    done
}

# Not a test: the firewall's certain block as the window shows it at once
# when the wait begins, in both languages. The verdict is fed in, as no
# firewall here can be read.
case_screenshots_firewall()
{
    [ -n "${SCREENSHOT_DIR:-}" ] || fail "SCREENSHOT_DIR is not set"
    mkdir -p "$work/locale"
    localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" >/dev/null 2>&1 || true
    make_image 2000000
    local language
    for language in en ja; do
        make_archive
        if [ $language = ja ]; then
            start_program LOCPATH="$work/locale" LANG=ja_JP.UTF-8 LC_ALL= LC_MESSAGES= \
                ZRV417KLV_UPDATE_TEST_FIREWALL="rule-for-program:public:ZRV417KLV_UPDATE"
        else
            start_program LANG=en_US.UTF-8 LC_ALL= LC_MESSAGES= \
                ZRV417KLV_UPDATE_TEST_FIREWALL="rule-for-program:public:ZRV417KLV_UPDATE"
        fi
        wait_trace "^zrv-trace phase=0 "
        click_panel 280 197
        wait_trace "^zrv-trace phase=2 " 60
        click_button1
        wait_trace "^zrv-trace phase=3 "
        shoot $language-3-firewall
        click_button2
        close_box 12
        expect_exit 0
    done
}

# Not a test: the Japanese screens on another machine's fonts, which
# tests/fonts/hide-fonts.sh makes around this script; FONT_MACHINE names it
# in the pictures' names. A Japanese start, the list opened after a switch
# from English, and an error box.
case_screenshots_fonts()
{
    [ -n "${SCREENSHOT_DIR:-}" ] && [ -n "${FONT_MACHINE:-}" ] || fail "SCREENSHOT_DIR or FONT_MACHINE is not set"
    mkdir -p "$work/locale"
    localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" >/dev/null 2>&1 || true
    make_image 20000
    make_archive
    start_in_language ja
    wait_trace "^zrv-trace phase=0 "
    shoot "ja-0-language-$FONT_MACHINE"
    close_window
    expect_exit 0

    rm -f "$work/app.err"
    start_program LOCPATH="$work/locale" LANG=en_US.UTF-8 LC_ALL= LC_MESSAGES=
    wait_trace "^zrv-trace phase=0 "
    choose_language Down "button2=中断$"
    xdotool mousemove --window "$(main_window)" 375 152 click 1
    sleep 0.5
    shoot "ja-0-list-$FONT_MACHINE"
    xdotool key Escape
    sleep 0.3
    close_window
    expect_exit 0

    rm -f "$work/$exe.atc" "$work/app.err"
    start_in_language ja
    wait_trace "^zrv-trace phase=0 "
    click_button1
    SCREENSHOT="$SCREENSHOT_DIR/ja-error-box-$FONT_MACHINE.png" close_box 17
    expect_exit 0
    convert "$SCREENSHOT_DIR/ja-error-box-$FONT_MACHINE.png" -trim +repage "$SCREENSHOT_DIR/ja-error-box-$FONT_MACHINE.png"
}

#==============================================================================

if [ "${1:-}" = "--inner" ]; then
    bin=$2 work=$4 ns=$5 program_dir=$4
    [ -n "${E2E_TRACE:-}" ] && set -x
    "case_$3"
    exit 0
fi

[ $# -eq 2 ] || { echo "usage: $0 BIN_DIR CASE" >&2; exit 2; }
declare -F "case_$2" >/dev/null || fail "no such case: $2"
outer "$(cd "$1" && pwd)" "$2"
