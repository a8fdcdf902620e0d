#!/bin/sh
# Signs Windows executables in place with osslsigncode (Authenticode, SHA-256,
# no timestamp). Called by the build when TL_SIGN_CERT and TL_SIGN_KEY are set.
#
#   sign-file.sh TOOL CERT KEY PASSWORD_FILE DESCRIPTION [--keep-signed] FILE...
#
# --keep-signed leaves a file that carries a signature already as it is (a
# vendor's program signed by its maker, or one signed by an earlier run).
# PASSWORD_FILE may be empty: then the key's password, if it has one, comes
# from the environment variable TL_SIGN_PASSWORD. The password reaches
# osslsigncode through a file or its standard input, never a command line.
# A file that cannot be signed is removed, so that a failed build leaves no
# unsigned program behind that looks finished.
set -eu
tool=$1 cert=$2 key=$3 description=$4
shift 4
password_file=""
keep_signed=0
while [ $# -gt 0 ]; do
  case $1 in
    --password-file) password_file=$2; shift 2 ;;
    --keep-signed) keep_signed=1; shift ;;
    *) break ;;
  esac
done

sign() {  # in out
  if [ -n "$password_file" ]; then
    "$tool" sign -certs "$cert" -key "$key" -readpass "$password_file" \
      -h sha256 -n "$description" -in "$1" -out "$2" </dev/null
  elif [ -n "${TL_SIGN_PASSWORD+set}" ]; then
    printf '%s' "$TL_SIGN_PASSWORD" |
      "$tool" sign -certs "$cert" -key "$key" -readpass - \
        -h sha256 -n "$description" -in "$1" -out "$2"
  else
    "$tool" sign -certs "$cert" -key "$key" -h sha256 -n "$description" \
      -in "$1" -out "$2" </dev/null
  fi
}

for file in "$@"; do
  signed="$file.signing"
  if [ $keep_signed = 1 ]; then
    rm -f "$signed"
    if "$tool" extract-signature -in "$file" -out "$signed" >/dev/null 2>&1; then
      rm -f "$signed"
      continue
    fi
  fi
  rm -f "$signed"
  if sign "$file" "$signed" >"$signed.log" 2>&1; then
    mv -f "$signed" "$file"
    rm -f "$signed.log"
  else
    echo "sign-file: osslsigncode could not sign $file:" >&2
    cat "$signed.log" >&2
    rm -f "$signed" "$signed.log" "$file"
    exit 1
  fi
done
