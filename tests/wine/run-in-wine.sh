#!/usr/bin/env bash
# Runs one Windows program under Wine in a private, disposable prefix with its
# own Xvfb display, and exits with the program's exit code.
#
#   run-in-wine.sh [--winver winxp|win2k|win7|win8] [--dpi N] [--keep DIR]
#                  [--shot PNG:SECONDS] program.exe [args...]
#
# The first call builds a template prefix (wineboot is slow); every run copies
# it. TL_WINE_TEMPLATE names the template folder (default build/win32/wine-template).
# With --keep, the prefix is left in DIR for the caller to inspect (registry
# files are flushed by 'wineserver -w' before the script returns). With --dpi,
# the prefix's screen density is N dots per inch (96 = 100 %), set where
# Wine reads it (HKCU\Control Panel\Desktop LogPixels), on a screen large
# enough for the installer at that density.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
winver=""
dpi=""
keep=""
shot=""
while [ $# -gt 0 ]; do
  case "$1" in
    --winver) winver=$2; shift 2 ;;
    --dpi) dpi=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --shot) shot=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { echo "usage: $0 [--winver V] [--keep DIR] program.exe [args...]" >&2; exit 2; }
program=$1; shift

. "$here/wine-common.sh"
loader=$(tl_wine_for "$program")
if [ -z "$loader" ]; then
  echo "run-in-wine: $(basename "$program") is a 32-bit program and this kernel cannot run" \
       "32-bit code (ia32 emulation off); run the tests of the 64-bit tree (build/win64)" >&2
  exit 77
fi

template=${TL_WINE_TEMPLATE:-$here/../../build/win64/wine-template}
"$here/make-template.sh" "$template"

work=$(mktemp -d "${TMPDIR:-/tmp}/tlwine.XXXXXX")
xvfb_pid=""
cleanup() {
  local rc=$?
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
  exit $rc
}
trap cleanup EXIT INT TERM
# A step of this script that fails says which, so that a test that fails
# before its program prints anything still leaves a reason in the log.
trap 'echo "run-in-wine: failed at line $LINENO: $BASH_COMMAND" >&2' ERR

prefix=${keep:-$work/prefix}
rm -rf "$prefix"
# Hard links make the copy instant; the registry files, the only files of
# the template that Wine rewrites in place, get copies of their own.
cp -al "$template/prefix" "$prefix"
for reg in "$template"/prefix/*.reg; do
  cp --remove-destination "$reg" "$prefix/"
done
mkdir -p "$work/home"

# Settings go straight into the user hive before Wine starts: no extra Wine
# process, and nothing that can fail unseen. A second section of a key that
# the hive already has adds to that key when Wine loads it.
user_reg_set() {  # key (single backslashes) value-name value (as Wine writes it)
  printf '\n[%s]\n"%s"=%s\n' "${1//\\/\\\\}" "$2" "$3" >> "$prefix/user.reg"
}
if [ -n "$dpi" ]; then
  user_reg_set 'Control Panel\Desktop' LogPixels "$(printf 'dword:%08x' "$dpi")"
fi
if [ -n "$winver" ]; then
  user_reg_set "Software\\Wine\\AppDefaults\\$(basename "$program")" Version "\"$winver\""
fi

export WINEPREFIX=$prefix HOME=$work/home WINEDEBUG=${WINEDEBUG:--all}
export WINELOADER=$loader WINEDLLOVERRIDES="winemenubuilder.exe=d"

# Xvfb picks a free display itself and tells us its number.
exec {dfd}<> <(:)
screen=1280x1024
if [ -n "$dpi" ] && [ "$dpi" -gt 120 ]; then screen=2560x1600; fi
Xvfb -displayfd "$dfd" -screen 0 "${screen}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
display=""
for _ in $(seq 100); do
  read -r -t 0.1 display <&"$dfd" || true
  [ -n "$display" ] && break
done
[ -n "$display" ] || { echo "run-in-wine: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
echo "$DISPLAY" > "$work/display"

trap - ERR  # from here on the program's own exit code is the result
set +e
if [ -n "$shot" ]; then
  png=${shot%:*}
  seconds=${shot##*:}
  "$loader" "$program" "$@" &
  program_pid=$!
  sleep "$seconds"
  import -display "$DISPLAY" -window root "$png"
  rc=$?
  wineserver -k 2>/dev/null
  wait "$program_pid"
else
  "$loader" "$program" "$@"
  rc=$?
fi
set -e
wineserver -w 2>/dev/null || true
exit $rc
