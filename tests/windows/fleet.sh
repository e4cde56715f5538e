#!/usr/bin/env bash
# mixer-update.exe under Wine updates eight Linux mixer emulators at once
# (WINE_FLEET_MIXERS to change it): the tool and its wineserver in the pc
# namespace of scripts/netns.sh fleet, each emulator in a mixer namespace of
# its own. Checks the exit code, every image byte-exact, that the transfers
# overlapped, and that the private copy of the image is gone; prints each
# mixer's pacing efficiency, and that Wine's unknown firewall answer names no
# firewall. Then a firewall block fed in through the test seam, a routed host,
# Ctrl-C mid-transfer, the only cable pulled and plugged in during the wait, a
# switched-off adapter listed before the mixers' one, and one alone. Called by
# scripts/test-windows.sh after the build.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
exe=$root/build-windows/bin/mixer-update.exe
host=$root/build-windows-tests
work=$root/build-windows/fleet
tag=zrvwf$$
log_tag=fleet
mixers=${WINE_FLEET_MIXERS:-8}
# shellcheck source=tests/windows/wine-namespace.sh
source "$root/tests/windows/wine-namespace.sh"

[ -f "$exe" ] || { log "no mixer-update.exe: run scripts/build-windows.sh first"; exit 1; }

log "building the Linux mixer emulator and archive writer"
mkdir -p "$host"
cmake --preset tools >/dev/null
cmake --build --preset tools -j "$(nproc)" >"$host/tools.log" 2>&1 \
    || { cat "$host/tools.log"; exit 1; }

rm -rf "$work" && mkdir -p "$work"
"$host/bin/make-test-archive" --image "$work/firmware.img" 1000000 >/dev/null
"$host/bin/make-test-archive" "$work/fw.atc" fw.upd "$work/firmware.img" >/dev/null
sha=$(sha256sum "$work/firmware.img" | cut -d' ' -f1)

pc=$tag-pc
prefix=$wine_home/fleet
"$root/scripts/netns.sh" fleet "$tag" "$mixers"
adopt_namespace "$pc"
adopt_namespace "$tag-br"
for (( i = 1; i <= mixers; i++ )); do adopt_namespace "$tag-m$i"; done
# Each mixer has a hardware address of its own, which the history must record.
mixer_mac() { printf '02:5a:52:00:03:%02x\n' "$1"; }
for (( i = 1; i <= mixers; i++ )); do
    ip -n "$tag-m$i" link set dev veth0 down
    ip -n "$tag-m$i" link set dev veth0 address "$(mixer_mac "$i")"
    ip -n "$tag-m$i" link set dev veth0 up
done
start_wine "$pc" "$prefix"
# The prefix outlives the run: its user's update history starts empty, so
# that the records read back are this run's.
rm -f "$prefix"/drive_c/users/*/AppData/Local/ZRV417KLV_UPDATE/history*.jsonl

for (( i = 1; i <= mixers; i++ )); do
    ip netns exec "$tag-m$i" "$host/bin/mixer-emulator" --timeout 120 --expect-sha256 "$sha" \
        --output "$work/m$i.img" >"$work/m$i.json" 2>"$work/m$i.err" &
    started_pids+=($!)
    eval "emulator_$i=$!"
done

log "mixer-update.exe --mixers $mixers"
status=0
# Through files, never a pipe: Wine's helper processes would hold a pipe open
# for as long as the wineserver lives.
wine_env "$pc" "$prefix" DISPLAY= "$runner" "$exe" "Z:${work//\//\\}\\fw.atc" --mixers "$mixers" --timeout 60 --json \
    --report "Z:${work//\//\\}\\report.jsonl" >"$work/update.json" 2>"$work/update.err" || status=$?
tr -d '\r' <"$work/update.json" >"$work/events.json"

failures=()
not() { ! "$@"; }
holds() { jq -s -e "$1" "$2" >/dev/null; } # JQ_CONDITION FILE
check() # DESCRIPTION COMMAND...
{
    local description=$1; shift
    if "$@"; then log "  ok: $description"; else log "  FAILED: $description"; failures+=("$description"); fi
}

for (( i = 1; i <= mixers; i++ )); do
    pid_name="emulator_$i"
    wait "${!pid_name}" || true
done

check "mixer-update.exe ended with 0 (was $status)" [ "$status" -eq 0 ]
for (( i = 1; i <= mixers; i++ )); do
    check "mixer $i's verdict is ok" grep -q '"verdict": *"ok"' "$work/m$i.json"
    check "mixer $i's image arrived byte-exact" cmp -s "$work/firmware.img" "$work/m$i.img"
done
check "the transfers ran at once" \
    holds '(map(.event) | rindex("connected")) < (map(.event) | index("finished"))' "$work/events.json"
check "every row is ok" \
    holds "[.[] | select(.event == \"finished\" and .result == \"ok\")] | length == $mixers" "$work/events.json"
check "the report holds $mixers records" [ "$(wc -l <"$work/report.jsonl")" -eq "$mixers" ]
check "the private copy of the image is gone" \
    [ -z "$(find "$prefix/drive_c" -name 'mixer-update-*' 2>/dev/null)" ]

for (( i = 1; i <= mixers; i++ )); do
    bytes=$(jq -r .bytes_received "$work/m$i.json")
    duration=$(jq -r .duration_ms "$work/m$i.json")
    log "  pacing, mixer $i: $bytes bytes in $duration ms; efficiency $(awk -v b="$bytes" -v d="$duration" \
        'BEGIN { chunks = int ((b + 1023) / 1024); printf "%.2f (%d chunks of 1 ms each)", chunks / d, chunks }')"
done

# The Windows tool keeps its history under %LOCALAPPDATA% of the prefix's user.
history=$(find "$prefix/drive_c/users" -path '*/ZRV417KLV_UPDATE/history.jsonl' 2>/dev/null | head -1)
check "the update history was written" [ -n "$history" ]
for (( i = 1; i <= mixers; i++ )); do
    check "mixer $i's record has its MAC $(mixer_mac "$i")" holds \
        "any(.[]; .mixer == \"10.77.0.$(( 10 + i ))\" and .mixer_mac == \"$(mixer_mac "$i")\" and .code == \"ok\")" \
        "${history:-/dev/null}"
done
wine_env "$pc" "$prefix" DISPLAY= "$runner" "$exe" --history --mixer "$(mixer_mac 3)" --json \
    >"$work/history-one.json" 2>"$work/history-one.err" || true
tr -d '\r' <"$work/history-one.json" >"$work/history-one-events.json"
check "--history --mixer MAC gives that mixer's record" \
    holds 'length == 1 and .[0].mixer == "10.77.0.13"' "$work/history-one-events.json"

# Wine's firewall interface answers nothing usable, which is an unknown
# verdict: the run above said nothing of a firewall.
check "no firewall is named on stderr (Wine's answer is unknown)" not grep -qi firewall "$work/update.err"
check "no firewall-blocks event (Wine's answer is unknown)" not holds 'any(.[]; .event == "firewall-blocks")' "$work/events.json"

log "a firewall that certainly blocks, fed in through the test seam"
ip netns exec "$tag-m1" "$host/bin/mixer-emulator" --timeout 120 --expect-sha256 "$sha" \
    --output "$work/firewall.img" >"$work/firewall-m1.json" 2>"$work/firewall-m1.err" &
started_pids+=($!)
firewall_emulator=$!
status=0
wine_env "$pc" "$prefix" DISPLAY= MIXER_UPDATE_TEST_FIREWALL="rule-for-port:private,public:Port 54000" \
    "$runner" "$exe" "Z:${work//\//\\}\\fw.atc" --timeout 60 --json \
    >"$work/firewall.json" 2>"$work/firewall.err" || status=$?
wait "$firewall_emulator" || true
tr -d '\r' <"$work/firewall.json" >"$work/firewall-events.json"
tr -d '\r' <"$work/firewall.err" >"$work/firewall-stderr.txt"
export firewall_line='The Windows firewall blocks TCP port 54000 on Private, Public networks (inbound rule "Port 54000"): the mixer cannot connect until the program is allowed. Open "Windows Defender Firewall with Advanced Security", Inbound Rules, and disable that rule.'
check "stderr names the block" grep -qxF "mixer-update: $firewall_line" "$work/firewall-stderr.txt"
check "a firewall-blocks event names the profiles, the cause and the rule" holds \
    "any(.[]; .event == \"firewall-blocks\" and .profiles == [\"Private\", \"Public\"] and .cause == \"rule-for-port\"
              and .rule == \"Port 54000\" and .message == \$ENV.firewall_line)" "$work/firewall-events.json"
check "mixer-update.exe still updated the mixer and ended with 0 (was $status)" [ "$status" -eq 0 ]
check "the mixer's image arrived byte-exact" cmp -s "$work/firmware.img" "$work/firewall.img"

log "a routed host that never heard an announcement, then a mixer on the link"
"$root/scripts/netns.sh" routed "$tag"
adopt_namespace "$tag-rt"
adopt_namespace "$tag-far"
wine_env "$pc" "$prefix" DISPLAY= "$runner" "$exe" "Z:${work//\//\\}\\fw.atc" --timeout 60 --json \
    >"$work/routed.json" 2>"$work/routed.err" &
routed_wrapper=$!
started_pids+=("$routed_wrapper")
for (( i = 0; i < 300; i++ )); do
    grep -Eq '"event": ?"start"' "$work/routed.json" 2>/dev/null && break
    sleep 0.1
done
ip netns exec "$tag-far" timeout 20 bash -c 'exec 3<>/dev/tcp/10.77.0.1/54000 && cat <&3' >"$work/far.bytes" || true
for (( i = 0; i < 100; i++ )); do
    grep -Eq '"event": ?"refused"' "$work/routed.json" 2>/dev/null && break
    sleep 0.1
done
ip netns exec "$tag-m1" "$host/bin/mixer-emulator" --timeout 120 --expect-sha256 "$sha" \
    --output "$work/routed.img" >"$work/routed-m1.json" 2>"$work/routed-m1.err" &
started_pids+=($!)
routed_emulator=$!
status=0
wait "$routed_wrapper" || status=$?
wait "$routed_emulator" || true
tr -d '\r' <"$work/routed.json" >"$work/routed-events.json"
tr -d '\r' <"$work/routed.err" >"$work/routed-stderr.txt"
check "the routed host got nothing ($(stat -c %s "$work/far.bytes") bytes)" [ ! -s "$work/far.bytes" ]
check "a JSON event names the routed host" \
    holds 'any(.[]; .event == "refused" and .address == "10.60.0.2")' "$work/routed-events.json"
check "stderr names the routed host" \
    grep -q '10.60.0.2 is not on a network this PC announces on; refused' "$work/routed-stderr.txt"
check "mixer-update.exe then updated the mixer and ended with 0 (was $status)" [ "$status" -eq 0 ]
check "the mixer's image arrived byte-exact" cmp -s "$work/firmware.img" "$work/routed.img"

log "Ctrl-C in the middle of a transfer"
ip netns exec "$tag-m1" "$host/bin/mixer-emulator" --timeout 120 --read-delay-ms 5 \
    >"$work/slow.json" 2>"$work/slow.err" &
started_pids+=($!)
slow_emulator=$!
wine_env "$pc" "$prefix" DISPLAY= "$runner" "$exe" "Z:${work//\//\\}\\fw.atc" --json >"$work/interrupted.json" 2>&1 &
wrapper=$!
started_pids+=("$wrapper")
# The function's subshell ran ip, env, the runner and Wine one after another in
# one child process: the program.
program=""
for (( i = 0; i < 100; i++ )); do
    program=$(pgrep -P "$wrapper" | head -1 || true)
    [ -n "$program" ] && break
    sleep 0.1
done
for (( i = 0; i < 600; i++ )); do
    grep -qE '"event": *"progress"' "$work/interrupted.json" 2>/dev/null && break
    sleep 0.1
done
status=0
if [ -n "$program" ]; then
    kill -INT "$program"
    wait "$wrapper" || status=$?
fi
wait "$slow_emulator" || true
tr -d '\r' <"$work/interrupted.json" >"$work/interrupted-events.json"
check "mixer-update.exe ended with the interrupted code (was $status)" [ "$status" -eq 130 ]
check "the mixer's row is cancelled" \
    holds 'any(.[]; .event == "finished" and .result == "cancelled")' "$work/interrupted-events.json"
check "the mixer did not get a whole image" not grep -q '"verdict": *"ok"' "$work/slow.json"
check "the private copy of the image is gone" \
    [ -z "$(find "$prefix/drive_c" -name 'mixer-update-*' 2>/dev/null)" ]

# The pc's only adapter switched on with its cable pulled (the bridge's end
# down): Wine reads its operational status, the tool names it as unplugged
# and waits; once the cable is in, it announces again and the mixer is
# updated in the same run.
log "the only cable pulled, then plugged in during the wait"
"$root/scripts/netns.sh" unplug "$tag"
ip netns exec "$tag-m1" "$host/bin/mixer-emulator" --timeout 120 --expect-sha256 "$sha" \
    --output "$work/plugged.img" >"$work/plugged-m1.json" 2>"$work/plugged-m1.err" &
started_pids+=($!)
plugged_emulator=$!
wine_env "$pc" "$prefix" DISPLAY= "$runner" "$exe" "Z:${work//\//\\}\\fw.atc" --timeout 60 --json \
    >"$work/plugged.json" 2>"$work/plugged.err" &
plugged_wrapper=$!
started_pids+=("$plugged_wrapper")
unplugged_seen=no
for (( i = 0; i < 300; i++ )); do
    grep -qE '"event": *"adapter-skipped"' "$work/plugged.json" 2>/dev/null && { unplugged_seen=yes; break; }
    sleep 0.1
done
# Still waiting with the cable out: nothing connected, nothing ended.
sleep 1
still_waiting=no
kill -0 "$plugged_wrapper" 2>/dev/null && ! grep -qE '"event": *"connected"' "$work/plugged.json" && still_waiting=yes
"$root/scripts/netns.sh" plug "$tag"
status=0
wait "$plugged_wrapper" || status=$?
wait "$plugged_emulator" || true
tr -d '\r' <"$work/plugged.json" >"$work/plugged-events.json"
tr -d '\r' <"$work/plugged.err" >"$work/plugged-stderr.txt"
check "an adapter-skipped event came while the cable was out" [ "$unplugged_seen" = yes ]
check "the event names the adapter as unplugged" \
    holds 'any(.[]; .event == "adapter-skipped" and .address == "10.77.0.1" and .reason == "the cable is unplugged")' \
    "$work/plugged-events.json"
check "stderr names the adapter as unplugged" \
    grep -q 'not announcing on 10.77.0.1: the cable is unplugged' "$work/plugged-stderr.txt"
check "the wait went on with the cable out" [ "$still_waiting" = yes ]
check "the adapter announced again once the cable was in" \
    holds 'map(.event) | index("adapter-announcing") as $back | $back != null and $back < index("connected")' \
    "$work/plugged-events.json"
check "mixer-update.exe then updated the mixer and ended with 0 (was $status)" [ "$status" -eq 0 ]
check "the mixer's image arrived byte-exact" cmp -s "$work/firmware.img" "$work/plugged.img"

# A switched-off adapter (10.213.8.1/24, its link down, its address kept)
# listed before the pc's link to the bridge. With "only", the pc keeps
# nothing but the switched-off adapter.
switch_off_first_adapter() { "$root/scripts/netns.sh" switch-off "$tag" "$@"; } # [only]

log "a switched-off adapter first, the mixer behind the second"
switch_off_first_adapter
ip netns exec "$tag-m1" "$host/bin/mixer-emulator" --timeout 120 --expect-sha256 "$sha" \
    --output "$work/off.img" >"$work/off.json" 2>"$work/off.err" &
started_pids+=($!)
off_emulator=$!
status=0
wine_env "$pc" "$prefix" DISPLAY= "$runner" "$exe" "Z:${work//\//\\}\\fw.atc" --timeout 60 --json \
    >"$work/off-update.json" 2>"$work/off-update.err" || status=$?
wait "$off_emulator" || true
tr -d '\r' <"$work/off-update.json" >"$work/off-events.json"
tr -d '\r' <"$work/off-update.err" >"$work/off-stderr.txt"
check "mixer-update.exe ended with 0 (was $status)" [ "$status" -eq 0 ]
check "the mixer's image arrived byte-exact" cmp -s "$work/firmware.img" "$work/off.img"
check "the switched-off adapter is listed first" \
    holds 'any(.[]; .event == "start" and (.interfaces | join(",")) == "10.213.8.1,10.77.0.1")' "$work/off-events.json"
check "a JSON event names the adapter" \
    holds 'any(.[]; .event == "adapter-skipped" and .address == "10.213.8.1")' "$work/off-events.json"
check "stderr names the adapter" grep -q 'not announcing on 10.213.8.1' "$work/off-stderr.txt"
check "the private copy of the image is gone" \
    [ -z "$(find "$prefix/drive_c" -name 'mixer-update-*' 2>/dev/null)" ]

log "nothing but a switched-off adapter"
switch_off_first_adapter only
status=0
started_at=$(date +%s%N)
wine_env "$pc" "$prefix" DISPLAY= "$runner" "$exe" "Z:${work//\//\\}\\fw.atc" --timeout 20 --json \
    >"$work/only-update.json" 2>"$work/only-update.err" || status=$?
took=$(( ($(date +%s%N) - started_at) / 1000000 ))
tr -d '\r' <"$work/only-update.json" >"$work/only-events.json"
tr -d '\r' <"$work/only-update.err" >"$work/only-stderr.txt"
check "mixer-update.exe ended with 8 (was $status)" [ "$status" -eq 8 ]
check "it ended within 5 s of its start (took $took ms)" [ "$took" -lt 5000 ]
check "stderr names the adapter" grep -q 'not announcing on 10.213.8.1' "$work/only-stderr.txt"
check "a JSON event names the adapter" \
    holds 'any(.[]; .event == "adapter-skipped" and .address == "10.213.8.1")' "$work/only-events.json"
check "the private copy of the image is gone" \
    [ -z "$(find "$prefix/drive_c" -name 'mixer-update-*' 2>/dev/null)" ]

if [ ${#failures[@]} -gt 0 ]; then
    sed 's/^/    /' "$work/events.json" "$work/update.err" "$work"/m*.json "$work/interrupted-events.json" \
        "$work/firewall-events.json" "$work/firewall-stderr.txt" \
        "$work/routed-events.json" "$work/routed-stderr.txt" "${history:-/dev/null}" \
        "$work/plugged-events.json" "$work/plugged-stderr.txt" \
        "$work/off-events.json" "$work/off-stderr.txt" "$work/off.json" "$work/only-events.json" "$work/only-stderr.txt"
    exit 1
fi
log "mixer-update.exe updated $mixers emulators at once, stopped cleanly on Ctrl-C, and skipped a switched-off adapter"
