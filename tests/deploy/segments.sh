#!/usr/bin/env bash
# deploy/ansible/update-mixers.yml against a fleet of segment PCs built from
# network namespaces on this one machine.
#
#   segments.sh BUILD_DIR CASE     run one case (see the list at the bottom)
#
# NAME-c is the controller, where ansible-playbook runs. Segment PC K is
# NAME-sK-pc, made by scripts/netns.sh fleet together with its own bridge
# (NAME-sK-br) and three mixer namespaces (NAME-sK-m1..3, 10.77.0.11-13); a
# management link joins it to the controller (10.79.K.1 on the controller's
# side, 10.79.K.2 on the PC's), where the PC's own sshd listens. Nothing
# reaches this machine's real interfaces, and every namespace goes at the end.
# The PCs share this machine's files: each gets an install folder of its own,
# and their sshds give every session the same state folder, as one user's
# home shared by all of them would; the playbook must keep each PC's update
# history apart. Every mixer has a MAC of its own (emulator_mac).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "-- $*" >&2; }

[ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR CASE" >&2; exit 2; }
build=$(cd "$1" && pwd)
bin=$build/bin
case=$2
[ "$(id -u)" -eq 0 ] || fail "needs root for the network namespaces"
for tool in jq:jq ansible-playbook:ansible-core ssh:openssh-client ssh-keygen:openssh-client \
            /usr/sbin/sshd:openssh-server flock:util-linux; do
    command -v "${tool%%:*}" >/dev/null || fail "needs ${tool%%:*} (apt-get install ${tool#*:})"
done

ns="zrvsg$$"
work=$(mktemp -d /tmp/zrv-segments.XXXXXX)
segments=0
started_pids=()

cleanup()
{
    # Only what this run started: the emulators by the pids recorded, the
    # sshds by their pid files.
    local pid file k
    for pid in "${started_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for file in "$work"/ssh/s*.pid; do
        [ -f "$file" ] && kill "$(cat "$file")" 2>/dev/null || true
    done
    for (( k = 1; k <= segments; k++ )); do
        "$root/scripts/netns.sh" down "$ns-s$k" || true
    done
    ip netns del "$ns-c" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/ssh" "$work/home" "$work/remote-tmp" "$work/local-tmp" "$work/segments"

pc() { echo "$ns-s$1-pc"; }
mixer_address() { echo "10.77.0.$(( 10 + $1 ))"; }
emulator_mac() { printf '02:5a:52:00:%02x:%02x\n' "$1" "$2"; } # K I

#==============================================================================
# The fleet

# The portable tarball that `cmake --build --preset portable` writes, packed
# by one test at a time.
make_package()
{
    (
        flock 9
        cmake --build "$build" --target portable >"$work/package.log" 2>&1 \
            || { cat "$work/package.log" >&2; exit 1; }
        cp "$root/dist/ZRV417KLV_UPDATE-linux-x86_64.tar.gz" "$work/package.tar.gz"
    ) 9>"$build/portable.lock" || fail "cannot build the portable tarball"
}

make_archive() # IMAGE_SIZE
{
    "$bin/make-test-archive" --image "$work/firmware.img" "$1" >/dev/null
    "$bin/make-test-archive" "$work/fw.atc" fw.upd "$work/firmware.img" >/dev/null
    image_sha=$(sha256sum "$work/firmware.img" | cut -d' ' -f1)
    image_size=$1
}

# A key for the controller and a host key for the PCs, made for this run.
make_keys()
{
    ssh-keygen -q -t ed25519 -N '' -C "controller of $ns" -f "$work/ssh/id"
    ssh-keygen -q -t ed25519 -N '' -C "segment PCs of $ns" -f "$work/ssh/host_key"
    cp "$work/ssh/id.pub" "$work/ssh/authorized_keys"
    chmod 600 "$work/ssh/authorized_keys"
}

make_controller()
{
    ip netns add "$ns-c"
    ip -n "$ns-c" link set lo up
}

# Segment PC K: its bridge and mixers, its management link, its sshd.
make_segment() # K
{
    local k=$1 pc i
    pc=$(pc "$k")
    segments=$k
    "$root/scripts/netns.sh" fleet "$ns-s$k" 3
    for i in 1 2 3; do
        ip -n "$ns-s$k-m$i" link set dev veth0 address "$(emulator_mac "$k" "$i")"
    done
    ip -n "$ns-c" link add "mg$k" type veth peer name mgmt netns "$pc"
    ip -n "$ns-c" addr add "10.79.$k.1/24" dev "mg$k"
    ip -n "$pc" addr add "10.79.$k.2/24" dev mgmt
    ip -n "$ns-c" link set "mg$k" up
    ip -n "$pc" link set mgmt up
    echo "10.79.$k.2 $(cut -d' ' -f1,2 "$work/ssh/host_key.pub")" >>"$work/ssh/known_hosts"
    mkdir -p "$work/state"
    cat >"$work/ssh/s$k.conf" <<EOF
ListenAddress 10.79.$k.2:22
HostKey $work/ssh/host_key
PidFile $work/ssh/s$k.pid
AuthorizedKeysFile $work/ssh/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
SetEnv XDG_STATE_HOME=$work/state
Subsystem sftp internal-sftp
EOF
    start_sshd "$k"
}

start_sshd() # K
{
    local k=$1 i
    mkdir -p /run/sshd
    ip netns exec "$(pc "$k")" /usr/sbin/sshd -f "$work/ssh/s$k.conf" -E "$work/ssh/s$k.log" \
        || fail "sshd of segment $k did not start: $(cat "$work/ssh/s$k.log")"
    for (( i = 0; i < 100; i++ )); do
        [ -s "$work/ssh/s$k.pid" ] && ip netns exec "$ns-c" bash -c "exec 3<>/dev/tcp/10.79.$k.2/22" 2>/dev/null \
            && return 0
        sleep 0.1
    done
    fail "sshd of segment $k does not listen"
}

stop_sshd() # K
{
    local k=$1 pid i
    pid=$(cat "$work/ssh/s$k.pid")
    kill "$pid"
    for (( i = 0; i < 50; i++ )); do
        kill -0 "$pid" 2>/dev/null || { rm -f "$work/ssh/s$k.pid"; return 0; }
        sleep 0.1
    done
    fail "sshd of segment $k did not stop"
}

start_emulator() # K I [mixer-emulator options...]
{
    local k=$1 i=$2; shift 2
    ip netns exec "$ns-s$k-m$i" "$bin/mixer-emulator" --timeout 300 --output "$work/s$k-m$i.img" "$@" \
        >"$work/s$k-m$i.json" 2>&1 &
    started_pids+=($!)
    eval "emulator_${k}_$i=$!"
}

finish_emulator() # K I -> $verdict
{
    local pid_name="emulator_$1_$2"
    wait "${!pid_name}" || true
    verdict=$(jq -r .verdict "$work/s$1-m$2.json" 2>/dev/null || echo none)
}

expect_received() # K I
{
    finish_emulator "$1" "$2"
    [ "$verdict" = ok ] || fail "segment $1, mixer $2: verdict $verdict"
    cmp -s "$work/s$1-m$2.img" "$work/firmware.img" || fail "segment $1, mixer $2: the image differs"
}

expect_nothing_received() # K
{
    local i
    for i in 1 2 3; do
        [ ! -s "$work/s$1-m$i.img" ] || fail "segment $1, mixer $i got an image"
    done
}

# Every mixer of each segment given has the image, and the segment kept and
# handed back its report.
expect_updated() # K...
{
    local k i
    for k in "$@"; do
        for i in 1 2 3; do expect_received "$k" "$i"; done
        expect_segment_files "$k"
    done
}

# One inventory line per host: "K VARIABLE=VALUE ...", for the host
# segment-K, which is segment PC K with an install folder of its own unless
# the line gives ansible_host or install_dir.
write_inventory()
{
    local k variables pair
    {
        echo "segment_pcs:"
        echo "  hosts:"
        while read -r k variables; do
            echo "    segment-$k:"
            [[ " $variables " == *" ansible_host="* ]] || echo "      ansible_host: 10.79.$k.2"
            [[ " $variables " == *" install_dir="* ]] || echo "      install_dir: $work/segments/s$k"
            for pair in $variables; do
                echo "      ${pair%%=*}: ${pair#*=}"
            done
        done
        echo "  vars:"
        echo "    ansible_user: root"
        echo "    ansible_ssh_private_key_file: $work/ssh/id"
        echo "    ansible_ssh_common_args: -o UserKnownHostsFile=$work/ssh/known_hosts -o StrictHostKeyChecking=yes"
        echo "    ansible_python_interpreter: /usr/bin/python3"
    } >"$work/inventory.yml"
}

# The one command, from the controller's namespace; its exit status in
# $status, the summary in $work/out/summary.json.
run_playbook()
{
    status=0
    mkdir -p "$work/out"
    local started=$SECONDS
    (cd "$work" && ip netns exec "$ns-c" env HOME="$work/home" ANSIBLE_NOCOLOR=1 \
        ANSIBLE_SSH_ARGS='-o ControlMaster=no -o ControlPath=none' \
        ANSIBLE_REMOTE_TEMP="$work/remote-tmp" ANSIBLE_LOCAL_TEMP="$work/local-tmp" \
        ansible-playbook -i inventory.yml "$root/deploy/ansible/update-mixers.yml" \
            -e archive=fw.atc -e package=package.tar.gz -e summary=out/summary.json) \
        >"$work/playbook.log" 2>&1 || status=$?
    note "ansible-playbook exited with $status after $(( SECONDS - started )) s"
    if [ -f "$work/out/summary.json" ]; then
        note "the table:"; cat "$work/out/summary.txt" >&2
        note "the summary:"; cat "$work/out/summary.json" >&2
    fi
    grep -E '^\[WARNING\]|DEPRECATION' "$work/playbook.log" >&2 || true
}

expect_status() # WANTED (0 or "non-zero")
{
    if { [ "$1" = 0 ] && [ "$status" -ne 0 ]; } || { [ "$1" != 0 ] && [ "$status" -eq 0 ]; }; then
        tail -n 60 "$work/playbook.log" >&2
        fail "ansible-playbook exited with $status, wanted $1"
    fi
}

# The summary's rows as "host mixer bytes result" lines, sorted.
summary_rows()
{
    jq -r '.rows[] | [.host, (.mixer // "-"), (.bytes // "-"), .result] | join(" ")' "$work/out/summary.json" | sort
}

expect_rows() # EXPECTED (lines of "host mixer bytes result")
{
    local got
    got=$(summary_rows)
    [ "$got" = "$(echo "$1" | sort)" ] || { echo "$got" >&2; fail "the summary's rows differ from the mixers' own verdicts"; }
}

ok_rows() # K... : three ok rows per segment given
{
    local k i
    for k in "$@"; do
        for i in 1 2 3; do
            echo "segment-$k $(mixer_address "$i") $image_size ok"
        done
    done
}

summary_field() { jq -r ".$1" "$work/out/summary.json"; }

# Every updated segment kept its report in its own install folder, fetched
# it to the controller, and left no copy of the archive behind.
expect_segment_files() # K
{
    local k=$1 report
    [ -x "$work/segments/s$k/mixer-update" ] || fail "segment $k: no mixer-update in its install folder"
    report=$(find "$work/segments/s$k/runs" -name report.jsonl)
    [ "$(echo "$report" | wc -l)" -eq 1 ] || fail "segment $k: reports: $report"
    cmp -s "$report" "$work/out/summary.json.reports/segment-$k/report.jsonl" \
        || fail "segment $k: the fetched report differs from the PC's"
    [ -z "$(find "$work/segments/s$k/runs" -name fw.atc)" ] || fail "segment $k: the archive's copy is left"
    jq -e --arg sha "$image_sha" '.image_sha256 == $sha' "$report" >/dev/null \
        || fail "segment $k: the report names another image"
}

# Segment 1's PC already has a history from an earlier run, with another
# MAC for its first mixer's address: the playbook must take only this run's
# records.
seed_history() # K
{
    local folder=$work/segments/s$1/state/zrv417klv-update
    mkdir -p "$folder"
    chmod 700 "$work/segments/s$1/state" "$folder"
    jq -cn --arg mixer "$(mixer_address 1)" '{time: "2026-01-05T09:00:00.000Z", program: "mixer-update",
        version: "1.0", archive: "old.atc", archive_sha256: ("0" * 64), entry: "fw.upd", image_size: 1000,
        image_sha256: ("1" * 64), adapter: "10.77.0.1", mixer: $mixer, mixer_mac: "02:5a:52:00:ff:ff",
        bytes_sent: 1000, seconds: 0.1, result: "updated: the whole image was sent", code: "ok"}' \
        >"$folder/history.jsonl"
    chmod 600 "$folder/history.jsonl"
}

# Each row of the segments given names its emulator's MAC, taken from the
# update history that the PC kept in its own install folder; this run's
# records of it, and only those, were fetched beside the report.
expect_macs() # K...
{
    local k i row history fetched earlier
    [ -z "$(find "$work/state" -name 'history*.jsonl')" ] \
        || fail "a PC wrote its history into the state folder that all of them share"
    for k in "$@"; do
        history=$work/segments/s$k/state/zrv417klv-update/history.jsonl
        [ -f "$history" ] || fail "segment $k: no update history in its install folder"
        fetched=$work/out/summary.json.reports/segment-$k/history.jsonl
        earlier=$(jq -c 'select(.archive == "old.atc")' "$history" | wc -l)
        [ "$(tail -n +$(( earlier + 1 )) "$history" | jq -cS .)" = "$(jq -cS . "$fetched")" ] \
            || fail "segment $k: the fetched history is not this run's records of the PC's: $(cat "$fetched")"
        [ "$(jq -s 'length' "$fetched")" -eq 3 ] || fail "segment $k: fetched history: $(cat "$fetched")"
        for i in 1 2 3; do
            row=$(jq -c --arg host "segment-$k" --arg mixer "$(mixer_address "$i")" \
                  '.rows[] | select(.host == $host and .mixer == $mixer)' "$work/out/summary.json")
            [ "$(jq -r .mac <<<"$row")" = "$(emulator_mac "$k" "$i")" ] \
                || fail "segment $k, mixer $i: the row's mac is not $(emulator_mac "$k" "$i"): $row"
        done
    done
}

# The controller and segment PCs 1 to COUNT, an archive with an image of
# SIZE bytes, and the package.
make_fleet() # COUNT SIZE
{
    local k
    make_package
    make_archive "$2"
    make_keys
    make_controller
    for (( k = 1; k <= $1; k++ )); do make_segment "$k"; done
}

# Three mixers on each segment given, each expecting the image.
start_mixers() # K...
{
    local k i
    for k in "$@"; do
        for i in 1 2 3; do start_emulator "$k" "$i" --expect-sha256 "$image_sha"; done
    done
}

#==============================================================================
# Cases

# Three segments, three mixers each: every image byte-exact, and the rows
# are the mixers' own verdicts; the table lists every row.
case_all_updated()
{
    make_fleet 3 300000
    start_mixers 1 2 3
    seed_history 1
    write_inventory <<'EOF'
1 mixers=3 timeout=60 interface=[10.77.0.1]
2 mixers=3 timeout=60 stall_timeout=30
3 mixers=3 timeout=60
EOF
    run_playbook
    expect_status 0
    expect_updated 1 2 3
    expect_rows "$(ok_rows 1 2 3)"
    [ "$(summary_field result)/$(summary_field mixers_updated)/$(summary_field hosts)" = ok/9/3 ] \
        || fail "summary: $(jq -c 'del(.rows)' "$work/out/summary.json")"
    [ "$(summary_field archive_sha256)" = "$(sha256sum "$work/fw.atc" | cut -d' ' -f1)" ] \
        || fail "the summary names another archive"
    [ "$(grep -c ' ok$' "$work/out/summary.txt")" -eq 9 ] || fail "the table: $(cat "$work/out/summary.txt")"
    expect_macs 1 2 3
}

# Segment 2's sshd is stopped before the play: its row says unreachable, its
# mixers get nothing, the other two segments are updated, the play fails.
case_one_unreachable()
{
    make_fleet 3 300000
    start_mixers 1 2 3
    stop_sshd 2
    write_inventory <<'EOF'
1 mixers=3 timeout=60
2 mixers=3 timeout=60 reach_timeout=5
3 mixers=3 timeout=60
EOF
    run_playbook
    expect_status non-zero
    expect_updated 1 3
    expect_nothing_received 2
    [ ! -e "$work/segments/s2" ] || fail "the unreachable segment has an install folder"
    expect_rows "$(ok_rows 1 3; echo "segment-2 - - unreachable")"
    jq -e '.rows[] | select(.host == "segment-2") | .reason | test("10.79.2.2")' "$work/out/summary.json" >/dev/null \
        || fail "the unreachable row does not say why"
    [ "$(summary_field result)/$(summary_field hosts_unreachable)" = failed/1 ] || fail "summary: $(summary_field result)"
}

# One mixer of segment 1 stops reading: its row says stalled after the
# host's stall time-out, every other mixer is updated, the play fails.
case_one_stalls()
{
    local k i
    # Larger than what the socket buffers hold, so that the stall shows.
    make_fleet 2 16000000
    start_emulator 1 1 --expect-sha256 "$image_sha"
    start_emulator 1 2 --stall-after 100000
    start_emulator 1 3 --expect-sha256 "$image_sha"
    start_mixers 2
    write_inventory <<'EOF'
1 mixers=3 timeout=60 stall_timeout=5
2 mixers=3 timeout=60 stall_timeout=5
EOF
    run_playbook
    expect_status non-zero
    for k in 1 2; do
        for i in 1 2 3; do
            [ "$k/$i" = 1/2 ] || expect_received "$k" "$i"
        done
    done
    local stalled
    stalled=$(jq -c '.rows[] | select(.host == "segment-1" and .mixer == "10.77.0.12")' "$work/out/summary.json")
    jq -e --argjson size "$image_size" '.result == "stalled" and .bytes >= 100000 and .bytes < $size' <<<"$stalled" \
        >/dev/null || fail "the stalled mixer's row: $stalled"
    [ "$(summary_rows | grep -c ' ok$')" -eq 5 ] || fail "rows: $(summary_rows)"
    [ "$(summary_field result)/$(summary_field rows_not_ok)" = failed/1 ] || fail "summary: $(summary_field result)"
}

# Runs that fail on a PC: each is a row of its own beside the rows of the
# mixers it did update. Segment 2 waits for a fourth mixer that never comes
# and segment 3 announces only on its management link (interface), where no
# mixer hears it: both end with mixer-update's own code. Host segment-4, on
# segment PC 3 too, cannot make its install folder. Segment 1 is updated;
# the play fails.
case_run_fails()
{
    make_fleet 3 300000
    start_mixers 1 2 3
    write_inventory <<EOF
1 mixers=3 timeout=60
2 mixers=4 timeout=3
3 mixers=3 timeout=3 interface=10.79.3.2
4 mixers=3 ansible_host=10.79.3.2 install_dir=$work/ssh/id/install
EOF
    run_playbook
    expect_status non-zero
    expect_updated 1 2
    expect_nothing_received 3
    expect_rows "$(ok_rows 1 2; echo "segment-2 - - error"; echo "segment-3 - - error"; echo "segment-4 - - error")"
    [ ! -e "$work/ssh/id/install" ] || fail "segment-4 has an install folder"
    jq -e '.rows[] | select(.host == "segment-4") | .exit_code == null and (.reason | test("install.*folder"))' \
        "$work/out/summary.json" >/dev/null \
        || fail "segment-4's row does not name the failed step: $(jq -c '.rows[-1]' "$work/out/summary.json")"
    local host
    for host in segment-2 segment-3; do
        jq -e --arg host "$host" '.rows[] | select(.host == $host and .result == "error")
                                  | .exit_code == 9 and (.reason | length > 0)' "$work/out/summary.json" >/dev/null \
            || fail "$host's error row: $(jq -c --arg host "$host" '.rows[] | select(.host == $host)' "$work/out/summary.json")"
    done
}

# The example inventory: every segment PC in it has the variables the role
# needs, and the playbook reads cleanly against it (nothing is contacted).
case_example_inventory()
{
    local example=$root/deploy/ansible/inventory.example.yml
    HOME="$work/home" ansible-inventory -i "$example" --list >"$work/example.json" 2>"$work/example.err" \
        || fail "the example inventory does not parse: $(cat "$work/example.err")"
    local hosts
    hosts=$(jq -r '.segment_pcs.hosts // [] | length' "$work/example.json")
    [ "$hosts" -ge 2 ] || fail "the example inventory has $hosts segment PCs"
    jq -e '.segment_pcs.hosts as $hosts | ._meta.hostvars as $vars
           | all($hosts[]; ($vars[.].install_dir | type) == "string" and ($vars[.].mixers | type) == "number")' \
        "$work/example.json" >/dev/null || fail "a segment PC of the example lacks install_dir or mixers"
    HOME="$work/home" ansible-playbook --syntax-check -i "$example" "$root/deploy/ansible/update-mixers.yml" \
        >"$work/syntax.log" 2>&1 || fail "the playbook: $(cat "$work/syntax.log")"
}

cases="all_updated one_unreachable one_stalls run_fails example_inventory"
[[ " $cases " == *" $case "* ]] || fail "unknown case $case (cases: $cases)"
"case_$case"
echo "PASS: $case"
