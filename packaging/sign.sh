#!/usr/bin/env bash
# Signs Windows files in place with Authenticode (osslsigncode), SHA-256:
#   packaging/sign.sh FILE...
# for .exe, .scr, .dll and .msi files alike. The certificate comes from the
# environment:
#   TESSELLON_SIGN_PKCS12          the PKCS#12 file with the certificate and its key
#   TESSELLON_SIGN_PASSWORD_FILE   a file whose first line is its password (optional)
#   TESSELLON_SIGN_TIMESTAMP_URL   an RFC 3161 time-stamp server (optional)
#   TESSELLON_SIGN_DESCRIPTION     the name Windows shows for the signed program (optional)
#   TESSELLON_SIGN_INFO_URL        the address shown with it (optional)
# The password is read by osslsigncode from its file: it is on no command line
# and in no output. A file is replaced only once its signed copy is complete.
set -euo pipefail

fail() {
  echo "sign.sh: $*" >&2
  exit 1
}

[ $# -gt 0 ] || fail "usage: sign.sh FILE..."
pkcs12=${TESSELLON_SIGN_PKCS12:-}
[ -n "$pkcs12" ] || fail "no certificate: set TESSELLON_SIGN_PKCS12 to a PKCS#12 file"
[ -r "$pkcs12" ] || fail "cannot read the certificate $pkcs12"
command -v osslsigncode >/dev/null || fail "osslsigncode is missing: install the package osslsigncode (tools/setup.sh does)"

options=(-pkcs12 "$pkcs12" -h sha256)
if [ -n "${TESSELLON_SIGN_PASSWORD_FILE:-}" ]; then
  [ -r "$TESSELLON_SIGN_PASSWORD_FILE" ] || fail "cannot read the password file $TESSELLON_SIGN_PASSWORD_FILE"
  options+=(-readpass "$TESSELLON_SIGN_PASSWORD_FILE")
fi
[ -z "${TESSELLON_SIGN_DESCRIPTION:-}" ] || options+=(-n "$TESSELLON_SIGN_DESCRIPTION")
[ -z "${TESSELLON_SIGN_INFO_URL:-}" ] || options+=(-i "$TESSELLON_SIGN_INFO_URL")
[ -z "${TESSELLON_SIGN_TIMESTAMP_URL:-}" ] || options+=(-ts "$TESSELLON_SIGN_TIMESTAMP_URL")

for file in "$@"; do
  [ -f "$file" ] || fail "no such file: $file"
  signed="$file.signing"
  rm -f "$signed"
  # osslsigncode's own output names the file and the outcome, never the password.
  if ! log=$(osslsigncode sign "${options[@]}" -in "$file" -out "$signed" 2>&1); then
    rm -f "$signed"
    printf '%s\n' "$log" >&2
    fail "signing $file failed"
  fi
  mv -f "$signed" "$file"
  echo "sign.sh: signed $file"
done
