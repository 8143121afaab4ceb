#!/usr/bin/env bash
# Makes the certificates of the TLS tests in FOLDER with the openssl command, afresh on every
# start, so no key is ever kept in the repository:
#   ca.pem                the test certificate authority (the tests' whole trust store)
#   good                  for localhost and 127.0.0.1, from the test authority
#   expired               the same names, from the test authority, valid only in 2020
#   wronghost             for other.example only, from the test authority
#   untrusted             for localhost and 127.0.0.1, from an authority nobody trusts
#   selfsigned, changed   two different self-signed certificates for localhost and 127.0.0.1
# Each server certificate NAME comes as NAME.pem with its key NAME.key and its SHA-256
# fingerprint as openssl shows it (AB:CD:...) in NAME.fingerprint.
#
#   make_certs.sh FOLDER
set -euo pipefail

if (($# != 1)); then
  echo "usage: $0 FOLDER" >&2
  exit 2
fi
command -v openssl >/dev/null || {
  echo "make_certs: openssl not found (Debian package openssl)" >&2
  exit 1
}
folder=$(realpath -m -- "$1")
rm -rf -- "$folder"
mkdir -p -- "$folder"
cd -- "$folder"
umask 077

names=DNS:localhost,IP:127.0.0.1

key() {
  openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1.key" 2>/dev/null
}

# authority NAME SUBJECT: a certificate authority with its own small database.
authority() {
  key "$1"
  openssl req -x509 -new -key "$1.key" -subj "/CN=$2" -days 3650 -out "$1.pem" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
  mkdir -p "$1.db/new"
  : >"$1.db/index.txt"
  echo 1000 >"$1.db/serial"
  cat >"$1.db/ca.cnf" <<EOF
[ca]
default_ca = this
[this]
database = $folder/$1.db/index.txt
new_certs_dir = $folder/$1.db/new
serial = $folder/$1.db/serial
default_md = sha256
default_days = 30
policy = any
unique_subject = no
copy_extensions = copy
[any]
commonName = supplied
EOF
}

# server NAME AUTHORITY COMMON-NAME SUBJECT-ALT-NAMES OPTION...: a server certificate.
server() {
  local name=$1 issuer=$2 common=$3 alternatives=$4
  shift 4
  key "$name"
  openssl req -new -key "$name.key" -subj "/CN=$common" -addext "subjectAltName=$alternatives" \
    -addext extendedKeyUsage=serverAuth -out "$name.csr"
  openssl ca -batch -notext -config "$issuer.db/ca.cnf" -cert "$issuer.pem" -keyfile "$issuer.key" \
    -in "$name.csr" -out "$name.pem" "$@" 2>"$name.log" || {
    cat -- "$name.log" >&2
    exit 1
  }
  rm -f -- "$name.csr" "$name.log"
}

selfsigned() {
  key "$1"
  openssl req -x509 -new -key "$1.key" -subj "/CN=localhost/O=$2" -days 30 -out "$1.pem" \
    -addext "subjectAltName=$names"
}

authority ca "Brisko Test CA"
authority otherca "Nobody Trusts This CA"
server good ca localhost "$names"
server expired ca localhost "$names" -startdate 20200101000000Z -enddate 20200201000000Z
server wronghost ca other.example DNS:other.example
server untrusted otherca localhost "$names"
selfsigned selfsigned "Self-signed"
selfsigned changed "Changed"
for name in good expired wronghost untrusted selfsigned changed; do
  fingerprint=$(openssl x509 -in "$name.pem" -noout -fingerprint -sha256)
  echo "${fingerprint#*=}" >"$name.fingerprint"
done
# Servers may run as another user (Dovecot drops its privileges): the folder and the
# certificates can be read, the keys stay the owner's.
chmod 0755 "$folder"
chmod 0644 ./*.pem ./*.fingerprint
echo "make_certs: test certificates in $folder"
