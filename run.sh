#!/usr/bin/env bash
# Builds the installer and starts it under Wine. With a display, the real
# window opens; without one, it runs on a virtual display and a screenshot of
# what it shows is saved under build/screens/.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup-deps.sh
. tests/wine/wine-common.sh

./scripts/configure.sh win32
cmake --build build/win32 --target TelvoriaSetup -- -j"$(nproc)"
exe=build/win32/TelvoriaSetup.exe
if ! tl_can_run_32bit; then
  # This kernel runs no 32-bit code (ia32 emulation off), so 32-bit Wine
  # cannot start: show the 64-bit build of the same installer instead.
  echo "run.sh: this machine cannot run 32-bit programs; starting the 64-bit build" >&2
  ./scripts/configure.sh win64
  cmake --build build/win64 --target TelvoriaSetup -- -j"$(nproc)"
  exe=build/win64/TelvoriaSetup.exe
fi
template=$PWD/build/wine-template

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  # A persistent prefix of its own, so that an installation can be looked at.
  prefix=$PWD/build/wine-run
  if [ ! -d "$prefix" ]; then
    tests/wine/make-template.sh "$template"
    cp -a "$template/prefix" "$prefix"
  fi
  export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d"
  loader=$(tl_wine_for "$exe")
  WINELOADER=$loader exec "$loader" "$exe"
fi

mkdir -p build/screens
shot=$PWD/build/screens/run-$(date +%Y%m%d-%H%M%S).png
TL_WINE_TEMPLATE=$template tests/wine/run-in-wine.sh --shot "$shot:12" "$PWD/$exe"
echo "run.sh: no display; the installer ran on a virtual display. Screenshot: $shot"
