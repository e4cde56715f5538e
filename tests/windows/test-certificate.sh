# shellcheck shell=bash
# Sourced by the signing tests. make_test_certificate FOLDER PASSWORD writes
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

# make_test_time_stamp_authority FOLDER writes a time-stamp authority made
# for this run: its own certificate authority (FOLDER/ca.pem), a
# time-stamping certificate that it issued with its key, and FOLDER/tsa.cnf,
# with which `openssl ts -reply` answers RFC 3161 requests.
make_test_time_stamp_authority()
{
    local folder=$1
    mkdir -p "$folder"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=ZRV test time-stamp CA $$" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
        -keyout "$folder/ca.key" -out "$folder/ca.pem" >/dev/null 2>&1 || return 1
    openssl req -newkey rsa:2048 -nodes -subj "/CN=ZRV test time stamps $$" \
        -keyout "$folder/tsa.key" -out "$folder/tsa.csr" >/dev/null 2>&1 || return 1
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n' \
        >"$folder/tsa.ext"
    openssl x509 -req -in "$folder/tsa.csr" -CA "$folder/ca.pem" -CAkey "$folder/ca.key" -CAcreateserial \
        -days 2 -extfile "$folder/tsa.ext" -out "$folder/tsa.pem" >/dev/null 2>&1 || return 1
    echo 01 >"$folder/serial"
    cat >"$folder/tsa.cnf" <<CONFIG
[ tsa ]
default_tsa = run
[ run ]
serial = $folder/serial
crypto_device = builtin
signer_cert = $folder/tsa.pem
certs = $folder/ca.pem
signer_key = $folder/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.55555.1
digests = sha256, sha384, sha512, sha1
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
CONFIG
    rm -f "$folder/ca.key" "$folder/tsa.csr"
}
