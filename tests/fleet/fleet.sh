#!/usr/bin/env bash
# mixer-update against several mixer emulators at once.
#
#   fleet.sh BIN_DIR CASE     run one case (see the list at the bottom)
#
# Every case builds its own topology with scripts/netns.sh fleet: the tool in
# NAME-pc, each emulator in a mixer namespace of its own, all joined by a
# bridge in a further namespace, so nothing reaches this machine's real
# interfaces. The tool's temporary folder is a private one, which must be
# empty when it has ended, whichever way it ended.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "-- $*" >&2; }

[ $# -eq 2 ] || { echo "usage: $0 BIN_DIR CASE" >&2; exit 2; }
bin=$1
case=$2
[ "$(id -u)" -eq 0 ] || fail "needs root for the network namespaces"
command -v jq >/dev/null || fail "needs jq"

ns="zrvfl$$"
work=$(mktemp -d /tmp/zrv-fleet.XXXXXX)
started_pids=()

cleanup()
{
    # Only what this run started, by the pids it recorded.
    local pid
    for pid in "${started_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    "$root/scripts/netns.sh" down "$ns" || true
    [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/tmp"

topology() # MIXERS
{
    "$root/scripts/netns.sh" fleet "$ns" "$1"
}

# The tool's update history goes to the run's own folder.
on_pc() { ip netns exec "$ns-pc" env TMPDIR="$work/tmp" XDG_STATE_HOME="$work/state" "$@"; }
history_file() { echo "$work/state/zrv417klv-update/history.jsonl"; }

mixer_address() { echo "10.77.0.$(( 10 + $1 ))"; }

# The hardware address that give_known_macs gives mixer I.
mixer_mac() { printf '02:5a:52:00:01:%02x\n' "$1"; }

give_known_macs() # COUNT
{
    local i
    for (( i = 1; i <= $1; i++ )); do
        ip -n "$ns-m$i" link set dev veth0 down
        ip -n "$ns-m$i" link set dev veth0 address "$(mixer_mac "$i")"
        ip -n "$ns-m$i" link set dev veth0 up
    done
}

make_image() # SIZE [FILE]
{
    "$bin/make-test-archive" --image "${2:-$work/firmware.img}" "$1" >/dev/null
}

make_archive() # ENTRY_NAME FILE [make-test-archive options...]
{
    "$bin/make-test-archive" "$work/fw.atc" "$@" >/dev/null
}

start_emulator() # I [mixer-emulator options...]
{
    local i=$1; shift
    ip netns exec "$ns-m$i" "$bin/mixer-emulator" --timeout 60 --output "$work/m$i.img" "$@" \
        >"$work/m$i.json" 2>&1 &
    started_pids+=($!)
    eval "emulator_$i=$!"
}

finish_emulator() # I -> $verdict
{
    local pid_name="emulator_$1"
    wait "${!pid_name}" || true
    verdict=$(jq -r .verdict "$work/m$1.json")
}

# Runs the tool to its end in the pc namespace; its exit status in $status.
run_update() # [options...]
{
    status=0
    on_pc "$bin/mixer-update" "$work/fw.atc" --json "$@" >"$work/update.json" 2>"$work/update.err" || status=$?
}

# In the background, as the process itself (no subshell between), so that
# signals reach it. Its events go to $work/NAME.json.
start_update() # NAME [options...]
{
    local name=$1; shift
    ip netns exec "$ns-pc" env TMPDIR="$work/tmp" XDG_STATE_HOME="$work/state" "$bin/mixer-update" "$work/fw.atc" --json "$@" \
        >"$work/$name.json" 2>"$work/$name.err" &
    update_pid=$!
    started_pids+=("$update_pid")
}

wait_update() # -> $status
{
    status=0
    wait "$update_pid" || status=$?
}

expect_status() # WANTED
{
    [ "$status" -eq "$1" ] || { cat "$work/update.json" "$work/update.err" >&2; fail "exit status $status, wanted $1"; }
}

row_result() # ADDRESS
{
    jq -r --arg mixer "$1" 'select(.event == "finished" and .mixer == $mixer) | .result' "$work/update.json"
}

summary() # FIELD
{
    jq -r "select(.event == \"summary\") | .$1" "$work/update.json"
}

has_event() # JQ_CONDITION
{
    jq -s -e "any(.[]; $1)" "$work/update.json" >/dev/null
}

expect_no_temporaries()
{
    [ -z "$(ls -A "$work/tmp")" ] || fail "left in the temporary folder: $(ls -A "$work/tmp")"
}

expect_received() # I
{
    finish_emulator "$1"
    [ "$verdict" = ok ] || fail "mixer $1: verdict $verdict"
    cmp -s "$work/m$1.img" "$work/firmware.img" || fail "mixer $1: the image differs"
    [ "$(row_result "$(mixer_address "$1")")" = ok ] || fail "mixer $1: its row is not ok"
}

# After Ctrl-C: mixers 1 to COUNT each have a cancelled row and no whole
# image, and the summary has the interrupted code.
expect_interrupted_rows() # COUNT
{
    local i
    for (( i = 1; i <= $1; i++ )); do
        [ "$(row_result "$(mixer_address "$i")")" = cancelled ] || fail "mixer $i's row is not cancelled"
        finish_emulator "$i"
        [ "$verdict" != ok ] || fail "mixer $i says it got the whole image"
    done
    [ "$(summary exit_code)" = 130 ] || fail "no summary with the interrupted code"
}

wait_for_event() # NAME JQ_FILTER SECONDS
{
    local tenths=$(( $3 * 10 ))
    for (( i = 0; i < tenths; i++ )); do
        [ -n "$(jq -c "select($2)" "$work/$1.json" 2>/dev/null)" ] && return 0
        kill -0 "$update_pid" 2>/dev/null || break
        sleep 0.1
    done
    fail "no event like $1"
}

wait_for_count() # NAME JQ_CONDITION COUNT SECONDS
{
    local tenths=$(( $4 * 10 ))
    for (( i = 0; i < tenths; i++ )); do
        [ "$(jq -s "map(select($2)) | length" "$work/$1.json" 2>/dev/null || echo 0)" -ge "$3" ] && return 0
        kill -0 "$update_pid" 2>/dev/null || break
        sleep 0.1
    done
    fail "fewer than $3 events like $2 in $1"
}

# Gives the pc namespace a switched-off adapter (10.213.8.1/24, its link
# down, its address kept) listed before the one that leads to the mixers.
# With "only", the pc keeps nothing but the switched-off adapter.
switch_off_first_adapter() { "$root/scripts/netns.sh" switch-off "$ns" "$@"; } # [only]

# A peer that connects to TCP 54000 and leaves at once, as a port scan does.
connect_and_leave() # NAMESPACE
{
    ip netns exec "$1" bash -c 'exec 3<>/dev/tcp/10.77.0.1/54000 && exec 3>&-'
}

# A host routed to the pc but not on its link connects to TCP 54000 and reads
# whatever it is given until the connection ends; what it got goes to FILE.
connect_from_far() # FILE
{
    ip netns exec "$ns-far" timeout 20 bash -c 'exec 3<>/dev/tcp/10.77.0.1/54000 && cat <&3' >"$1" \
        || fail "the routed host could not connect, or its connection was never closed"
}

#==============================================================================
# Cases

# Three mixers at once, byte-exact; the firmware is the archive's second entry,
# so the first is unpacked past; every mixer gets its own report record.
case_three_at_once()
{
    topology 3
    make_image 300000
    echo "release notes" >"$work/notes.txt"
    make_archive notes.txt "$work/notes.txt" --add fw.upd "$work/firmware.img"
    local sha
    sha=$(sha256sum "$work/firmware.img" | cut -d' ' -f1)

    for i in 1 2 3; do start_emulator "$i" --expect-sha256 "$sha"; done
    run_update --mixers 3 --timeout 20 --report "$work/report.jsonl"
    expect_status 0
    for i in 1 2 3; do expect_received "$i"; done

    # At once: every mixer was connected before the first one was done.
    local first_finished last_connected
    first_finished=$(jq -s 'map(.event) | index("finished")' "$work/update.json")
    last_connected=$(jq -s 'map(.event) | rindex("connected")' "$work/update.json")
    [ "$last_connected" -lt "$first_finished" ] || fail "the transfers did not overlap"

    [ "$(jq -r 'select(.event == "start") | .entry' "$work/update.json")" = fw.upd ] || fail "wrong entry chosen"
    [ "$(wc -l <"$work/report.jsonl")" -eq 3 ] || fail "the report does not hold 3 records"
    local records
    records=$(jq -r '[.mixer, .entry, .image_size, .image_sha256, .result] | @tsv' "$work/report.jsonl" | sort)
    [ "$records" = "$(printf '%s\tfw.upd\t300000\t%s\tok\n' 10.77.0.11 "$sha" 10.77.0.12 "$sha" 10.77.0.13 "$sha")" ] \
        || fail "report records: $records"
    jq -s -e 'all(.[]; .seconds > 0 and .duration_s == .seconds and (.time | test("^[0-9]{4}-")))' \
        "$work/report.jsonl" >/dev/null || fail "report records without time, or with two durations"
    expect_no_temporaries
}

# One mixer goes away mid-transfer: its row fails, the others complete.
case_one_drops()
{
    topology 3
    make_image 400000
    make_archive fw.upd "$work/firmware.img"

    start_emulator 1
    start_emulator 2 --drop-after 100000
    start_emulator 3
    run_update --mixers 3 --timeout 20
    expect_status 1
    expect_received 1
    expect_received 3
    finish_emulator 2
    [ "$verdict" = dropped ] || fail "mixer 2 did not drop"
    [ "$(row_result 10.77.0.12)" = failed ] || fail "the dropped mixer's row is not failed"
    [ "$(summary updated)/$(summary failed)" = 2/1 ] || fail "summary: $(summary updated) updated, $(summary failed) failed"
    expect_no_temporaries
}

# Two mixers wanted, one comes: the time-out ends the wait, the one is served.
case_one_never_connects()
{
    topology 2
    make_image 50000
    make_archive fw.upd "$work/firmware.img"

    start_emulator 1
    run_update --mixers 2 --timeout 2
    expect_status 9
    expect_received 1
    has_event '.event == "timeout" and (.message | test("1 of 2 connected"))' || fail "no time-out event"
    [ "$(summary connected)" = 1 ] || fail "connected: $(summary connected)"
    expect_no_temporaries
}

# Ctrl-C mid-transfer: quiet, every transfer cancelled, nothing left behind.
case_interrupted()
{
    topology 2
    make_image 4000000
    make_archive fw.upd "$work/firmware.img"

    start_emulator 1 --read-delay-ms 5
    start_emulator 2 --read-delay-ms 5
    start_update update --mixers 2 --timeout 20
    wait_for_event update '.event == "progress"' 20

    local sent_at ended_at
    sent_at=$(date +%s%N)
    kill -INT "$update_pid"
    wait_update
    ended_at=$(date +%s%N)
    note "ended $(( (ended_at - sent_at) / 1000000 )) ms after Ctrl-C"
    expect_status 130
    [ $(( (ended_at - sent_at) / 1000000 )) -lt 5000 ] || fail "the tool did not end promptly"

    expect_interrupted_rows 2
    expect_no_temporaries
}

# --interface: announcements leave only from the interfaces named.
case_interface_restricts()
{
    topology 1
    make_image 20000
    make_archive fw.upd "$work/firmware.img"
    ip -n "$ns-pc" addr add 10.88.0.1/24 broadcast 10.88.0.255 dev veth0
    ip -n "$ns-m1" addr add 10.88.0.11/24 broadcast 10.88.0.255 dev veth0

    local options wanted heard
    while IFS='|' read -r options wanted; do
        start_emulator 1 --no-connect --timeout 1.5
        # shellcheck disable=SC2086 # the options are words
        run_update --timeout 1 $options
        expect_status 9
        finish_emulator 1
        heard=$(jq -r '.sources | sort | join(",")' "$work/m1.json")
        [ "$heard" = "$wanted" ] || fail "with '$options': announcements from $heard, wanted $wanted"
    done <<'CASES'
|10.77.0.1,10.88.0.1
--interface 10.88.0.1|10.88.0.1
--interface 10.77.0.1 --interface 10.88.0.1|10.77.0.1,10.88.0.1
CASES

    # An address that is not there is named, and only that one.
    local missing named
    while IFS='|' read -r options missing named; do
        # shellcheck disable=SC2086 # the options are words
        run_update $options
        expect_status 7
        grep -q "^mixer-update: .*$missing" "$work/update.err" || fail "with '$options': stderr does not name $missing"
        [ -z "$named" ] || ! grep -q "$named" "$work/update.err" || fail "with '$options': $named is named as missing"
        ! has_event '.event == "start"' || fail "with '$options': the run started"
    done <<'CASES'
--interface 10.99.0.1|10.99.0.1|
--interface 10.77.0.1 --interface 10.9.9.9|10.9.9.9|10.77.0.1
CASES
    expect_no_temporaries
}

# Archive and start-up errors: each has its own code, and nothing is left.
case_errors()
{
    topology 1
    make_image 20000
    head -c 20000 /dev/urandom >"$work/noise.bin"
    echo "not firmware" >"$work/other.img"

    local prepare options wanted
    while IFS='|' read -r prepare options wanted; do
        rm -f "$work/fw.atc"
        eval "$prepare"
        # shellcheck disable=SC2086 # the options are words
        run_update --timeout 1 $options
        [ "$status" -eq "$wanted" ] || { cat "$work/update.json" >&2; fail "'$prepare' '$options': exit $status, wanted $wanted"; }
        [ "$(summary exit_code)" = "$wanted" ] || fail "'$prepare': no summary with exit code $wanted"
        # The error on the error output, with the summary's reason; the
        # standard output holds events only.
        grep -qxF "mixer-update: $(summary reason)" "$work/update.err" || fail "'$prepare': the error is not on stderr"
        jq -e .event "$work/update.json" >/dev/null || fail "'$prepare': stdout holds more than events"
        expect_no_temporaries
    done <<'CASES'
true||3
cp "$work/noise.bin" "$work/fw.atc"||3
make_archive fw.upd "$work/firmware.img" --password other||4
make_archive fw.upd "$work/firmware.img"|--password other|4
make_archive fw.upd "$work/firmware.img" --damage||5
make_archive fw.upd "$work/other.img"||5
make_archive fw.bin "$work/firmware.img" --add notes.txt "$work/other.img"||2
make_archive fw.upd "$work/firmware.img"|--entry other.upd|2
make_archive fw.upd "$work/firmware.img" --add second.upd "$work/firmware.img"||2
CASES

    # The ambiguous archive's entries are named for the user to choose from.
    grep -q 'fw.upd, second.upd' "$work/update.err" || fail "the ambiguous entries are not listed"

    # Port 54000 held by a first run: the second cannot listen.
    make_archive fw.upd "$work/firmware.img"
    start_update first --timeout 30
    wait_for_event first '.event == "start"' 10
    local first=$update_pid
    run_update --timeout 1
    expect_status 6
    grep -q '^mixer-update: TCP port 54000 is taken' "$work/update.err" || fail "stderr does not say the port is taken"
    update_pid=$first
    kill -INT "$update_pid"
    wait_update
    expect_status 130

    # Nothing but loopback: no interface to announce on.
    status=0
    ip netns exec "$ns-pc" unshare -n env TMPDIR="$work/tmp" XDG_STATE_HOME="$work/state" "$bin/mixer-update" "$work/fw.atc" --json \
        >"$work/update.json" 2>&1 || status=$?
    expect_status 7
    expect_no_temporaries
}

# Many mixers one after another: the tool's descriptors stay as they were.
case_sequential()
{
    local count=${FLEET_SEQUENTIAL_MIXERS:-100}
    topology 1
    make_image 8192
    make_archive fw.upd "$work/firmware.img"
    start_update update --mixers "$count" --timeout 30 --report "$work/report.jsonl"

    local after_two="" before_last=""
    for (( i = 1; i <= count; i++ )); do
        start_emulator 1 --expect-sha256 "$(sha256sum "$work/firmware.img" | cut -d' ' -f1)"
        finish_emulator 1
        [ "$verdict" = ok ] || fail "mixer run $i: $verdict"
        if [ "$i" -eq 2 ] || [ "$i" -eq $(( count - 1 )) ]; then
            # The record is written once the tool has closed the connection.
            for (( t = 0; t < 50; t++ )); do
                [ "$(wc -l <"$work/report.jsonl" 2>/dev/null || echo 0)" -ge "$i" ] && break
                sleep 0.1
            done
            # The fewest of a few looks: the report's own file is open for
            # a moment while a record is written, and a leak stays.
            local descriptors="" sample
            for (( t = 0; t < 5; t++ )); do
                sample=$(find "/proc/$update_pid/fd" -mindepth 1 -maxdepth 1 | wc -l)
                [ -z "$descriptors" ] || [ "$sample" -lt "$descriptors" ] && descriptors=$sample
                sleep 0.05
            done
            [ "$i" -eq 2 ] && after_two=$descriptors || before_last=$descriptors
        fi
    done
    wait_update
    expect_status 0
    note "descriptors after mixer 2: $after_two, after mixer $(( count - 1 )): $before_last"
    [ "$after_two" = "$before_last" ] || fail "descriptors grew from $after_two to $before_last"
    [ "$(jq -r .result "$work/report.jsonl" | grep -c '^ok$')" -eq "$count" ] || fail "not every record is ok"
    expect_no_temporaries
}

# A switched-off adapter listed first: it is named and skipped, and the
# mixer behind the second adapter is updated.
case_switched_off_adapter()
{
    topology 1
    switch_off_first_adapter
    make_image 100000
    make_archive fw.upd "$work/firmware.img"

    start_emulator 1
    run_update --timeout 20
    expect_status 0
    expect_received 1
    [ "$(jq -r 'select(.event == "start") | .interfaces | join(",")' "$work/update.json")" = 10.213.8.1,10.77.0.1 ] \
        || fail "the switched-off adapter is not listed first"
    has_event '.event == "adapter-skipped" and .address == "10.213.8.1"' || fail "no JSON event names the adapter"
    grep -q 'not announcing on 10.213.8.1' "$work/update.err" || fail "stderr does not name the adapter"
    expect_no_temporaries
}

# Only a switched-off adapter: exit 8 at once, naming it, nothing left.
case_only_switched_off()
{
    topology 1
    switch_off_first_adapter only
    make_image 20000
    make_archive fw.upd "$work/firmware.img"

    local started_at ended_at
    started_at=$(date +%s%N)
    run_update --timeout 20
    ended_at=$(date +%s%N)
    expect_status 8
    [ $(( (ended_at - started_at) / 1000000 )) -lt 5000 ] || fail "exit 8 took longer than 5 s"
    grep -q 'not announcing on 10.213.8.1' "$work/update.err" || fail "stderr does not name the adapter"
    has_event '.event == "adapter-skipped" and .address == "10.213.8.1"' || fail "no JSON event names the adapter"
    summary reason | grep -q 10.213.8.1 || fail "the summary does not name the adapter"
    expect_no_temporaries
}

# The pc's only adapter is switched on but its cable is pulled: it is named
# as unplugged and the wait goes on; once the cable is in, it announces again
# and the mixer is updated in the same run.
case_unplugged_then_plugged()
{
    topology 1
    "$root/scripts/netns.sh" unplug "$ns"
    make_image 100000
    make_archive fw.upd "$work/firmware.img"

    start_emulator 1
    start_update run --timeout 30
    wait_for_event run '.event == "adapter-skipped" and .address == "10.77.0.1" and .reason == "the cable is unplugged"' 10
    grep -q 'not announcing on 10.77.0.1: the cable is unplugged' "$work/run.err" \
        || fail "stderr does not name the unplugged adapter"
    ! jq -s -e 'any(.[]; .event == "connected")' "$work/run.json" >/dev/null \
        || fail "a mixer connected through a pulled cable"

    "$root/scripts/netns.sh" plug "$ns"
    wait_for_event run '.event == "adapter-announcing" and .address == "10.77.0.1"' 10
    wait_update
    cp "$work/run.json" "$work/update.json"
    expect_status 0
    expect_received 1
    [ "$(jq -s 'map(select(.event == "adapter-skipped")) | length' "$work/update.json")" = 1 ] \
        || fail "the unplugged adapter was named more than once"
    expect_no_temporaries
}

# One of three mixers stops reading: after the stall time-out its row fails
# as stalled and its connection closes; the other two are updated. The stall
# is timed from here, against the clock of this script: it must not come
# before the time-out has passed since the tool was started, whichever unit
# or moment the tool counted from.
case_one_stalls()
{
    topology 3
    # Larger than what the socket buffers hold, so that the stall shows.
    make_image 16000000
    make_archive fw.upd "$work/firmware.img"

    start_emulator 1
    start_emulator 2 --stall-after 100000
    start_emulator 3
    local started_at stalled_at ended_at stalled_ms
    started_at=$(date +%s%N)
    start_update update --mixers 3 --timeout 20 --stall-timeout 10 --report "$work/report.jsonl"
    wait_for_event update '.event == "finished" and .mixer == "10.77.0.12"' 60
    stalled_at=$(date +%s%N)
    wait_update
    ended_at=$(date +%s%N)
    stalled_ms=$(( (stalled_at - started_at) / 1000000 ))
    note "the stall was declared after $stalled_ms ms; the run ended after $(( (ended_at - started_at) / 1000000 )) ms"
    expect_status 1
    [ "$stalled_ms" -ge 10000 ] || fail "the stall was declared after $stalled_ms ms, before the 10 s time-out had passed"
    [ $(( (ended_at - started_at) / 1000000 )) -lt 60000 ] || fail "the run took longer than 60 s"
    expect_received 1
    expect_received 3
    [ "$(row_result 10.77.0.12)" = stalled ] || fail "the stalled mixer's row is $(row_result 10.77.0.12)"
    [ "$(jq -r 'select(.mixer == "10.77.0.12") | .result' "$work/report.jsonl")" = stalled ] \
        || fail "the report does not say stalled"
    [ "$(summary updated)/$(summary failed)" = 2/1 ] || fail "summary: $(summary updated) updated, $(summary failed) failed"
    expect_no_temporaries
}

# A peer that connects and leaves at once during the wait is no mixer: the
# one mixer wanted still comes and is updated.
case_scan_then_mixer()
{
    topology 1
    make_image 100000
    make_archive fw.upd "$work/firmware.img"

    start_update update --mixers 1 --timeout 20
    wait_for_event update '.event == "start"' 10
    connect_and_leave "$ns-m1"
    wait_for_event update '.event == "left" and .mixer == "10.77.0.11"' 10
    start_emulator 1
    wait_update
    expect_status 0
    expect_received 1
    [ "$(summary connected)" = 1 ] || fail "connected: $(summary connected)"
    expect_no_temporaries
}

# Many mixers at once (FLEET_MANY_MIXERS, default 32), every image
# byte-exact, each mixer paced as when it is alone: at least 1 ms after
# every chunk, so no transfer is shorter than its chunks.
case_many_at_once()
{
    local count=${FLEET_MANY_MIXERS:-32} size=300000 i
    topology "$count"
    make_image "$size"
    make_archive fw.upd "$work/firmware.img"
    local sha
    sha=$(sha256sum "$work/firmware.img" | cut -d' ' -f1)

    for (( i = 1; i <= count; i++ )); do start_emulator "$i" --expect-sha256 "$sha"; done
    run_update --mixers "$count" --timeout 20 --report "$work/report.jsonl"
    expect_status 0
    local chunks=$(( (size + 1023) / 1024 )) shortest=""
    for (( i = 1; i <= count; i++ )); do
        expect_received "$i"
        local took
        took=$(jq -r '.duration_ms | floor' "$work/m$i.json")
        [ "$took" -ge $(( chunks - 1 )) ] || fail "mixer $i got $chunks chunks in $took ms: a pause was cut short"
        if [ -z "$shortest" ] || [ "$took" -lt "$shortest" ]; then shortest=$took; fi
    done
    note "$count mixers, $chunks chunks each; the quickest took $shortest ms"

    local first_finished last_connected
    first_finished=$(jq -s 'map(.event) | index("finished")' "$work/update.json")
    last_connected=$(jq -s 'map(.event) | rindex("connected")' "$work/update.json")
    [ "$last_connected" -lt "$first_finished" ] || fail "the transfers did not overlap"
    [ "$(jq -r .result "$work/report.jsonl" | grep -c '^ok$')" -eq "$count" ] || fail "not every record is ok"
    expect_no_temporaries
}

# Ctrl-C with many mixers connected (FLEET_MANY_MIXERS, default 32): the tool
# ends within 1 s (plus a margin for a loaded machine), every mixer's
# connection is closed (each emulator, reading on, sees it end at once rather
# than at its own time-out), and nothing is left behind.
case_many_interrupted()
{
    local count=${FLEET_MANY_MIXERS:-32} i
    topology "$count"
    make_image 4000000
    make_archive fw.upd "$work/firmware.img"

    for (( i = 1; i <= count; i++ )); do start_emulator "$i"; done
    start_update update --mixers "$count" --timeout 20
    wait_for_count update '.event == "connected"' "$count" 30
    wait_for_event update '.event == "progress"' 20

    local sent_at ended_at took
    sent_at=$(date +%s%N)
    kill -INT "$update_pid"
    wait_update
    ended_at=$(date +%s%N)
    took=$(( (ended_at - sent_at) / 1000000 ))
    expect_status 130
    note "ended $took ms after Ctrl-C with $count mixers connected"
    [ "$took" -lt 1500 ] || fail "the tool took $took ms to end (1 s promised, 0.5 s margin)"
    kill -0 "$update_pid" 2>/dev/null && fail "the tool is still running"

    local pid_name closed_by
    for (( i = 1; i <= count; i++ )); do
        pid_name="emulator_$i"
        wait "${!pid_name}" || true
    done
    closed_by=$(( ($(date +%s%N) - sent_at) / 1000000 ))
    note "every emulator had seen its connection end $closed_by ms after Ctrl-C"
    [ "$closed_by" -lt 5000 ] || fail "the emulators saw their connections end only after $closed_by ms"

    expect_interrupted_rows "$count"
    expect_no_temporaries
}

# A report that cannot be kept. One that cannot be opened (a missing folder,
# a folder, a read-only file) ends the run with 2 before anything is
# announced: the mixer hears nothing. One that fills up after the open (a
# full disk) costs the record: the mixer is served, the loss is named on
# stderr and as an event, and the run exits 1. The names hold a quote, a
# backslash and control characters, which the JSON events carry unharmed.
# The mounts are made inside the pc namespace's own mount namespace, which
# ip netns exec gives each command, so they go with it.
case_bad_reports()
{
    topology 1
    make_image 100000
    make_archive fw.upd "$work/firmware.img"
    local odd=$'he said "go"\\x\a\t'
    mkdir -p "$work/mnt" "$work/a folder"

    local name mount report wanted
    while IFS='|' read -r name mount report wanted; do
        report=$(eval "printf '%s' \"$report\"")
        if [ "$wanted" = 2 ]; then
            start_emulator 1 --no-connect --timeout 1.5
        else
            start_emulator 1
        fi
        status=0
        ip netns exec "$ns-pc" env work="$work" odd="$odd" XDG_STATE_HOME="$work/state" \
            bash -c "$mount"' && exec env TMPDIR="$1" "$2" "$3" --json --timeout 20 --report "$4"' \
            _ "$work/tmp" "$bin/mixer-update" "$work/fw.atc" "$report" \
            >"$work/update.json" 2>"$work/update.err" || status=$?
        [ "$status" -eq "$wanted" ] || { cat "$work/update.json" "$work/update.err" >&2; fail "$name: exit $status, wanted $wanted"; }
        finish_emulator 1
        jq -e .event "$work/update.json" >/dev/null || fail "$name: stdout holds more than events"
        jq -e --arg file "$report" 'select(.event == "summary") | .reason | contains($file)' "$work/update.json" \
            >/dev/null || fail "$name: the summary does not name the report as it is"

        if [ "$wanted" = 2 ]; then
            grep -qF "mixer-update: cannot open the report $report for appending" "$work/update.err" \
                || fail "$name: stderr does not say the report cannot be opened"
            ! has_event '.event == "start"' || fail "$name: the run started"
            [ "$(jq -r '.sources | length' "$work/m1.json")" = 0 ] || fail "$name: an announcement was sent"
        else
            [ "$verdict" = ok ] || fail "$name: the mixer was not served ($verdict)"
            cmp -s "$work/m1.img" "$work/firmware.img" || fail "$name: the image differs"
            grep -qF "mixer-update: cannot append to $report: " "$work/update.err" \
                || fail "$name: stderr does not name the lost record"
            jq -s -e --arg file "$report" 'any(.[]; .event == "report-failed" and .file == $file)' \
                "$work/update.json" >/dev/null || fail "$name: no report-failed event names the report"
            [ "$(summary updated)" = 1 ] || fail "$name: the mixer's row is not updated"
        fi
        expect_no_temporaries
    done <<'CASES'
missing folder|true|$work/no such $odd/log.jsonl|2
a folder|true|$work/a folder|2
read-only file|mount -t tmpfs -o size=64k tmpfs "$work/mnt" && touch "$work/mnt/log $odd" && mount -o remount,ro "$work/mnt"|$work/mnt/log $odd|2
full disk|mount -t tmpfs -o size=4k tmpfs "$work/mnt" && touch "$work/mnt/log $odd" && { head -c 65536 /dev/zero >"$work/mnt/fill" 2>/dev/null; true; }|$work/mnt/log $odd|1
CASES
}

# A host that is routed to the pc, and never heard an announcement, gets not
# a byte: it is refused, named on stderr and as an event, and the mixer on the
# link that comes next is updated byte-exact in the same run.
case_routed_host_refused()
{
    topology 1
    "$root/scripts/netns.sh" routed "$ns"
    make_image 200000
    make_archive fw.upd "$work/firmware.img"

    start_update update --mixers 1 --timeout 30
    wait_for_event update '.event == "start"' 10
    connect_from_far "$work/far.bytes"
    [ ! -s "$work/far.bytes" ] || fail "the routed host got $(stat -c %s "$work/far.bytes") bytes"
    wait_for_event update '.event == "refused" and .address == "10.60.0.2"' 10
    grep -q "10.60.0.2 is not on a network this PC announces on; refused" "$work/update.err" \
        || fail "the refusal is not on stderr"
    has_event '.event == "connected"' && fail "the routed host counted as a mixer"

    start_emulator 1
    wait_update
    expect_status 0
    expect_received 1
}

# Every transfer is recorded in the user's update history, with the mixer's
# hardware address from the neighbour table, the adapter, the archive and the
# image; --history reads it back, as a table, as JSON and for one mixer.
case_history_records_mac()
{
    topology 2
    give_known_macs 2
    make_image 150000
    make_archive fw.upd "$work/firmware.img"
    local image_sha archive_sha
    image_sha=$(sha256sum "$work/firmware.img" | cut -d' ' -f1)
    archive_sha=$(sha256sum "$work/fw.atc" | cut -d' ' -f1)

    start_emulator 1
    start_emulator 2 --drop-after 40000
    run_update --mixers 2 --timeout 20
    expect_status 1
    finish_emulator 1
    finish_emulator 2

    [ "$(stat -c %a "$(history_file)")" = 600 ] || fail "the history is readable by others"
    on_pc "$bin/mixer-update" --history --json >"$work/history.json" 2>"$work/history.err" \
        || fail "--history failed: $(cat "$work/history.err")"
    [ "$(jq -s length "$work/history.json")" = 2 ] || fail "not two records: $(cat "$work/history.json")"

    local i record
    for i in 1 2; do
        record=$(jq -c --arg mixer "$(mixer_address "$i")" 'select(.mixer == $mixer)' "$work/history.json")
        [ "$(jq -r .mixer_mac <<<"$record")" = "$(mixer_mac "$i")" ] || fail "mixer $i: recorded MAC in $record"
        [ "$(jq -r .adapter <<<"$record")" = 10.77.0.1 ] || fail "mixer $i: adapter in $record"
        [ "$(jq -r .image_sha256 <<<"$record")" = "$image_sha" ] || fail "mixer $i: image digest in $record"
        [ "$(jq -r .archive_sha256 <<<"$record")" = "$archive_sha" ] || fail "mixer $i: archive digest in $record"
        [ "$(jq -r '[.archive, .entry, .image_size, .program] | join(" ")' <<<"$record")" = "fw.atc fw.upd 150000 mixer-update" ] \
            || fail "mixer $i: archive, entry, size or program in $record"
        [[ $(jq -r .time <<<"$record") =~ ^20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\.[0-9]{3}Z$ ]] \
            || fail "mixer $i: time in $record"
    done
    jq -s -e 'any(.[]; .mixer == "10.77.0.11" and .code == "ok" and .bytes_sent == 150000)' "$work/history.json" >/dev/null \
        || fail "the updated mixer's record"
    jq -s -e 'any(.[]; .mixer == "10.77.0.12" and .code != "ok" and .bytes_sent < 150000)' "$work/history.json" >/dev/null \
        || fail "the dropped mixer's record"

    on_pc "$bin/mixer-update" --history --mixer "$(mixer_mac 2 | tr a-f A-F)" --json >"$work/one.json"
    [ "$(jq -r -s 'map(.mixer) | join(",")' "$work/one.json")" = 10.77.0.12 ] || fail "--mixer MAC: $(cat "$work/one.json")"
    on_pc "$bin/mixer-update" --history --mixer 10.77.0.11 >"$work/table.txt"
    [ "$(wc -l <"$work/table.txt")" = 2 ] || fail "--mixer ADDRESS table: $(cat "$work/table.txt")"
    grep -qE "^20[-0-9T:.]+Z  $(mixer_mac 1)  10\.77\.0\.11 +${image_sha:0:12} +ok " "$work/table.txt" \
        || fail "the table row: $(cat "$work/table.txt")"
}

# A firewall that certainly blocks the mixer's connection is named at once,
# on stderr and as a firewall-blocks event with its profiles, cause and rule,
# and the update goes on; no verdict, or an answer the tool cannot read as a
# certain block, says nothing at all. The verdict comes through the test
# seam, since no system here has a firewall the tool can read.
case_firewall_named()
{
    topology 1
    make_image 60000
    make_archive fw.upd "$work/firmware.img"

    local name given profiles cause rule line
    while IFS='|' read -r name given profiles cause rule line; do
        start_emulator 1
        if [ "$name" = "no seam" ]; then
            run_update --timeout 20
        else
            status=0
            on_pc env MIXER_UPDATE_TEST_FIREWALL="$given" "$bin/mixer-update" "$work/fw.atc" --json --timeout 20 \
                >"$work/update.json" 2>"$work/update.err" || status=$?
        fi
        expect_status 0
        expect_received 1

        if [ -z "$cause" ]; then
            ! grep -q firewall "$work/update.err" || fail "$name: stderr names a firewall: $(cat "$work/update.err")"
            ! has_event '.event == "firewall-blocks"' || fail "$name: a firewall-blocks event"
            continue
        fi
        grep -qxF "mixer-update: $line" "$work/update.err" \
            || fail "$name: stderr does not say it: $(cat "$work/update.err")"
        [ "$(jq -c 'select(.event == "firewall-blocks") | [.profiles, .cause, .rule, .message]' "$work/update.json")" \
            = "$(jq -c -n --argjson profiles "$profiles" --arg cause "$cause" --arg rule "$rule" --arg line "$line" \
                '[$profiles, $cause, $rule, $line]')" ] \
            || fail "$name: the event: $(jq -c 'select(.event == "firewall-blocks")' "$work/update.json")"
        # Said once the port is open and the announcements began, before any mixer.
        [ "$(jq -s -r 'map(.event) | .[index("start") + 1]' "$work/update.json")" = firewall-blocks ] \
            || fail "$name: the event does not follow the start at once"
    done <<'CASES'
rule for the program|rule-for-program:public:Block it|["Public"]|rule-for-program|Block it|The Windows firewall blocks this program on Public networks (inbound rule "Block it"): the mixer cannot connect until the program is allowed. Open "Windows Defender Firewall with Advanced Security", Inbound Rules, and disable that rule.
rule for the port|rule-for-port:domain,private:Port 54000|["Domain","Private"]|rule-for-port|Port 54000|The Windows firewall blocks TCP port 54000 on Domain, Private networks (inbound rule "Port 54000"): the mixer cannot connect until the program is allowed. Open "Windows Defender Firewall with Advanced Security", Inbound Rules, and disable that rule.
all inbound blocked|block-all:private|["Private"]|block-all||The Windows firewall blocks all incoming connections on Private networks: the mixer cannot connect until the program is allowed. In Windows Security, Firewall & network protection, open the Private network and turn off "Blocks all incoming connections".
no seam||||||
unknown cause|maybe:public:Block it|||||
no profile|rule-for-program::Block it|||||
rule without a name|rule-for-port:public|||||
CASES
}

cases="three_at_once one_drops one_never_connects interrupted interface_restricts errors sequential"
cases="$cases switched_off_adapter only_switched_off unplugged_then_plugged one_stalls scan_then_mixer many_at_once many_interrupted"
cases="$cases routed_host_refused bad_reports history_records_mac firewall_named"
[[ " $cases " == *" $case "* ]] || fail "unknown case $case (cases: $cases)"
"case_$case"
echo "PASS: $case"
