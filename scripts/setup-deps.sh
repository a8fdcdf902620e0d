#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine needs to build and test the
# installer and the engine. Idempotent: does nothing when all is in place.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang pkg-config
  zlib1g-dev libisal-dev libbz2-dev liblzma-dev libzstd-dev libssl-dev libgtest-dev googletest
  mingw-w64 g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
  wine wine64 wine32:i386 xvfb x11-utils fonts-wine imagemagick zopfli
  zip unzip p7zip-full libarchive-tools zstd python3 python3-ppmd time
  nsis osslsigncode openssl
  dpkg-dev locales
)

missing=()
need_i386=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then need_i386=1; fi
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# The Windows build compiles libbzip2 from Debian's source package, so apt
# needs a deb-src entry; it mirrors the machine's own deb entries.
here=$(cd "$(dirname "$0")" && pwd)
src_base=/etc/apt/sources.list.d/telvoria-src
need_src=0
if ! grep -rqsE --include='*.sources' --include='*.list' '^(Types:.*deb-src|[[:space:]]*deb-src[[:space:]])' \
     /etc/apt/sources.list.d/ /etc/apt/sources.list; then
  need_src=1
fi

# Wine takes its code pages from the Unix locale: the tests of Cyrillic
# names run with ru_RU.UTF-8 (ANSI 1251, OEM 866).
ensure_russian_locale() {
  if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
    $SUDO sed -i 's/^# *ru_RU.UTF-8 UTF-8/ru_RU.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null
  fi
}

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi

if [ $need_i386 -eq 0 ] && [ ${#missing[@]} -eq 0 ] && [ $need_src -eq 0 ]; then
  ensure_russian_locale
  exit 0
fi

if [ $need_i386 -eq 1 ]; then $SUDO dpkg --add-architecture i386; fi
if [ $need_src -eq 1 ]; then
  src_stanzas=$("$here/deb-src-entries.sh" sources)
  src_lines=$("$here/deb-src-entries.sh" list)
  if [ -z "$src_stanzas" ] && [ -z "$src_lines" ]; then
    echo "setup-deps: apt has no deb entry to take a deb-src entry from; add one for Debian's source packages" >&2
    exit 1
  fi
  if [ -n "$src_stanzas" ]; then printf '%s\n' "$src_stanzas" | $SUDO tee "$src_base.sources" >/dev/null; fi
  if [ -n "$src_lines" ]; then printf '%s\n' "$src_lines" | $SUDO tee "$src_base.list" >/dev/null; fi
fi
echo "setup-deps: installing ${missing[*]:-(source lists only)}" >&2
$SUDO apt-get update -q >/dev/null
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi
ensure_russian_locale
