#!/usr/bin/env bash
# Code signing end to end. Makes a throwaway code-signing certificate whose
# key has a password, configures a tree like the shipped one (the i686
# Release tree this test belongs to) with TL_SIGN_CERT and TL_SIGN_KEY, the
# password in the environment (TL_SIGN_PASSWORD), builds the installer and
# verifies with osslsigncode every signature: TelvoriaSetup.exe's and that of
# every program inside its payload archive (taken from the installer's
# SOURCE1 resource and opened with Python's zipfile and the payload
# password). The password must appear neither in the cache nor in the build
# log. Then sign-file.sh alone: the password from a file, and a wrong one.
#
#   run.sh SOURCE_DIR REFERENCE_TREE WORK_DIR WINDRES
# Exits 77 (skipped) when osslsigncode is not installed.
set -euo pipefail
src=$(cd "$1" && pwd)
reference=$(cd "$2" && pwd)
work=$3
windres=$4

if ! command -v osslsigncode >/dev/null; then
  echo "SKIP: osslsigncode is not installed (Debian package osslsigncode); signing is not tested"
  exit 77
fi

failures=0
check() {  # description command...
  local what=$1; shift
  if "$@" >/dev/null 2>&1; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
verify() { osslsigncode verify -CAfile "$work/cert.pem" -in "$1"; }
fails() { ! "$@"; }

rm -rf "$work"
mkdir -p "$work"
export TL_SIGN_PASSWORD="throwaway pass $RANDOM phrase"
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -subj "/CN=Telvoria Test Signing" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
  -keyout "$work/key.pem" -out "$work/cert.pem" -passout env:TL_SIGN_PASSWORD 2>/dev/null
grep -q "ENCRYPTED PRIVATE KEY" "$work/key.pem"

# The tree. The Debian sources the reference tree fetched already are
# copied, so that the configure step does not fetch them again.
tree=$work/tree
for dep in bzip2 xz-utils libzstd; do
  if [ -d "$reference/_deps/$dep/src" ]; then
    mkdir -p "$tree/_deps/$dep"
    cp -a "$reference/_deps/$dep/src" "$tree/_deps/$dep/"
  fi
done
# Without the extra methods' libraries, which the installer never links:
# less to compile.
cmake -S "$src" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$src/cmake/i686-w64-mingw32.cmake" -DTL_EXTRA_METHODS=OFF \
  -DTL_SIGN_CERT="$work/cert.pem" -DTL_SIGN_KEY="$work/key.pem" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
if ! nice -n 5 cmake --build "$tree" --target TelvoriaSetup -j2 -- -v >"$work/build.log" 2>&1; then
  tail -40 "$work/build.log"
  echo "FAIL the signed tree does not build"
  exit 1
fi

installer=$tree/TelvoriaSetup.exe
check "TelvoriaSetup.exe carries a valid signature" verify "$installer"
check "the unsigned installer of the reference tree fails the same check" \
  fails verify "$reference/TelvoriaSetup.exe"
check "the key's password is not in the cache" fails grep -qF "$TL_SIGN_PASSWORD" "$tree/CMakeCache.txt"
check "the key's password is not in the build log" fails grep -qF "$TL_SIGN_PASSWORD" "$work/build.log"

# The payload's programs, as the installer carries them.
password=$(sed -n 's/^TL_PAYLOAD_PASSWORD:STRING=//p' "$tree/CMakeCache.txt")
mkdir -p "$work/payload"
if ! TL_PAYLOAD_PASSWORD=$password python3 - "$installer" "$work/payload" \
    "$windres" "$src/tests/artifact" <<'PY'
import io, os, subprocess, sys, tempfile, zipfile
exe, out, windres, artifact = sys.argv[1:5]
sys.path.insert(0, artifact)
from check_installer import read_res
with tempfile.NamedTemporaryFile(suffix=".res") as res:
    subprocess.run([windres, "-i", exe, "-O", "res", "-o", res.name], check=True)
    payload = [d for t, n, d in read_res(res.name) if t == 10 and n == "SOURCE1"][0]
with zipfile.ZipFile(io.BytesIO(payload)) as z:
    z.setpassword(os.environ["TL_PAYLOAD_PASSWORD"].encode())
    for info in z.infolist():
        if info.filename.lower().endswith((".exe", ".dll")):
            target = os.path.join(out, os.path.basename(info.filename))
            with open(target, "wb") as f:
                f.write(z.read(info))
            print(os.path.basename(info.filename))
PY
then
  echo "FAIL the payload archive cannot be read from the installer"
  exit 1
fi
programs=$(cd "$work/payload" && ls)
for needed in TL_PDFViewer.exe Uninstall.exe assoc.exe PDFIcons.dll; do
  check "payload holds $needed" test -f "$work/payload/$needed"
done
for program in $programs; do
  check "payload's $program carries a valid signature" verify "$work/payload/$program"
done

# The signing script alone, on copies of the reference tree's installer.
sign=("$src/cmake/sign-file.sh" "$(command -v osslsigncode)" "$work/cert.pem" "$work/key.pem")
printf '%s' "$TL_SIGN_PASSWORD" >"$work/password"
cp "$reference/TelvoriaSetup.exe" "$work/by-file.exe"
check "the password from a file signs" env -u TL_SIGN_PASSWORD "${sign[@]}" Test --password-file "$work/password" "$work/by-file.exe"
check "... and the signature is valid" verify "$work/by-file.exe"
cp "$work/by-file.exe" "$work/kept.exe"
check "--keep-signed leaves a signed file alone" "${sign[@]}" Test --keep-signed "$work/kept.exe"
check "... byte for byte" cmp "$work/by-file.exe" "$work/kept.exe"
cp "$reference/TelvoriaSetup.exe" "$work/wrong.exe"
check "a wrong password fails" fails env TL_SIGN_PASSWORD=wrong "${sign[@]}" Test "$work/wrong.exe"
check "... and leaves no unsigned program behind" test ! -e "$work/wrong.exe"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "every signature verified"
