#!/bin/sh
# Code signing as the build does it (cmake/SignFile.cmake, osslsigncode,
# Authenticode with SHA-256): a throwaway self-signed certificate made here
# signs copies of the built program and installer; osslsigncode verify
# accepts both against that certificate and rejects each once one byte of it
# is changed. The build's own files are signed only when the configuration
# named a certificate (SIGNED is ON), and carry no signature otherwise.
#   signing_test.sh CMAKE SIGN_SCRIPT PROGRAM_EXE MSI SIGNED
set -u
cmake=$1; script=$2; exe=$3; msi=$4; signed=$5
for tool in osslsigncode openssl; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
work=$(mktemp -d /tmp/zuv-signing.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail=0
say_fail() { echo "FAIL: $*"; fail=1; }
verify() { osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify.log" 2>&1; }

# The build's files: signed or not, as configured.
for f in "$exe" "$msi"; do
  if osslsigncode extract-signature -in "$f" -out "$work/signature" >/dev/null 2>&1; then
    [ "$signed" = ON ] || say_fail "$(basename "$f") is signed, but no certificate was configured"
  else
    [ "$signed" != ON ] || say_fail "$(basename "$f") is not signed, but a certificate was configured"
  fi
  rm -f "$work/signature"
done

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Throwaway test signer" \
  -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" \
  -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1 ||
  { echo "FAIL: openssl could not make a certificate"; exit 1; }

for f in "$exe" "$msi"; do
  name=$(basename "$f")
  copy="$work/$name"
  # A file the build signed loses that signature first.
  if ! osslsigncode remove-signature -in "$f" -out "$copy" >/dev/null 2>&1; then cp "$f" "$copy"; fi
  if ! "$cmake" -DOSSLSIGNCODE="$(command -v osslsigncode)" -DCERT="$work/cert.pem" \
       -DKEY="$work/key.pem" "-DDESCRIPTION=test signature" -DFILE="$copy" -P "$script"; then
    say_fail "$name could not be signed"
    continue
  fi
  if verify "$copy"; then
    grep -q 'SHA256' "$work/verify.log" || say_fail "$name is not signed with SHA-256"
  else
    say_fail "the signed $name does not verify:"
    cat "$work/verify.log"
  fi
  # One byte changed in the middle of the signed file.
  size=$(wc -c <"$copy")
  at=$((size / 2))
  byte=$(od -An -tu1 -j "$at" -N1 "$copy" | tr -d ' ')
  printf "$(printf '\\%03o' $(((byte + 1) % 256)))" |
    dd of="$copy" bs=1 seek="$at" count=1 conv=notrunc 2>/dev/null
  if verify "$copy"; then
    say_fail "$name verifies with byte $at changed"
  fi
done
[ $fail -eq 0 ] && echo "both files signed and verified; a changed byte fails the verification"
exit $fail
