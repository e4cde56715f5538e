# shellcheck shell=bash
# Sourced by the signing tests: make_test_certificate FOLDER PASSWORD writes
# a certificate authority made for this run (FOLDER/ca.pem) and a
# code-signing certificate that it issued, with its key, as
# FOLDER/signer.pfx under PASSWORD. Nothing of it outlives the run's folder.
make_test_certificate()
{
    local folder=$1 password=$2
    mkdir -p "$folder"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=ZRV test CA $$" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
        -keyout "$folder/ca.key" -out "$folder/ca.pem" >/dev/null 2>&1 || return 1
    openssl req -newkey rsa:2048 -nodes -subj "/CN=ZRV test signer $$" \
        -keyout "$folder/signer.key" -out "$folder/signer.csr" >/dev/null 2>&1 || return 1
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' \
        >"$folder/signer.ext"
    openssl x509 -req -in "$folder/signer.csr" -CA "$folder/ca.pem" -CAkey "$folder/ca.key" -CAcreateserial \
        -days 2 -extfile "$folder/signer.ext" -out "$folder/signer.pem" >/dev/null 2>&1 || return 1
    openssl pkcs12 -export -inkey "$folder/signer.key" -in "$folder/signer.pem" -certfile "$folder/ca.pem" \
        -passout "pass:$password" -out "$folder/signer.pfx" >/dev/null 2>&1 || return 1
    rm -f "$folder/ca.key" "$folder/signer.key" "$folder/signer.csr"
}
