#!/usr/bin/env bash
# The Windows program from start to end under Wine, against the Linux mixer
# emulator: the program and its wineserver in the pc namespace, the emulator
# in the mixer namespace of scripts/netns.sh, an Xvfb display inside the pc
# namespace, clicks by xdotool. The phases and message boxes are read from
# the program's test trace (ZRV417KLV_UPDATE_TEST_TRACE=1).
#
# Runs: archives unlocked by atc-tool.exe, a full update (image received
# byte-exact, update file deleted, process ended with 0), the same with the
# keyboard alone and the waiting hint, a cancel while waiting for the mixer,
# a missing archive (I4), a start in Japanese and a language switch with the
# arrow keys; an archive given on the command line from another folder, and
# a program with its archive in a read-only folder (both unlock into a
# private folder of %TEMP%, and nothing is left after the run); last, a
# switched-off adapter listed before the mixer's, and one alone.
# Prints the transfer's pacing efficiency. Called by scripts/test-windows.sh after the build.
# With --japanese-without-fonts it runs only the choice of Japanese in an
# English locale on a machine without Japanese fonts; with --installer only
# the installer's runs (tests/windows/installer-cases.sh).
#
#   tests/windows/end-to-end.sh                      every run
#   tests/windows/end-to-end.sh --run second_start   only that run
#   tests/windows/end-to-end.sh --screenshots [DIR]  only the pictures of the
#       waiting notes, the stall text, the firewall's block and the I4 box
#       (default: docs/screenshots)
#   tests/windows/end-to-end.sh --installer [DIR]    the installer's runs; with
#       DIR, also the picture of the installed program (wine-installed.png)
#   tests/windows/end-to-end.sh --only RUN...        only the named runs
#       (run_full_update, run_end_of_session, ...), in the order given
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
exe=$root/build-windows/bin/ZRV417KLV_UPDATE.exe
host=$root/build-windows-tests
work=$root/build-windows/end-to-end
tag=zrvwe$$
log_tag=end-to-end
failed=()
# shellcheck source=tests/windows/wine-namespace.sh
source "$root/tests/windows/wine-namespace.sh"

# Window geometry of the main panel (client-area coordinates of the buttons'
# centres) and how long a step may take under Wine.
# shellcheck disable=SC2034 # read through click_button's name reference
button1=(280 197)
# shellcheck disable=SC2034
button2=(410 197)
wine_caption=19
step_timeout=60

# --- tools of the host --------------------------------------------------------

build_host_tools()
{
    log "building the Linux mixer emulator and archive writer"
    cmake --preset tools >/dev/null
    cmake --build --preset tools -j "$(nproc)" >"$host/tools.log" 2>&1 \
        || { cat "$host/tools.log"; return 1; }
}

# --- display ----------------------------------------------------------------

# start_display NAMESPACE : an Xvfb inside the namespace; sets $DISPLAY_NAME.
start_display()
{
    local namespace=$1 fifo
    fifo=$(mktemp -u) && mkfifo "$fifo"
    # Started straight from here (ip netns exec replaces itself with Xvfb), so
    # that the PID we keep is the server's own.
    ip netns exec "$namespace" Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    started_pids+=($!)
    local number
    read -r -t 20 number <"$fifo" || { rm -f "$fifo"; log "Xvfb did not start"; return 1; }
    rm -f "$fifo"
    DISPLAY_NAME=:$number
}

x() { in_namespace "$pc" env DISPLAY="$DISPLAY_NAME" "$@"; }

# main_window : the X window of the program's main window.
main_window()
{
    x xdotool search --sync --onlyvisible --name '^ZRV Firmware Downloader$' 2>/dev/null | head -1
}

# click_button BUTTON_ARRAY_NAME : clicks a button of the main panel. In the
# virtual desktop the X window holds Wine's frame too: side borders of equal
# width around the 480-pixel panel, and the caption above.
click_button()
{
    local -n position=$1
    local window width border
    window=$(main_window)
    width=$(x xwininfo -id "$window" | sed -n 's/^ *Width: //p')
    border=$(((width - 480) / 2))
    x xdotool mousemove --window "$window" $((border + position[0])) $((border + wine_caption + position[1])) click 1
}

# --- one run ----------------------------------------------------------------

# trace_has FILE PATTERN : the program's trace has a line matching PATTERN.
# A Windows program's standard error ends its lines with CR LF.
trace_has()
{
    [ "$(tr -d '\r' <"$1" 2>/dev/null | grep -c -E "$2")" -gt 0 ]
}

# wait_for_trace FILE PATTERN : waits until the program's trace has a line
# matching PATTERN; fails after step_timeout seconds.
wait_for_trace()
{
    local file=$1 pattern=$2 waited=0
    until trace_has "$file" "$pattern"; do
        sleep 0.2
        waited=$((waited + 1))
        if [ $waited -gt $((step_timeout * 5)) ]; then
            log "no trace line like '$pattern' after ${step_timeout}s; the trace was:"
            sed 's/^/    /' "$file"
            return 1
        fi
    done
}

# wait_for_exit PID : the exit code of a process we started, within the step
# time-out.
wait_for_exit()
{
    local pid=$1 waited=0
    while kill -0 "$pid" 2>/dev/null; do
        sleep 0.2
        waited=$((waited + 1))
        [ $waited -gt $((step_timeout * 5)) ] && { log "process $pid did not end"; return 124; }
    done
    local status=0
    wait "$pid" || status=$?
    return $status
}

# end_leftovers : a run that went wrong may leave the program or the emulator
# running; the next run would only hand over to that instance.
end_leftovers()
{
    local pid
    for pid in "${program_pid:-}" "${emulator_pid:-}"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    done
    program_pid='' emulator_pid=''
}

# dismiss_message_box : answers the message box that the program shows.
dismiss_message_box()
{
    sleep 1
    x xdotool key Return
}

# stage NAME [make-test-archive options...] : a folder with the program and,
# unless the options are "none", an archive holding a 1 MiB image (or one of
# $image_bytes bytes).
stage()
{
    local name=$1; shift
    local folder=$work/$name
    rm -rf "$folder" && mkdir -p "$folder"
    cp "$exe" "$folder/ZRV417KLV_UPDATE.exe"
    "$host/bin/make-test-archive" --image "$folder/image.bin" "${image_bytes:-1048576}" --seed 417 >/dev/null
    if [ "${1:-}" != none ]; then
        "$host/bin/make-test-archive" "$folder/ZRV417KLV_UPDATE.atc" ZRV417KLV_UPDATE.upd "$folder/image.bin" "$@" >/dev/null
    fi
    echo "$folder"
}

# start_program FOLDER [VAR=VALUE...] : starts the program under Wine in the pc
# namespace, from FOLDER; sets $program_pid and $trace. The program is
# $program_exe when set (else the one in FOLDER), its command line
# $program_arguments.
program_exe=
program_arguments=()
start_program()
{
    local folder=$1; shift
    trace=$folder/trace.log
    (cd "$folder" && exec ip netns exec "$pc" env WINEPREFIX="$prefix" DISPLAY="$DISPLAY_NAME" \
        ZRV417KLV_UPDATE_TEST_TRACE=1 "$@" "$runner" "${program_exe:-$folder/ZRV417KLV_UPDATE.exe}" \
        "${program_arguments[@]}" 2>"$trace" >/dev/null) &
    program_pid=$!
    started_pids+=("$program_pid")
}

start_emulator() # FOLDER OPTIONS... ; sets $emulator_pid and $summary
{
    local folder=$1; shift
    summary=$folder/emulator.json
    ip netns exec "$mixer" "$host/bin/mixer-emulator" --timeout 120 "$@" >"$summary" 2>"$folder/emulator.err" &
    emulator_pid=$!
    started_pids+=("$emulator_pid")
}

json_field() # FILE NAME
{
    sed -n "s/.*\"$2\": *\"\\{0,1\\}\\([^,\"}]*\\).*/\\1/p" "$1"
}

not() { ! "$@"; }

check() # DESCRIPTION COMMAND...
{
    local description=$1; shift
    if "$@"; then
        log "  ok: $description"
    else
        log "  FAILED: $description"
        case_failed=1
    fi
}

run_full_update()
{
    log "full update"
    local folder
    folder=$(stage update)
    local sha
    sha=$(sha256sum "$folder/image.bin" | cut -d' ' -f1)
    start_emulator "$folder" --output "$folder/received.bin" --expect-sha256 "$sha"
    start_program "$folder"
    case_failed=0

    wait_for_trace "$trace" '^zrv-trace phase=0 ' && click_button button1 \
        && wait_for_trace "$trace" '^zrv-trace phase=2 ' && click_button button1 \
        && wait_for_trace "$trace" '^zrv-trace phase=5 ' && click_button button1 || case_failed=1

    local status=0
    wait_for_exit "$program_pid" || status=$?
    wait_for_exit "$emulator_pid" || true
    check "the program ended with 0 (was $status)" [ "$status" -eq 0 ]
    check "the emulator's verdict is ok" grep -q '"verdict": *"ok"' "$summary"
    check "the image arrived byte-exact" cmp -s "$folder/image.bin" "$folder/received.bin"
    check "the update file is gone" [ ! -e "$folder/ZRV417KLV_UPDATE.upd" ]
    check "the announcement named the pc side's address" grep -q '"announced_address": *"10.77.0.1"' "$summary"
    check "no message box came up" not trace_has "$trace" '^zrv-trace box='

    local bytes duration
    bytes=$(json_field "$summary" bytes_received)
    duration=$(json_field "$summary" duration_ms)
    if [ -n "$bytes" ] && [ -n "$duration" ]; then
        log "  pacing: $bytes bytes in $duration ms; efficiency $(awk -v b="$bytes" -v d="$duration" \
            'BEGIN { chunks = int ((b + 1023) / 1024); printf "%.2f (%d chunks of 1 ms each)", chunks / d, chunks }')"
    fi
    end_leftovers
    [ $case_failed -eq 0 ] || { failed+=("full update"); sed 's/^/    /' "$trace" "$summary"; }
}

# Cancel while the firmware goes to a mixer that stopped reading: once the
# buffers are full the send blocks, and Cancel must still end the transfer at
# once.
run_cancel_stalled_mixer()
{
    log "cancel while sending to a mixer that stopped reading"
    local folder
    folder=$(image_bytes=16000000 stage stalled)
    start_emulator "$folder" --read-delay-ms 60000
    start_program "$folder"
    case_failed=0

    # At the 1 ms pace the buffers hold far less than six seconds' worth.
    local clicked=0 shown=0
    wait_for_trace "$trace" '^zrv-trace phase=0 ' && click_button button1 \
        && wait_for_trace "$trace" '^zrv-trace phase=2 ' && click_button button1 \
        && wait_for_trace "$trace" '^zrv-trace phase=4 ' && sleep 6 && clicked=$SECONDS && click_button button2 \
        && wait_for_trace "$trace" '^zrv-trace box=13 ' && shown=$SECONDS && dismiss_message_box || case_failed=1

    local status=0 took=999
    wait_for_exit "$program_pid" || status=$?
    [ "$shown" -gt 0 ] && took=$((shown - clicked))
    check "the program ended (status $status)" [ "$status" -ne 124 ]
    check "\"Sending cancel.\" was shown $took s after Cancel (at most 3)" [ "$took" -le 3 ]
    check "the box said \"Sending cancel.\"" trace_has "$trace" '^zrv-trace box=13 message=Sending cancel\.$'
    check "the update file is gone" [ ! -e "$folder/ZRV417KLV_UPDATE.upd" ]
    end_leftovers
    [ $case_failed -eq 0 ] || { failed+=("cancel while sending"); sed 's/^/    /' "$trace" "$summary"; }
}

run_cancel_while_waiting()
{
    log "cancel while waiting for the mixer"
    local folder
    folder=$(stage cancel)
    start_emulator "$folder" --no-connect --timeout 8
    start_program "$folder"
    case_failed=0

    wait_for_trace "$trace" '^zrv-trace phase=0 ' && click_button button1 \
        && wait_for_trace "$trace" '^zrv-trace phase=2 ' && click_button button1 \
        && wait_for_trace "$trace" '^zrv-trace phase=3 ' && sleep 1 && click_button button2 \
        && wait_for_trace "$trace" '^zrv-trace box=12 ' && dismiss_message_box || case_failed=1

    local status=0
    wait_for_exit "$program_pid" || status=$?
    wait_for_exit "$emulator_pid" || true
    check "the program ended (status $status)" [ "$status" -ne 124 ]
    check "\"Connecting cancel.\" was shown" trace_has "$trace" '^zrv-trace box=12 message=Connecting cancel\.$'
    check "the update file is gone" [ ! -e "$folder/ZRV417KLV_UPDATE.upd" ]
    check "announcements reached the mixer side" grep -q '"announced_address": *"10.77.0.1"' "$summary"
    end_leftovers
    [ $case_failed -eq 0 ] || { failed+=("cancel"); sed 's/^/    /' "$trace" "$summary"; }
}

run_missing_archive()
{
    log "missing archive (I4)"
    local folder
    folder=$(stage missing none)
    start_program "$folder"
    case_failed=0

    wait_for_trace "$trace" '^zrv-trace phase=0 ' && click_button button1 \
        && wait_for_trace "$trace" '^zrv-trace box=17 ' && dismiss_message_box || case_failed=1

    local status=0
    wait_for_exit "$program_pid" || status=$?
    check "the program ended (status $status)" [ "$status" -ne 124 ]
    check "\"Cannot find the UpdateFile_I4\" was shown" trace_has "$trace" '^zrv-trace box=17 message=Cannot find the UpdateFile_I4$'
    check "the box says how to open an archive" trace_has "$trace" '^zrv-trace explanation=I4 text=No firmware archive was opened. Open the .atc file with this program'
    check "no update file was left" [ ! -e "$folder/ZRV417KLV_UPDATE.upd" ]
    end_leftovers
    [ $case_failed -eq 0 ] || { failed+=("I4"); sed 's/^/    /' "$trace"; }
}

# press_key KEY : a key for the program's window, with the pointer over it
# and the input focus given to it as a window manager would.
press_key()
{
    local window
    window=$(main_window)
    x xdotool mousemove --window "$window" 240 100
    x xdotool windowfocus --sync "$window" 2>/dev/null || true
    x xdotool key "$1"
}

# has_colour FILE COLOUR [CROP] : the picture (or the cropped part) holds a
# pixel of that colour.
has_colour()
{
    local colours
    colours=$(convert "$1" ${3:+-crop "$3" +repage} -unique-colors txt:- 2>/dev/null) || return 1
    grep -qi "$2" <<<"$colours"
}

# has_text_lines_below FILE : the window's panel has black text in the hint's
# rows (panel y 80 to 130, under the waiting help's two lines).
has_text_lines_below()
{
    local width border
    width=$(identify -format %w "$1")
    border=$(((width - 480) / 2))
    has_colour "$1" "#000000" "380x50+$((border + 85))+$((border + wine_caption + 80))"
}

# A whole update with the keyboard alone (Return, Return, Return); the mixer
# comes only after the waiting hint, and the progress reaches its end. Wine's
# unknown firewall answer changes nothing in the window.
run_keyboard_update()
{
    log "full update with the keyboard alone"
    local folder
    folder=$(stage keyboard)
    start_program "$folder" ZRV417KLV_UPDATE_TEST_HINT_AFTER=2
    case_failed=0

    wait_for_trace "$trace" '^zrv-trace phase=0 ' && sleep 1 && press_key Return \
        && wait_for_trace "$trace" '^zrv-trace phase=2 ' && press_key Return \
        && wait_for_trace "$trace" '^zrv-trace hint=No mixer yet' || case_failed=1
    x import -window "$(main_window)" "$folder/hint.png" 2>/dev/null || true
    start_emulator "$folder" --output "$folder/received.bin" --read-delay-ms 5
    wait_for_trace "$trace" '^zrv-trace progress=(2[5-9]|[3-9][0-9]) ' \
        && x import -window "$(main_window)" "$folder/progress.png" || case_failed=1
    wait_for_trace "$trace" '^zrv-trace progress=100 ' \
        && wait_for_trace "$trace" '^zrv-trace phase=5 ' && press_key Return || case_failed=1

    local status=0
    wait_for_exit "$program_pid" || status=$?
    wait_for_exit "$emulator_pid" || true
    check "the program ended with 0 (was $status)" [ "$status" -eq 0 ]
    check "the image arrived byte-exact" cmp -s "$folder/image.bin" "$folder/received.bin"
    check "the progress bar was drawn mid-transfer" has_colour "$folder/progress.png" "#000040"
    check "the hint was drawn" has_text_lines_below "$folder/hint.png"
    # Wine's firewall interface answers nothing usable: the verdict is
    # unknown, and the wait looks as it does without any firewall.
    check "the firewall was asked, and its answer is unknown" trace_has "$trace" '^zrv-trace firewall-read=none$'
    check "the window named no firewall" not trace_has "$trace" '^zrv-trace firewall='
    check "the hint is the general one, in the firewall text's place" \
        trace_has "$trace" '^zrv-trace hint=No mixer yet\? .*firewall \(TCP 54000 in, UDP 56000 out\)'
    check "the progress named the mixer" trace_has "$trace" '^zrv-trace progress=100 amount=1\.0 MB of 1\.0 MB mixer=Mixer at 10\.77\.0\.2$'
    check "no message box came up" not trace_has "$trace" '^zrv-trace box='
    end_leftovers
    [ $case_failed -eq 0 ] || { failed+=("keyboard update"); sed 's/^/    /' "$trace"; }
}

# japanese_locales : the folder of a generated ja_JP.UTF-8 locale, for LOCPATH.
japanese_locales()
{
    local locales=$root/build-windows/locales
    if [ ! -d "$locales/ja_JP.UTF-8" ]; then
        mkdir -p "$locales"
        localedef -i ja_JP -f UTF-8 "$locales/ja_JP.UTF-8" >/dev/null 2>&1 || true
    fi
    echo "$locales"
}

# language_box_shot FILE : the language list's box as the window shows it.
language_box_shot()
{
    local window width border
    window=$(main_window)
    width=$(x xwininfo -id "$window" | sed -n 's/^ *Width: //p')
    border=$(((width - 480) / 2))
    x import -window "$window" -crop "190x24+$((border + 280))+$((border + wine_caption + 140))" +repage "$1"
}

same_pixels() { [ "$(compare -metric AE "$1" "$2" /dev/null 2>&1 || true)" = 0 ]; }

# The arrow keys switch the language both ways, and after a round trip the
# list's own text is drawn as at the start. Under Wine the typeface each
# language names is mapped by the locale (Japanese text shows only under a
# Japanese locale, and "Arial" looks different there), so the comparison with
# a start in the other language is made by the Linux end-to-end run only.
run_language_switch()
{
    log "language switch"
    local locales folder status=0
    locales=$(japanese_locales)
    folder=$(stage switch)
    start_program "$folder" LANG=ja_JP.UTF-8 LOCPATH="$locales"
    case_failed=0

    wait_for_trace "$trace" '^zrv-trace phase=0 ' && sleep 1 && language_box_shot "$folder/start.png" \
        && press_key Up && wait_for_trace "$trace" '^zrv-trace phase=0 .*button2=Cancel$' \
        && press_key Down && sleep 2 && language_box_shot "$folder/round-trip.png" && press_key Escape || case_failed=1
    wait_for_exit "$program_pid" || status=$?

    check "the program ended with 0 (was $status)" [ "$status" -eq 0 ]
    check "switched to English and back" [ "$(tr -d '\r' <"$trace" | grep -c '^zrv-trace phase=0 .*button2=中断$')" -eq 2 ]
    check "the list looks as at the start" same_pixels "$folder/start.png" "$folder/round-trip.png"
    end_leftovers
    [ $case_failed -eq 0 ] || { failed+=("language switch"); sed 's/^/    /' "$trace"; }
}

run_japanese_start()
{
    log "start in Japanese"
    local locales
    locales=$(japanese_locales)
    local folder
    folder=$(stage japanese)
    start_program "$folder" LANG=ja_JP.UTF-8 LOCPATH="$locales"
    case_failed=0

    wait_for_trace "$trace" '^zrv-trace phase=0 ' || case_failed=1
    sleep 1
    x import -window root "$folder/phase0.png" 2>/dev/null || true
    click_button button2

    local status=0
    wait_for_exit "$program_pid" || status=$?
    check "the first phase is in Japanese" trace_has "$trace" '^zrv-trace phase=0 .*message=ご使用になる言語を選択してください。 .*button2=中断$'
    check "the program ended with 0 (was $status)" [ "$status" -eq 0 ]
    end_leftovers
    [ $case_failed -eq 0 ] || { failed+=("Japanese start"); sed 's/^/    /' "$trace"; }
}

# dark_pixels FILE CROP : how many pixels of the cropped part of the picture
# are dark (text on the panel's light colours).
dark_pixels()
{
    convert "$1" -crop "$2" +repage -colorspace Gray -threshold 50% -negate -format '%[fx:round(w*h*mean)]' info:
}

# has_ink FILE DESCRIPTION X Y WIDTH HEIGHT MINIMUM : the panel's area (panel
# coordinates) in a picture of the window holds at least MINIMUM dark pixels.
has_ink()
{
    local file=$1 what=$2 left=$3 top=$4 width=$5 height=$6 minimum=$7 border count
    border=$((($(identify -format %w "$file") - 480) / 2))
    count=$(dark_pixels "$file" "${width}x${height}+$((border + left))+$((border + wine_caption + top))")
    log "    $what: $count dark pixels (at least $minimum)"
    [ "$count" -ge "$minimum" ]
}

# An English Windows without a Japanese font: Wine in an English locale,
# where GDI maps "MS UI Gothic" to a face without Japanese glyphs, which it
# draws as nothing. After 日本語 is chosen the message, both buttons and the
# list's text must be drawn, in the face the program carries. Run by
# --japanese-without-fonts, on a machine with every Japanese font hidden.
run_japanese_without_fonts()
{
    log "Japanese chosen in an English locale, no Japanese font"
    local folder status=0
    folder=$(stage japanese-without-fonts)
    start_program "$folder" LANG=C LC_ALL= LC_MESSAGES=
    case_failed=0

    wait_for_trace "$trace" '^zrv-trace phase=0 .*button2=Cancel$' && sleep 1 \
        && press_key Down && wait_for_trace "$trace" '^zrv-trace phase=0 .*button2=中断$' && sleep 2 \
        && x import -window "$(main_window)" "$folder/japanese.png" || case_failed=1
    if [ -n "${SCREENSHOT_DIR:-}" ] && [ -f "$folder/japanese.png" ]; then
        cp "$folder/japanese.png" "$SCREENSHOT_DIR/ja-0-language-wine-english.png"
    fi
    press_key Escape
    wait_for_exit "$program_pid" || status=$?

    check "the program ended with 0 (was $status)" [ "$status" -eq 0 ]
    # The message's first line, the middle of each button (clear of the
    # focus ring that the key brings), the list's text left of its arrow.
    check "the message is drawn" has_ink "$folder/japanese.png" message 80 20 390 20 150
    check "OK is drawn" has_ink "$folder/japanese.png" OK 250 191 60 12 15
    check "中断 is drawn" has_ink "$folder/japanese.png" 中断 380 191 60 12 15
    check "the list shows 日本語" has_ink "$folder/japanese.png" list 284 143 120 18 30
    end_leftovers
    [ $case_failed -eq 0 ] || { failed+=("Japanese without fonts"); sed 's/^/    /' "$trace"; }
}

# The archive unlocker as the Windows build compiles it: atc-tool.exe
# extracts archives that the Linux writer made with libmcrypt and zlib.
run_unlocker_cases()
{
    log "archives written on Linux, unlocked by atc-tool.exe"
    local tool=$root/build-windows/bin/atc-tool.exe
    [ -f "$tool" ] || { log "  FAILED: no atc-tool.exe"; failed+=("unlocker"); return; }
    local folder=$work/unlocker
    rm -rf "$folder" && mkdir -p "$folder"
    "$host/bin/make-test-archive" --image "$folder/image.bin" 3000000 --seed 7 >/dev/null

    # name | writer options | exit code of atc-tool
    local cases=(
        "current|--version 0x69|0"
        "older-format|--version 0x67|0"
        "appended|--appended|0"
        "wrong-password|--password not-the-fixed-one|4"
        "marked-broken|--broken|5"
        "unsupported-version|--version 0x6A|3"
        "damaged-data|--damage|5"
    )
    local entry name options expected status
    case_failed=0
    for entry in "${cases[@]}"; do
        IFS='|' read -r name options expected <<<"$entry"
        # shellcheck disable=SC2086 # the options are words
        "$host/bin/make-test-archive" "$folder/$name.atc" ZRV417KLV_UPDATE.upd "$folder/image.bin" $options >/dev/null
        mkdir -p "$folder/$name"
        status=0
        # With the display too: a Wine program without one starts the prefix's
        # desktop without a display driver, and the GUI program started next
        # would join that desktop and find no graphics adapter.
        (cd "$folder" && wine_env "$pc" "$prefix" DISPLAY="$DISPLAY_NAME" "$runner" "$tool" extract "$name.atc" "$name") \
            >"$folder/$name.log" 2>&1 || status=$?
        check "$name: atc-tool ends with $expected (was $status)" [ "$status" -eq "$expected" ]
        if [ "$expected" -eq 0 ]; then
            check "$name: the entry comes out byte-exact" cmp -s "$folder/image.bin" "$folder/$name/ZRV417KLV_UPDATE.upd"
        else
            check "$name: nothing is left behind" [ -z "$(ls -A "$folder/$name")" ]
        fi
    done
    [ $case_failed -eq 0 ] || failed+=("unlocker")
}

run_second_start()
{
    log "a second start while the program runs"
    local folder
    folder=$(stage second)
    start_program "$folder"
    local first_pid=$program_pid first_trace=$trace
    case_failed=0
    wait_for_trace "$first_trace" '^zrv-trace phase=0 ' || case_failed=1

    # Once as a plain start, once with the window's own archive as from a
    # drop in Explorer, once with another archive: only that one is noted.
    local archive="Z:${folder//\//\\}\\ZRV417KLV_UPDATE.atc" argument
    local other="Z:${folder//\//\\}\\elsewhere\\Firmware-2.atc"
    for argument in "" "$archive" "$other"; do
        trace=$folder/second-trace.log
        (cd "$folder" && exec ip netns exec "$pc" env WINEPREFIX="$prefix" DISPLAY="$DISPLAY_NAME" \
            ZRV417KLV_UPDATE_TEST_TRACE=1 "$runner" "$folder/ZRV417KLV_UPDATE.exe" ${argument:+"$argument"} \
            2>"$trace" >/dev/null) &
        local second_pid=$!
        started_pids+=("$second_pid")
        local second_status=0
        wait_for_exit "$second_pid" || second_status=$?
        check "the second start${argument:+ with an archive} ended by itself (status $second_status)" \
            [ "$second_status" -ne 124 ]
        check "the second start showed no phase" not trace_has "$trace" '^zrv-trace phase='
        check "the first instance still runs" kill -0 "$first_pid"
        check "there is one main window" \
            [ "$(x xdotool search --onlyvisible --name '^ZRV Firmware Downloader$' | wc -l)" -eq 1 ]
        check "the second start made no private folder" [ -z "$(find "$(wine_temp)" -name 'ZRV417KLV_UPDATE-*')" ]
        if [ "$argument" = "$other" ]; then
            check "the window names the other archive as not opened" \
                wait_for_trace "$first_trace" '^zrv-trace not-opened=Another archive was given and not opened: Firmware-2\.atc\. '
        else
            check "no note${argument:+ for the archive of the window}" not trace_has "$first_trace" '^zrv-trace not-opened='
        fi
    done

    program_pid=$first_pid
    click_button button2
    local status=0
    wait_for_exit "$first_pid" || status=$?
    check "the first instance ended with 0 after Cancel (was $status)" [ "$status" -eq 0 ]
    end_leftovers
    [ $case_failed -eq 0 ] || { failed+=("second start"); sed 's/^/    /' "$first_trace" "$trace"; }
}

# --- the update file elsewhere ------------------------------------------------

# The program's temporary folder (%TEMP%), as seen from Linux.
wine_temp() { echo "$prefix/drive_c/users/$(id -un)/Temp"; }

# The update files in private folders of the program's temporary folder.
private_update_files() { find "$(wine_temp)" -path '*/ZRV417KLV_UPDATE-*/ZRV417KLV_UPDATE.upd' 2>/dev/null; }

# Read-only mounts made by a run; they go at exit whatever happens.
read_only_mounts=()
release_read_only_mounts()
{
    local mount
    for mount in "${read_only_mounts[@]}"; do
        umount "$mount" 2>/dev/null || true
    done
    cleanup_wine_namespaces
}
trap release_read_only_mounts EXIT

# run_update_with_private_file LABEL FOLDER IMAGE : a full update from
# FOLDER (the program as start_program finds it) whose update file must lie
# in a private folder of the temporary folder, never beside the program; the
# image must arrive byte-exact and nothing may be left.
run_update_with_private_file()
{
    local label=$1 folder=$2 image=$3 sha
    sha=$(sha256sum "$image" | cut -d' ' -f1)
    start_emulator "$folder" --output "$folder/received.bin" --expect-sha256 "$sha"
    start_program "$folder"
    case_failed=0
    local during=''

    wait_for_trace "$trace" '^zrv-trace phase=0 ' && click_button button1 \
        && wait_for_trace "$trace" '^zrv-trace phase=2 ' && during=$(private_update_files) && click_button button1 \
        && wait_for_trace "$trace" '^zrv-trace phase=5 ' && click_button button1 || case_failed=1

    local status=0
    wait_for_exit "$program_pid" || status=$?
    wait_for_exit "$emulator_pid" || true
    check "the program ended with 0 (was $status)" [ "$status" -eq 0 ]
    check "the update file lay in a private folder of %TEMP%" [ "$(echo "$during" | grep -c .)" -eq 1 ]
    check "the image arrived byte-exact" cmp -s "$image" "$folder/received.bin"
    check "no update file beside the program" [ ! -e "$(dirname "${program_exe:-$folder/x}")/ZRV417KLV_UPDATE.upd" ]
    check "nothing is left in %TEMP%" [ -z "$(find "$(wine_temp)" -name 'ZRV417KLV_UPDATE-*')" ]
    check "no message box came up" not trace_has "$trace" '^zrv-trace box='
    end_leftovers
    [ $case_failed -eq 0 ] || { failed+=("$label"); sed 's/^/    /' "$trace" "$summary"; }
}

# The archive under another name in another folder, given on the command
# line as Explorer does for a file dropped on the program.
run_archive_argument()
{
    log "archive given on the command line from another folder"
    local folder archive
    folder=$(stage argument none)
    mkdir -p "$folder/Downloads ü"
    archive="$folder/Downloads ü/new firmware é.atc"
    "$host/bin/make-test-archive" "$archive" ZRV417KLV_UPDATE.upd "$folder/image.bin" >/dev/null
    mkdir -p "$folder/program"
    mv "$folder/ZRV417KLV_UPDATE.exe" "$folder/program/"
    program_exe=$folder/program/ZRV417KLV_UPDATE.exe
    program_arguments=("Z:${archive//\//\\}")
    run_update_with_private_file "archive argument" "$folder" "$folder/image.bin"
    program_exe='' program_arguments=()
}

# The program and its archive in a folder that takes no files: a read-only
# mount. The wineserver, which opens the files, runs in a mount namespace of
# its own (ip netns exec), a copy of the host's taken when it starts: the
# mount is made before, by prepare_read_only_folder.
prepare_read_only_folder()
{
    # A run that was killed may have left its mount behind.
    umount "$work/read-only/program" 2>/dev/null || true
    read_only_folder=$(stage read-only)
    mkdir -p "$read_only_folder/program"
    mv "$read_only_folder/ZRV417KLV_UPDATE.exe" "$read_only_folder/ZRV417KLV_UPDATE.atc" "$read_only_folder/program/"
    mount --bind "$read_only_folder/program" "$read_only_folder/program"
    read_only_mounts+=("$read_only_folder/program")
    mount -o remount,bind,ro "$read_only_folder/program"
}

run_read_only_folder()
{
    log "program and archive in a read-only folder"
    program_exe=$read_only_folder/program/ZRV417KLV_UPDATE.exe
    run_update_with_private_file "read-only folder" "$read_only_folder" "$read_only_folder/image.bin"
    program_exe=''
}

# --- an archive named that cannot be opened ------------------------------------

# An archive lies beside the program under its name, and a missing one is
# named on the command line: the run ends with the I4 box naming the path,
# and the archive beside the program is never used (nothing is unlocked,
# nothing announced).
run_named_archive_never_replaced()
{
    log "a missing archive named, another beside the program (I4)"
    local folder missing
    folder=$(stage named-missing)
    missing="Z:${folder//\//\\}\\Downloads\\Firmware-2.atc"
    start_emulator "$folder" --no-connect --timeout 8
    program_arguments=("$missing")
    start_program "$folder"
    program_arguments=()
    case_failed=0

    wait_for_trace "$trace" '^zrv-trace phase=0 ' && click_button button1 \
        && wait_for_trace "$trace" '^zrv-trace box=17 ' && dismiss_message_box || case_failed=1

    local status=0 path_pattern
    wait_for_exit "$program_pid" || status=$?
    wait_for_exit "$emulator_pid" || true
    # The trace doubles every backslash.
    path_pattern=$(sed 's/[\\.]/\\&/g' <<<"${missing//\\/\\\\}")
    check "the program ended with 0 (was $status)" [ "$status" -eq 0 ]
    check "\"Cannot find the UpdateFile_I4\" was shown" trace_has "$trace" '^zrv-trace box=17 message=Cannot find the UpdateFile_I4$'
    check "the box names the archive that was opened" \
        trace_has "$trace" "^zrv-trace explanation=I4 text=The archive that was opened, $path_pattern, is not there or is not a file\\."
    check "the run never reached the confirm screen" not trace_has "$trace" '^zrv-trace phase=2 '
    check "the archive beside the program was not unlocked" [ ! -e "$folder/ZRV417KLV_UPDATE.upd" ]
    check "nothing was unlocked into %TEMP%" [ -z "$(find "$(wine_temp)" -name 'ZRV417KLV_UPDATE-*')" ]
    check "the archive beside the program is still there" [ -f "$folder/ZRV417KLV_UPDATE.atc" ]
    check "no announcement reached the mixer side" [ "$(jq -r .announcements "$summary")" = 0 ]
    end_leftovers
    [ $case_failed -eq 0 ] || { failed+=("named archive never replaced"); sed 's/^/    /' "$trace" "$summary"; }
}

# --- the end of the session --------------------------------------------------

# end_session : ends the session for the program's window as Windows does at
# log-off (WM_QUERYENDSESSION, then WM_ENDSESSION), through a helper of the
# test build; its output goes to $folder/end-session.txt.
end_session()
{
    in_namespace "$pc" env WINEPREFIX="$prefix" DISPLAY="$DISPLAY_NAME" "$runner" \
        "$root/build-windows/bin/windows_end_session.exe" 'ZRV Firmware Downloader' >"$folder/end-session.txt" 2>&1
}

# Log-off or shut-down while the unlocked firmware lies on disk: the run ends
# as the close button ends it, with no box; the update file and the private
# folder go, and the program exits 0. For each place of the update file
# (beside the program, or a private folder of %TEMP% for an archive opened
# from elsewhere) and for the confirm screen and the wait for the mixer.
run_end_of_session()
{
    local helper=$root/build-windows/bin/windows_end_session.exe
    [ -f "$helper" ] || { log "no windows_end_session.exe: build with scripts/build-windows.sh --tests"; failed+=("end of session"); return; }
    local entry place phase folder
    for entry in beside:confirm private:confirm private:connect; do
        place=${entry%%:*} phase=${entry#*:}
        log "the session ends at the $phase phase, the update file $place"
        folder=$(stage "end-session-$place-$phase")
        if [ "$place" = private ]; then
            mkdir -p "$folder/elsewhere"
            mv "$folder/ZRV417KLV_UPDATE.atc" "$folder/elsewhere/new firmware.atc"
            program_arguments=("Z:${folder//\//\\}\\elsewhere\\new firmware.atc")
        fi
        start_program "$folder"
        program_arguments=()
        case_failed=0
        local before=''

        wait_for_trace "$trace" '^zrv-trace phase=0 ' && click_button button1 \
            && wait_for_trace "$trace" '^zrv-trace phase=2 ' || case_failed=1
        if [ "$phase" = connect ]; then
            click_button button1 && wait_for_trace "$trace" '^zrv-trace phase=3 ' || case_failed=1
        fi
        if [ "$place" = beside ]; then
            before=$(find "$folder" -maxdepth 1 -name ZRV417KLV_UPDATE.upd)
        else
            before=$(private_update_files)
        fi
        check "the update file lay $place before the session ended" [ "$(echo "$before" | grep -c .)" -eq 1 ]
        local delivered=0
        end_session || delivered=$?
        check "the end of the session reached the window ($(tr -d '\r' <"$folder/end-session.txt" | tr '\n' ' '))" [ "$delivered" -eq 0 ]

        local status=0
        wait_for_exit "$program_pid" || status=$?
        check "the program ended with 0 (was $status)" [ "$status" -eq 0 ]
        check "the update file beside the program is gone" [ ! -e "$folder/ZRV417KLV_UPDATE.upd" ]
        check "the private folder is gone" [ -z "$(find "$(wine_temp)" -name 'ZRV417KLV_UPDATE-*')" ]
        check "no message box came up" not trace_has "$trace" '^zrv-trace box='
        end_leftovers
        [ $case_failed -eq 0 ] || { failed+=("end of session, $place, $phase"); sed 's/^/    /' "$trace"; }
    done
}

# --- an unplugged cable ---------------------------------------------------------

# The pc's only adapter switched on with its cable pulled (the mixer's end
# down), in either language: the waiting help names it as unplugged and the
# wait goes on; once the cable is in, the note goes and the mixer is updated
# byte-exact in the same wait. Pictures of the note go to the run's folder.
run_unplugged_then_plugged()
{
    local locales language folder sha note
    locales=$(japanese_locales)
    for language in en ja; do
        log "the only cable pulled, then plugged in during the wait ($language)"
        "$root/scripts/netns.sh" unplug "$tag"
        folder=$(stage "unplugged-$language")
        sha=$(sha256sum "$folder/image.bin" | cut -d' ' -f1)
        if [ $language = ja ]; then
            note='10\.77\.0\.1 で通知できません（ケーブルが外れています）'
            start_program "$folder" LANG=ja_JP.UTF-8 LOCPATH="$locales"
        else
            note='Not announcing on 10\.77\.0\.1: the cable is unplugged'
            start_program "$folder" LANG=en_US.UTF-8
        fi
        case_failed=0

        wait_for_trace "$trace" '^zrv-trace phase=0 ' && click_button button1 \
            && wait_for_trace "$trace" '^zrv-trace phase=2 ' && click_button button1 \
            && wait_for_trace "$trace" "^zrv-trace note=$note\$" || case_failed=1
        window_shot "$folder/unplugged.png"
        check "the wait went on with the cable out" not trace_has "$trace" '^zrv-trace (phase=[45] |box=)'
        "$root/scripts/netns.sh" plug "$tag"
        # The mixer comes once the note has gone, while the help still shows.
        wait_for_trace "$trace" "^zrv-trace note-gone=$note\$" || case_failed=1
        start_emulator "$folder" --output "$folder/received.bin" --expect-sha256 "$sha"
        wait_for_trace "$trace" '^zrv-trace phase=5 ' && click_button button1 || case_failed=1

        local status=0
        wait_for_exit "$program_pid" || status=$?
        wait_for_exit "$emulator_pid" || true
        check "the program ended with 0 (was $status)" [ "$status" -eq 0 ]
        check "the image arrived byte-exact" cmp -s "$folder/image.bin" "$folder/received.bin"
        check "the update file is gone" [ ! -e "$folder/ZRV417KLV_UPDATE.upd" ]
        check "no message box came up" not trace_has "$trace" '^zrv-trace box='
        end_leftovers
        "$root/scripts/netns.sh" plug "$tag"
        [ $case_failed -eq 0 ] || { failed+=("unplugged cable ($language)"); sed 's/^/    /' "$trace" "$summary"; }
    done
}

# --- an adapter switched off --------------------------------------------------

# Gives the pc side a switched-off adapter (10.213.8.1/24, its link down, its
# address kept) listed before the one that leads to the mixer. With "only",
# the pc side keeps nothing but the switched-off adapter. The last runs of
# this script: the others need the plain link.
switch_off_first_adapter() { "$root/scripts/netns.sh" switch-off "$tag" "$@"; } # [only]

# The switched-off adapter first and the mixer behind the second: the
# waiting help names the adapter, and the mixer is updated byte-exact.
run_switched_off_adapter()
{
    log "a switched-off adapter first, the mixer behind the second"
    switch_off_first_adapter
    local folder sha
    folder=$(stage switched-off)
    sha=$(sha256sum "$folder/image.bin" | cut -d' ' -f1)
    start_program "$folder"
    case_failed=0

    wait_for_trace "$trace" '^zrv-trace phase=0 ' && click_button button1 \
        && wait_for_trace "$trace" '^zrv-trace phase=2 ' && click_button button1 \
        && wait_for_trace "$trace" '^zrv-trace note=Not announcing on 10\.213\.8\.1: ' || case_failed=1
    start_emulator "$folder" --output "$folder/received.bin" --expect-sha256 "$sha"
    wait_for_trace "$trace" '^zrv-trace phase=5 ' && click_button button1 || case_failed=1

    local status=0
    wait_for_exit "$program_pid" || status=$?
    wait_for_exit "$emulator_pid" || true
    check "the program ended with 0 (was $status)" [ "$status" -eq 0 ]
    check "the waiting help named the switched-off adapter" \
        trace_has "$trace" '^zrv-trace note=Not announcing on 10\.213\.8\.1: '
    check "the announcement named the second adapter" grep -q '"announced_address": *"10.77.0.1"' "$summary"
    check "the image arrived byte-exact" cmp -s "$folder/image.bin" "$folder/received.bin"
    check "the update file is gone" [ ! -e "$folder/ZRV417KLV_UPDATE.upd" ]
    check "no message box came up" not trace_has "$trace" '^zrv-trace box='
    end_leftovers
    [ $case_failed -eq 0 ] || { failed+=("switched-off adapter"); sed 's/^/    /' "$trace" "$summary"; }
}

# Nothing but the switched-off adapter: a message box (I9, C2 or C4) within
# 5 s of START, and nothing left.
run_only_switched_off()
{
    log "nothing but a switched-off adapter"
    switch_off_first_adapter only
    local folder
    folder=$(stage only-switched-off)
    start_program "$folder"
    case_failed=0

    # Where the interface list leaves the adapter out, the run ends before
    # START (I9), and the time counts from OK.
    local started=0 shown=0
    wait_for_trace "$trace" '^zrv-trace phase=0 ' && started=$SECONDS && click_button button1 \
        && wait_for_trace "$trace" '^zrv-trace (phase=2 |box=)' || case_failed=1
    if ! trace_has "$trace" '^zrv-trace box='; then
        started=$SECONDS
        click_button button1
    fi
    wait_for_trace "$trace" '^zrv-trace box=' && shown=$SECONDS && dismiss_message_box || case_failed=1

    local status=0 box
    wait_for_exit "$program_pid" || status=$?
    box=$(tr -d '\r' <"$trace" | grep -oE '^zrv-trace box=[0-9]+' | head -n 1 | cut -d= -f2)
    check "the program ended with 0 (was $status)" [ "$status" -eq 0 ]
    check "the box is I9, C2 or C4 (was ${box:-none})" grep -qxE '22|24|26' <<<"${box:-}"
    check "the box came $((shown - started)) s after START (at most 5)" [ $((shown - started)) -le 5 ]
    check "the update file is gone" [ ! -e "$folder/ZRV417KLV_UPDATE.upd" ]
    end_leftovers
    [ $case_failed -eq 0 ] || { failed+=("only a switched-off adapter"); sed 's/^/    /' "$trace"; }
}

# --- pictures -------------------------------------------------------------------

# Not a test: the waiting notes (an adapter that cannot announce, a peer that
# left at once, a routed host refused), a stalled mixer, the firewall's
# certain block (fed in through the test seam, as Wine's firewall answers
# nothing) and the I4 box that names a missing archive given on the command
# line, in both languages, as the Windows build draws them under Wine, saved
# to $screenshot_dir as wine-LANGUAGE-*.png.
window_shot() # FILE
{
    sleep 1.5
    x import -window "$(main_window)" "$1"
}

# box_shot FILE : the program's message box over its main window. The box
# is a window of JUCE's own, shown the same in a shot of the virtual
# desktop; the desktop's plain background is cut away.
box_shot()
{
    sleep 1.5
    x import -window root "$1" && convert "$1" -trim +repage "$1"
}

start_in_language() # FOLDER LANGUAGE [VAR=VALUE...]
{
    local folder=$1 language=$2; shift 2
    if [ "$language" = ja ]; then
        start_program "$folder" LANG=ja_JP.UTF-8 LOCPATH="$(japanese_locales)" "$@"
    else
        start_program "$folder" LANG=en_US.UTF-8 "$@"
    fi
}

take_screenshots()
{
    log "pictures of the waiting notes, the stall text, the firewall's block and the I4 box"
    switch_off_first_adapter
    "$root/scripts/netns.sh" routed "$tag"
    adopt_namespace "$tag-far"
    local language folder
    for language in en ja; do
        folder=$(image_bytes=8000000 stage "pictures-$language")
        start_in_language "$folder" $language
        if ! { wait_for_trace "$trace" '^zrv-trace phase=0 ' && click_button button1 \
                && wait_for_trace "$trace" '^zrv-trace phase=2 ' && click_button button1 \
                && wait_for_trace "$trace" '^zrv-trace note=.*10\.213\.8\.1'; }; then
            sed 's/^/    /' "$trace"
            return 1
        fi
        in_namespace "$mixer" bash -c 'exec 3<>/dev/tcp/10.77.0.1/54000 && exec 3>&-'
        wait_for_trace "$trace" '^zrv-trace note=.*10\.77\.0\.2' || { sed 's/^/    /' "$trace"; return 1; }
        in_namespace "$tag-far" timeout 10 bash -c 'exec 3<>/dev/tcp/10.77.0.1/54000 && cat <&3' >/dev/null || true
        wait_for_trace "$trace" '^zrv-trace note=.*10\.60\.0\.2' || { sed 's/^/    /' "$trace"; return 1; }
        window_shot "$screenshot_dir/wine-$language-3-refused.png"
        start_emulator "$folder" --stall-after 200000 --stall-ms 20000
        wait_for_trace "$trace" '^zrv-trace stall=shown ' || { sed 's/^/    /' "$trace"; return 1; }
        window_shot "$screenshot_dir/wine-$language-4-stall.png"
        wait_for_trace "$trace" '^zrv-trace phase=5 ' && click_button button1 || return 1
        wait_for_exit "$program_pid" || true
        wait_for_exit "$emulator_pid" || true
        end_leftovers

        folder=$(stage "firewall-$language")
        start_in_language "$folder" $language ZRV417KLV_UPDATE_TEST_FIREWALL="rule-for-program:public:ZRV417KLV_UPDATE"
        if ! { wait_for_trace "$trace" '^zrv-trace phase=0 ' && click_button button1 \
                && wait_for_trace "$trace" '^zrv-trace phase=2 ' && click_button button1 \
                && wait_for_trace "$trace" '^zrv-trace firewall='; }; then
            sed 's/^/    /' "$trace"
            return 1
        fi
        window_shot "$screenshot_dir/wine-$language-3-firewall.png"
        click_button button2 && wait_for_trace "$trace" '^zrv-trace box=12 ' && dismiss_message_box || return 1
        wait_for_exit "$program_pid" || true
        end_leftovers

        folder=$(stage "missing-$language" none)
        program_arguments=("Z:${folder//\//\\}\\Downloads\\new firmware.atc")
        start_in_language "$folder" $language
        program_arguments=()
        if ! { wait_for_trace "$trace" '^zrv-trace phase=0 ' && click_button button1 \
                && wait_for_trace "$trace" '^zrv-trace box=17 '; }; then
            sed 's/^/    /' "$trace"
            return 1
        fi
        box_shot "$screenshot_dir/wine-$language-error-box-path.png"
        dismiss_message_box
        wait_for_exit "$program_pid" || true
        end_leftovers
    done
    log "saved to ${screenshot_dir#"$root"/}"
}

# --- main ---------------------------------------------------------------------

screenshot_dir=
if [ "${1:-}" = --screenshots ]; then
    screenshot_dir=$(mkdir -p "${2:-$root/docs/screenshots}" && cd "${2:-$root/docs/screenshots}" && pwd)
fi

[ -f "$exe" ] || { log "no ZRV417KLV_UPDATE.exe: run scripts/build-windows.sh first"; exit 1; }

# set_up PREFIX [BEFORE_WINE] : the host's tools, the pc and mixer namespaces,
# a display and the prefix's wineserver in the pc namespace. BEFORE_WINE, a
# function, runs before the wineserver starts (which copies the mounts).
set_up()
{
    build_host_tools
    pc=$tag-pc
    mixer=$tag-mixer
    prefix=$1
    "$root/scripts/netns.sh" up "$tag"
    adopt_namespace "$pc"
    adopt_namespace "$mixer"
    start_display "$pc"
    [ -z "${2:-}" ] || "$2"
    start_wine "$pc" "$prefix"
}

# --japanese-without-fonts: only run_japanese_without_fonts, on a machine
# whose Japanese fonts tests/fonts/hide-fonts.sh hides, with a Wine prefix
# made there and used nowhere else (Wine keeps what it learns of the fonts
# in its prefix).
if [ "${1:-}" = --japanese-without-fonts ]; then
    [ "${ZRV_HIDE_FONTS_INSIDE:-}" = no-japanese ] || exec "$root/tests/fonts/hide-fonts.sh" no-japanese "$0" "$@"
    set_up "$wine_home/no-japanese-fonts"
    run_japanese_without_fonts
    [ ${#failed[@]} -eq 0 ] || { log "FAILED: ${failed[*]}"; exit 1; }
    log "Japanese without fonts passed"
    exit 0
fi

# --installer [DIR]: only the installer's runs (tests/windows/installer-cases.sh),
# in a Wine prefix made afresh for them; with DIR, a picture of the installed
# program there too. Wine's shell writes desktop entries and icons for the
# shortcuts it makes into the XDG folders: the run's own, never the user's.
if [ "${1:-}" = --installer ]; then
    # shellcheck source=tests/windows/installer-cases.sh
    source "$root/tests/windows/installer-cases.sh"
    [ -z "${2:-}" ] || screenshot_dir=$(mkdir -p "$2" && cd "$2" && pwd)
    export XDG_DATA_HOME=$work/xdg/data XDG_CONFIG_HOME=$work/xdg/config
    rm -rf "$work/xdg" && mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
    rm -rf "$wine_home/installer"
    set_up "$wine_home/installer"
    run_installer_cases
    [ ${#failed[@]} -eq 0 ] || { log "FAILED: ${failed[*]}"; exit 1; }
    log "installer runs passed"
    exit 0
fi

set_up "$wine_home/end-to-end" prepare_read_only_folder

# --run NAME: only that run (run_NAME below), for a change that touches it.
if [ "${1:-}" = --run ]; then
    declare -F "run_${2:-}" >/dev/null || { log "no such run: ${2:-}"; exit 2; }
    "run_$2"
    [ ${#failed[@]} -eq 0 ] || { log "FAILED: ${failed[*]}"; exit 1; }
    log "$2 passed"
    exit 0
fi

if [ -n "$screenshot_dir" ]; then
    take_screenshots
    exit
fi

if [ "${1:-}" = --only ]; then
    shift
    for run in "$@"; do
        [ "$(type -t "$run")" = function ] && [[ $run == run_* ]] || { log "no run named $run"; exit 2; }
        "$run"
    done
    [ ${#failed[@]} -eq 0 ] || { log "FAILED: ${failed[*]}"; exit 1; }
    log "the runs asked for passed"
    exit 0
fi

run_unlocker_cases
run_full_update
run_keyboard_update
run_cancel_while_waiting
run_cancel_stalled_mixer
run_missing_archive
run_archive_argument
run_read_only_folder
run_second_start
run_japanese_start
run_language_switch
run_named_archive_never_replaced
run_end_of_session
run_unplugged_then_plugged
run_switched_off_adapter
run_only_switched_off

if [ ${#failed[@]} -eq 0 ]; then
    log "all end-to-end runs passed"
else
    log "FAILED: ${failed[*]}"
    exit 1
fi
