#!/usr/bin/env bash
# mixer-update with many mixers against one, measured as a user would run it.
#
#   bench/fleet/mixer-update-at-scale.sh BIN_DIR [MIXERS] [IMAGE_BYTES]
#
# Runs mixer-update --mixers 1, then --mixers MIXERS (default 64), each time
# against as many mixer emulators, each in a network namespace of its own
# (scripts/netns.sh fleet), with an image of IMAGE_BYTES (default 2000000).
# Prints, from the tool's own report records: the span from the first
# accepted mixer to the last one finished, its ratio to the single mixer's
# (goal for 64: <= 1.2), the slowest mixer's own transfer time against the
# single one's, and the tool's processor time (user and system,
# from /usr/bin/time) over its whole run and per second of the span (goal:
# <= 0.5 core). Every image must arrive byte-exact. Then the same mixers
# are served by bench-bare-fleet, the bare sender that announces and accepts
# and nothing else, and the processor time of the two is compared (goal for
# 64: <= 1.15).
#
# Both runs are made on two beds, one after the other:
#   shared  the kernel carries each packet through the bridge into the
#           emulator's socket, and wakes the emulator, in the time of the
#           program that sent it: the mixers' receiving is billed to
#           mixer-update, as it never is on a real network
#   apart   the bridge receives the pc's packets on a kernel thread of its
#           own (scripts/netns.sh receive-apart), as a switch does on its
#           own processor: mixer-update's time is its own sending
# Needs root; nothing leaves the namespaces it makes. Not a test: timing
# figures mean little on a loaded machine, so it prints the load average
# beside them.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 BIN_DIR [MIXERS] [IMAGE_BYTES]" >&2; exit 2; }
bin=$(cd "$1" && pwd)
many=${2:-64}
size=${3:-2000000}
[ "$(id -u)" -eq 0 ] || { echo "needs root for the network namespaces" >&2; exit 1; }

ns="zrvsc$$"
work=$(mktemp -d /tmp/zrv-scale.XXXXXX)
started_pids=()
cleanup()
{
    local pid
    for pid in "${started_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    "$root/scripts/netns.sh" down "$ns" || true
    [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

"$bin/make-test-archive" --image "$work/firmware.img" "$size" >/dev/null
"$bin/make-test-archive" "$work/fw.atc" fw.upd "$work/firmware.img" >/dev/null
sha=$(sha256sum "$work/firmware.img" | cut -d' ' -f1)
"$root/scripts/netns.sh" fleet "$ns" "$many"
mkdir "$work/tmp"

# start_emulators COUNT : COUNT emulators, each listening before it returns,
# so that what follows measures the sender rather than how fast the
# emulators start. Their pids go to emulators.
start_emulators()
{
    local count=$1 i tries
    rm -f "$work"/m*.json "$work/report.jsonl"
    emulators=()
    for (( i = 1; i <= count; i++ )); do
        ip netns exec "$ns-m$i" "$bin/mixer-emulator" --timeout 120 --expect-sha256 "$sha" >"$work/m$i.json" 2>/dev/null &
        started_pids+=($!)
        emulators+=($!)
    done
    for (( i = 1; i <= count; i++ )); do
        for (( tries = 0; tries < 500; tries++ )); do
            [ -n "$(ip netns exec "$ns-m$i" ss -Hlun 'sport = :56000')" ] && break
            sleep 0.01
        done
    done
}

# byte_exact COUNT -> how many emulators got the image whole
byte_exact()
{
    local i exact=0
    for i in "${emulators[@]}"; do wait "$i" || true; done
    for (( i = 1; i <= $1; i++ )); do
        grep -q '"verdict": *"ok"' "$work/m$i.json" && exact=$(( exact + 1 ))
    done
    echo "$exact"
}

# measure_bare COUNT -> prints "cpu_s exact": the bare sender (announcing,
# accepting and the same framing and pauses, nothing else) on the same bed
measure_bare()
{
    local count=$1
    start_emulators "$count"
    ip netns exec "$ns-pc" /usr/bin/time -f "%U %S %e" -o "$work/time.txt" \
        "$bin/bench-bare-fleet" "$work/firmware.img" "$count" 60 >"$work/bare.out" 2>&1 || true
    local exact user system wall
    exact=$(byte_exact "$count")
    read -r user system wall <"$work/time.txt"
    echo "$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }') $exact"
}

# measure COUNT -> prints "span_s slowest_s cpu_s wall_s exact"
measure()
{
    local count=$1
    start_emulators "$count"
    ip netns exec "$ns-pc" env TMPDIR="$work/tmp" XDG_STATE_HOME="$work/state" /usr/bin/time -f "%U %S %e" -o "$work/time.txt" \
        "$bin/mixer-update" "$work/fw.atc" --json --mixers "$count" --timeout 60 --report "$work/report.jsonl" \
        >"$work/update.json" 2>"$work/update.err" || true
    local exact
    exact=$(byte_exact "$count")

    local span slowest cpu wall
    span=$(jq -s '[.[] | ((.time | sub("\\.[0-9]+Z$"; "Z") | fromdate) + (.time | capture("\\.(?<ms>[0-9]+)Z$").ms | tonumber / 1000))
                  as $finished | { finished: $finished, started: ($finished - .duration_s) }]
                  | (map(.finished) | max) - (map(.started) | min)' "$work/report.jsonl")
    slowest=$(jq -s 'map(.duration_s) | max' "$work/report.jsonl")
    read -r user system wall <"$work/time.txt"
    cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
    echo "$span $slowest $cpu $wall $exact"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
rows=()
floors=()
status=0
for bed in shared apart; do
    [ "$bed" = apart ] && "$root/scripts/netns.sh" receive-apart "$ns"
    read -r one_span one_slowest one_cpu one_wall one_exact < <(measure 1)
    read -r many_span many_slowest many_cpu many_wall many_exact < <(measure "$many")
    rows+=("$bed 1 $one_span $one_slowest $one_cpu $one_wall $one_exact $one_span $one_slowest")
    rows+=("$bed $many $many_span $many_slowest $many_cpu $many_wall $many_exact $one_span $one_slowest")
    read -r bare_cpu bare_exact < <(measure_bare "$many")
    floors+=("$bed $many $many_cpu $bare_cpu $bare_exact")
done
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"

printf '%s\n' "${rows[@]}" | awk -v size="$size" '
    NR == 1 {
        printf "image %d bytes; mixer-update --mixers N against N emulators in namespaces of their own\n", size
        printf "%7s %7s %8s %12s %10s %15s %7s %8s %14s %11s\n", "bed", "mixers", "span_s", "time_vs_one", "slowest_s",
               "slowest_vs_one", "cpu_s", "wall_s", "cores_in_span", "byte_exact"
    }
    {
        printf "%7s %7d %8.3f %12.3f %10.3f %15.3f %7.2f %8.2f %14.2f %8d/%d\n", $1, $2, $3, $3 / $8, $4, $4 / $9,
               $5, $6, $5 / $3, $7, $2
        if ($7 != $2) inexact = 1
    }
    END {
        printf "goals for 64: time_vs_one <= 1.2, cores_in_span <= 0.5 (apart: what the pc itself spends), every image byte-exact\n"
        exit inexact
    }' || status=1

# The floor: the same mixers served by the bare sender on the same bed.
printf '%s\n' "${floors[@]}" | awk '
    NR == 1 { printf "%7s %7s %16s %11s %12s %11s\n", "bed", "mixers", "mixer_update_cpu", "bare_cpu", "cpu_vs_bare", "byte_exact" }
    {
        printf "%7s %7d %16.2f %11.2f %12.2f %8d/%d\n", $1, $2, $3, $4, ($4 > 0 ? $3 / $4 : 0), $5, $2
        if ($5 != $2) inexact = 1
    }
    END { printf "goal for 64: cpu_vs_bare <= 1.15\n"; exit inexact }' || status=1
exit "$status"
