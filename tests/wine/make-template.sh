#!/usr/bin/env bash
# Builds the template Wine prefix that every test run copies:
#   make-template.sh DIR
# Does nothing when DIR/prefix is complete. Safe to call from parallel tests.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-common.sh"
dir=$1
[ -f "$dir/ready" ] && exit 0
mkdir -p "$dir"
exec 9>"$dir.lock"
flock 9
[ -f "$dir/ready" ] && exit 0

rm -rf "$dir/prefix" "$dir/home"
mkdir -p "$dir/home"
export WINEPREFIX=$dir/prefix HOME=$dir/home WINEDEBUG=-all
export WINELOADER=$TL_WINE64 WINEDLLOVERRIDES="winemenubuilder.exe=d"
unset DISPLAY
"$TL_WINE64" wineboot -i >/dev/null 2>&1
# Without Managed=N every hidden or destroyed top-level window blocks ~2 s.
"$TL_WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
# Wine draws check boxes, scroll arrows and caption buttons with Marlett.
cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
wineserver -w
# Desktop, Documents and the like are links into $HOME; make them real
# folders so that every copied prefix has private ones.
for user in "$WINEPREFIX"/drive_c/users/*/; do
  for link in "$user"*; do
    if [ -L "$link" ]; then rm "$link"; mkdir "$link"; fi
  done
done
touch "$dir/ready"
