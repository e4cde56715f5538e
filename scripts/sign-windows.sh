#!/usr/bin/env bash
# Signs Windows programs in place with a code-signing certificate.
#
#   scripts/sign-windows.sh [--timestamp URL] PFX PASSWORD FILE...
#
# PFX is the vendor's certificate and private key (PKCS#12), PASSWORD its
# password. Each FILE (the program, mixer-update.exe, atc-tool.exe, the
# installer) is signed with an SHA-256 Authenticode signature, with a time
# stamp from URL when one is given, so that the signature outlives the
# certificate. Every FILE and the certificate are checked first: when one is
# missing or the password is wrong, nothing is signed. A file is replaced
# only once its signed copy is complete.
#
# The installer's own uninstaller is signed as makensis writes it:
#   ZRV_SIGN_COMMAND='scripts/sign-windows.sh PFX PASSWORD "%1"' scripts/build-windows.sh
# (scripts/build-windows.sh hands it to the installer's script).
set -euo pipefail

fail() { echo "sign-windows: $*" >&2; exit 1; }

timestamp=
if [ "${1:-}" = "--timestamp" ]; then
    [ $# -ge 2 ] || fail "--timestamp needs an address"
    timestamp=$2
    shift 2
fi
[ $# -ge 3 ] || { echo "usage: $0 [--timestamp URL] PFX PASSWORD FILE..." >&2; exit 2; }
pfx=$1 password=$2
shift 2

command -v osslsigncode >/dev/null || fail "osslsigncode is not installed (apt-get install osslsigncode)"
command -v openssl >/dev/null || fail "openssl is not installed"
[ -f "$pfx" ] && [ -r "$pfx" ] || fail "cannot read the certificate $pfx (nothing was signed)"
for file in "$@"; do
    [ -f "$file" ] || fail "no such file: $file (nothing was signed)"
    [ -w "$file" ] || fail "cannot write $file (nothing was signed)"
done

# The password is handed over in a file, never on a command line that
# others could read in the process list.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf '%s' "$password" >"$scratch/password"

openssl pkcs12 -in "$pfx" -passin "file:$scratch/password" -noout >/dev/null 2>&1 \
    || openssl pkcs12 -legacy -in "$pfx" -passin "file:$scratch/password" -noout >/dev/null 2>&1 \
    || fail "the password does not open $pfx, or it is no PKCS#12 file (nothing was signed)"

options=(-pkcs12 "$pfx" -readpass "$scratch/password" -h sha256 -n "ZRV Firmware Downloader")
[ -n "$timestamp" ] && options+=(-ts "$timestamp")

# Every file is signed into the scratch folder first and replaced only once
# all of them are, so that a failure half-way (a time-stamp server that does
# not answer, say) leaves every file as it was.
index=0
for file in "$@"; do
    index=$((index + 1))
    signed=$scratch/$index.signed
    # A file signed before is signed afresh, not given a second signature.
    if osslsigncode extract-signature -in "$file" -out "$scratch/old.sig" >/dev/null 2>&1; then
        osslsigncode remove-signature -in "$file" -out "$scratch/unsigned" >/dev/null 2>&1 \
            || fail "cannot remove the old signature of $file (nothing was signed)"
        source_file=$scratch/unsigned
    else
        source_file=$file
    fi
    if ! osslsigncode sign "${options[@]}" -in "$source_file" -out "$signed" >"$scratch/log" 2>&1; then
        cat "$scratch/log" >&2
        grep -q "timestamping failed" "$scratch/log" \
            && fail "the time-stamp server $timestamp gave no time stamp for $file (nothing was signed)"
        fail "signing $file failed (nothing was signed)"
    fi
    rm -f "$scratch/unsigned" "$scratch/old.sig"
done

index=0
for file in "$@"; do
    index=$((index + 1))
    cat "$scratch/$index.signed" >"$file"
    echo "signed $file"
done
