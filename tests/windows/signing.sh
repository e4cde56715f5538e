#!/usr/bin/env bash
# scripts/sign-windows.sh against a certificate made for this run: copies of
# the built programs are signed and verified against the run's own
# certificate authority; a wrong password, a missing file, an unreadable
# certificate fail with a clear line and sign nothing; signing again
# replaces the signature; another authority does not verify them. With a
# time-stamp address, each signature carries a time stamp from a server made
# for the run (on 127.0.0.1 inside a network namespace of the run's own);
# a server that does not answer fails with a clear line and signs nothing.
# Runs on Linux alone (osslsigncode, openssl, python3), after
# scripts/build-windows.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
bin=$root/build-windows/bin
sign=$root/scripts/sign-windows.sh
# shellcheck source=tests/windows/test-certificate.sh
source "$root/tests/windows/test-certificate.sh"

scratch=$(mktemp -d)
namespace=zrvts$$
server=
cleanup()
{
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    ip netns delete "$namespace" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
failed=()
log() { echo "[signing] $*"; }
check() # DESCRIPTION COMMAND...
{
    local description=$1; shift
    if "$@"; then log "  ok: $description"; else log "  FAILED: $description"; failed+=("$description"); fi
}
not() { ! "$@"; }

programs=(ZRV417KLV_UPDATE mixer-update atc-tool)
for program in "${programs[@]}"; do
    [ -f "$bin/$program.exe" ] || { log "no $program.exe: run scripts/build-windows.sh first"; exit 1; }
done

password='correct horse $1 "battery"'
make_test_certificate "$scratch/cert" "$password" || { log "could not make the run's certificate"; exit 1; }
make_test_certificate "$scratch/other" "$password" || { log "could not make the second certificate"; exit 1; }

# fresh_copies : unsigned copies of the programs in $scratch/files.
fresh_copies()
{
    rm -rf "$scratch/files" && mkdir -p "$scratch/files"
    for program in "${programs[@]}"; do cp "$bin/$program.exe" "$scratch/files/"; done
}
copies() { for program in "${programs[@]}"; do echo "$scratch/files/$program.exe"; done; }

verifies() # FILE CA
{
    osslsigncode verify -CAfile "$2" -in "$1" >"$scratch/verify.log" 2>&1 \
        && grep -q '^Signature verification: ok' "$scratch/verify.log"
}
signature_count() { osslsigncode verify -CAfile "$scratch/cert/ca.pem" -in "$1" 2>/dev/null | grep -c '^Signature Index' || true; }
unchanged() { for program in "${programs[@]}"; do cmp -s "$bin/$program.exe" "$scratch/files/$program.exe" || return 1; done; }

log "signing with the run's certificate"
fresh_copies
mapfile -t files < <(copies)
check "the script succeeds" "$sign" "$scratch/cert/signer.pfx" "$password" "${files[@]}"
for file in "${files[@]}"; do
    check "$(basename "$file") verifies against the run's authority" verifies "$file" "$scratch/cert/ca.pem"
    check "$(basename "$file") does not verify against another authority" not verifies "$file" "$scratch/other/ca.pem"
done
log "signing again"
check "the script succeeds a second time" "$sign" "$scratch/cert/signer.pfx" "$password" "${files[0]}"
check "the program carries one signature, not two" [ "$(signature_count "${files[0]}")" -eq 1 ]
check "and still verifies" verifies "${files[0]}" "$scratch/cert/ca.pem"

# Time stamps, from a server on 127.0.0.1 in the run's own network
# namespace; port 3161 there is the server's, and 3162 nobody's.
log "signing with a time stamp"
[ "$(id -u)" -eq 0 ] || { log "needs root for the time-stamp server's network namespace"; exit 1; }
make_test_time_stamp_authority "$scratch/tsa" || { log "could not make the run's time-stamp authority"; exit 1; }
ip netns add "$namespace"
ip -n "$namespace" link set lo up
ip netns exec "$namespace" python3 "$root/tests/windows/time-stamp-server.py" "$scratch/tsa/tsa.cnf" 3161 \
    2>"$scratch/tsa.log" &
server=$!
for (( i = 0; i < 100; i++ )); do
    ip netns exec "$namespace" bash -c 'exec 3<>/dev/tcp/127.0.0.1/3161' 2>/dev/null && break
    sleep 0.1
done
stamped() # FILE TSA_CA
{
    osslsigncode verify -CAfile "$scratch/cert/ca.pem" -TSA-CAfile "$2" -in "$1" >"$scratch/verify.log" 2>&1
    grep -q '^Signature verification: ok' "$scratch/verify.log" \
        && grep -q '^Timestamp Server Signature verification: ok' "$scratch/verify.log" \
        && grep -qE "^[[:space:]]*Timestamp time: .* $(date -u +%Y) GMT" "$scratch/verify.log"
}
fresh_copies
mapfile -t files < <(copies)
check "the script succeeds with --timestamp" \
    ip netns exec "$namespace" "$sign" --timestamp http://127.0.0.1:3161/ "$scratch/cert/signer.pfx" "$password" "${files[@]}"
for file in "${files[@]}"; do
    check "$(basename "$file") carries a time stamp that the run's time-stamp authority signed" \
        stamped "$file" "$scratch/tsa/ca.pem"
    check "$(basename "$file")'s time stamp does not verify against another authority" \
        not stamped "$file" "$scratch/other/ca.pem"
done
fresh_copies
"$sign" "$scratch/cert/signer.pfx" "$password" "$scratch/files/atc-tool.exe" >/dev/null
check "without --timestamp there is no time stamp" not stamped "$scratch/files/atc-tool.exe" "$scratch/tsa/ca.pem"

log "a time-stamp server that does not answer"
fresh_copies
mapfile -t files < <(copies)
status=0
ip netns exec "$namespace" "$sign" --timestamp http://127.0.0.1:3162/ "$scratch/cert/signer.pfx" "$password" \
    "${files[@]}" >"$scratch/out" 2>"$scratch/err" || status=$?
check "it fails (status $status)" [ "$status" -ne 0 ]
check "it says so: $(grep '^sign-windows:' "$scratch/err")" \
    grep -qE "^sign-windows: the time-stamp server http://127.0.0.1:3162/ gave no time stamp for .*nothing was signed" \
    "$scratch/err"
check "no file was signed" unchanged
kill "$server" && wait "$server" 2>/dev/null || true
server=

# Faults: a clear line on the error output, a failure, nothing signed.
fault_cases=(
    "a wrong password|$scratch/cert/signer.pfx|wrong|password does not open"
    "a missing certificate|$scratch/cert/none.pfx|$password|cannot read the certificate"
    "a certificate that is no PKCS#12 file|$scratch/cert/ca.pem|$password|password does not open"
    "a missing file among the files|$scratch/cert/signer.pfx|$password|no such file: .*missing.exe"
    "a file that is no program, last|$scratch/cert/signer.pfx|$password|signing .*notes.exe failed"
)
for entry in "${fault_cases[@]}"; do
    IFS='|' read -r what pfx pass message <<<"$entry"
    log "$what"
    fresh_copies
    mapfile -t files < <(copies)
    [ "$what" = "a missing file among the files" ] && files+=("$scratch/files/missing.exe")
    if [ "$what" = "a file that is no program, last" ]; then
        echo "release notes" >"$scratch/files/notes.exe"
        files+=("$scratch/files/notes.exe")
    fi
    status=0
    "$sign" "$pfx" "$pass" "${files[@]}" >"$scratch/out" 2>"$scratch/err" || status=$?
    check "it fails (status $status)" [ "$status" -ne 0 ]
    check "it says so: $(grep -m 1 "^sign-windows:" "$scratch/err")" grep -qE "^sign-windows: .*$message.*nothing was signed" "$scratch/err"
    check "no file was signed" unchanged
done

if [ ${#failed[@]} -eq 0 ]; then
    log "signing passed"
else
    log "FAILED: ${failed[*]}"
    exit 1
fi
