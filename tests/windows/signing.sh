#!/usr/bin/env bash
# scripts/sign-windows.sh against a certificate made for this run: copies of
# the built programs are signed and verified against the run's own
# certificate authority; a wrong password, a missing file, an unreadable
# certificate fail with a clear line and sign nothing; signing again
# replaces the signature; another authority does not verify them. Runs on
# Linux alone (osslsigncode, openssl), after scripts/build-windows.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
bin=$root/build-windows/bin
sign=$root/scripts/sign-windows.sh
# shellcheck source=tests/windows/test-certificate.sh
source "$root/tests/windows/test-certificate.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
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

# Faults: a clear line on the error output, a failure, nothing signed.
fault_cases=(
    "a wrong password|$scratch/cert/signer.pfx|wrong|password does not open"
    "a missing certificate|$scratch/cert/none.pfx|$password|cannot read the certificate"
    "a certificate that is no PKCS#12 file|$scratch/cert/ca.pem|$password|password does not open"
    "a missing file among the files|$scratch/cert/signer.pfx|$password|no such file: .*missing.exe"
)
for entry in "${fault_cases[@]}"; do
    IFS='|' read -r what pfx pass message <<<"$entry"
    log "$what"
    fresh_copies
    mapfile -t files < <(copies)
    [ "$what" = "a missing file among the files" ] && files+=("$scratch/files/missing.exe")
    status=0
    "$sign" "$pfx" "$pass" "${files[@]}" >"$scratch/out" 2>"$scratch/err" || status=$?
    check "it fails (status $status)" [ "$status" -ne 0 ]
    check "it says so: $(head -n 1 "$scratch/err")" grep -qE "^sign-windows: .*$message.*nothing was signed" "$scratch/err"
    check "no file was signed" unchanged
done

if [ ${#failed[@]} -eq 0 ]; then
    log "signing passed"
else
    log "FAILED: ${failed[*]}"
    exit 1
fi
