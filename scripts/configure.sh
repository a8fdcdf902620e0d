#!/usr/bin/env bash
# Configures the build trees (only those not configured yet):
#   build/native  Linux: engine, tlunzip, native tests (sanitizers on)
#   build/win32   Windows i686: the installer as shipped, tlunzip.exe
#   build/win64   Windows x86_64: the same sources with the Windows test
#                 programs, run under 64-bit Wine
set -euo pipefail
cd "$(dirname "$0")/.."
configure() {  # dir, extra args...
  local dir=$1; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  fi
}
for tree in "$@"; do
  case "$tree" in
    native) configure build/native -DCMAKE_BUILD_TYPE=Debug ;;
    win32) configure build/win32 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake ;;
    win64) configure build/win64 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake ;;
  esac
done
