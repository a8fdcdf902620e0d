#!/usr/bin/env bash
# Installer benchmark (not a test): under Wine, the run from the Install
# button to the completion state, for a payload the size of the real one
# (the sample product padded with incompressible data to about 19.5 MB).
#
#   bench/install.sh [runs]        (default 5)
#
# Uses the Windows test tree build/win64 (driver, sample product) and builds
# the measured installer in build/bench-install with the run's time marks
# switched on (-DTL_RUN_TRACE=ON) and the padded payload
# (-DTL_PAYLOAD_DIR). Prints the figures of every run and their medians.
#
# Then the same payloads packed by NSIS (bench/nsis-payload.nsi, zlib and
# solid LZMA): installer sizes side by side, ours split into our own part
# and the embedded payload archive (the sample product as shipped, from
# build/win32 when it is built, and the padded one), and the time from
# start to installed files of a silent installation (/S /D=folder) of the
# padded payload under Wine, measured the same way for every installer
# (bench/timed_run.c). NSIS's 64-bit stubs are used there: this machine's
# Wine runs 64-bit programs only.
set -euo pipefail

runs=${1:-5}
src=$(cd "$(dirname "$0")/.." && pwd)
tests=$src/build/win64
tree=$src/build/bench-install
payload=$src/build/bench-install-payload
padding_bytes=${TL_BENCH_PADDING:-19400000}

[ -f "$tests/build.ninja" ] || "$src/scripts/configure.sh" win64
ninja -C "$tests" -j2 install_tests tl_payload >/dev/null

# The sample product plus one incompressible file (fixed seed).
rm -rf "$payload"
mkdir -p "$payload"
cp -a "$tests/payload/stage/." "$payload/"
top=$(find "$payload" -mindepth 1 -maxdepth 1 -type d | head -1)
python3 - "$top/Language/pages.bin" "$padding_bytes" <<'PY'
import random, sys
random.seed(19)
with open(sys.argv[1], "wb") as out:
    out.write(random.randbytes(int(sys.argv[2])))
PY

cmake -S "$src" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$src/cmake/x86_64-w64-mingw32.cmake" \
  -DTL_WINDOWS_TESTS=OFF -DTL_RUN_TRACE=ON -DTL_PAYLOAD_DIR="$payload" >/dev/null
ninja -C "$tree" -j2 TelvoriaSetup >/dev/null
echo "payload archive: $(stat -c %s "$tree/payload/Setup_files.zip") bytes"

rm -f "$tree"/trace-*.txt
for i in $(seq "$runs"); do
  trace="Z:$(echo "$tree/trace-$i.txt" | tr / '\\')"
  if ! TELVORIA_RUN_TRACE=$trace TL_WINE_TEMPLATE=$tests/wine-template \
      "$src/tests/wine/run-in-wine.sh" "$tests/tests/win/install/install_tests.exe" \
      --gtest_filter=Benchmark.DISABLED_DriveOneInstallation --gtest_also_run_disabled_tests \
      --installer="$tree/TelvoriaSetup.exe" --language=en >"$tree/run-$i.log" 2>&1; then
    echo "run $i failed; see $tree/run-$i.log" >&2
  fi
done
python3 "$src/bench/install_report.py" "$tree"/trace-*.txt || true
echo

# ---- Beside NSIS ----------------------------------------------------------
nsis=$tree/nsis
mkdir -p "$nsis"
if ! command -v makensis >/dev/null; then
  echo "makensis not found (Debian package nsis): no comparison with NSIS"
  exit 0
fi
make_nsis() {  # payload-stage out target
  makensis -V1 -DPAYLOAD="$1" -DOUTFILE="$2-zlib.exe" -DCOMPRESSOR=zlib -DTARGET="$3" \
    "$src/bench/nsis-payload.nsi" >/dev/null
  makensis -V1 -DPAYLOAD="$1" -DOUTFILE="$2-lzma.exe" -DCOMPRESSOR=lzma -DSOLID \
    -DTARGET="$3" "$src/bench/nsis-payload.nsi" >/dev/null
}
size() { stat -c %s "$1"; }
row() { printf '  %-34s %12s %12s %12s\n' "$@"; }
sizes() {  # title our-exe our-zip nsis-prefix
  echo "$1"
  row "" "installer" "own part" "payload"
  row "TelvoriaSetup.exe" "$(size "$2")" "$(( $(size "$2") - $(size "$3") ))" "$(size "$3")"
  row "NSIS, zlib" "$(size "$4-zlib.exe")" "" ""
  row "NSIS, solid LZMA" "$(size "$4-lzma.exe")" "" ""
}

shipped=$src/build/win32
if [ -f "$shipped/TelvoriaSetup.exe" ] && [ -d "$shipped/payload/stage" ]; then
  make_nsis "$shipped/payload/stage" "$nsis/sample-x86" x86-unicode
  sizes "Installer sizes, sample product, 32-bit as shipped (bytes):" \
    "$shipped/TelvoriaSetup.exe" "$shipped/payload/Setup_files.zip" "$nsis/sample-x86"
else
  echo "(build/win32 is not built: no sizes of the shipped 32-bit installer)"
fi
make_nsis "$payload" "$nsis/padded-amd64" amd64-unicode
sizes "Installer sizes, padded payload, 64-bit (bytes):" \
  "$tree/TelvoriaSetup.exe" "$tree/payload/Setup_files.zip" "$nsis/padded-amd64"
echo

# Silent installations of the padded payload, each in a fresh prefix; the
# run counts when it exits with 0 and the folder holds the payload's files.
timer=$nsis/timed_run.exe
x86_64-w64-mingw32-gcc -O2 -municode -o "$timer" "$src/bench/timed_run.c"
expected=$(cd "$payload" && find . -type f | wc -l)
silent_run() {  # installer folder-name -> prints milliseconds, or fails
  local keep out
  keep=$(mktemp -d)
  out=$(TL_WINE_TEMPLATE=$tests/wine-template "$src/tests/wine/run-in-wine.sh" --keep "$keep/prefix" \
          "$timer" "Z:$(echo "$1" | tr / '\\')" /S "/D=C:\\bench\\$2" 2>/dev/null | tr -d '\r' | tail -1) || true
  local ms=${out% *} code=${out#* } found=0
  [ "$out" = timeout ] && code="none (still running after three minutes)"
  if [ -d "$keep/prefix/drive_c/bench/$2" ]; then
    found=$(find "$keep/prefix/drive_c/bench/$2" -type f | wc -l)
  fi
  rm -rf "$keep"
  if [ -z "$out" ] || [ "$code" != 0 ] || [ "$found" -lt "$expected" ]; then
    echo "exit code ${code:-none}, $found of $expected files" >&2
    return 1
  fi
  echo "$ms"
}
echo "Silent installation of the padded payload under Wine, from start to installed"
echo "files (milliseconds, $runs runs, median; Wine's own process start included):"
for kind in ours nsis-zlib nsis-lzma; do
  case $kind in
    ours) exe=$tree/TelvoriaSetup.exe; label="TelvoriaSetup.exe /S" ;;
    nsis-zlib) exe=$nsis/padded-amd64-zlib.exe; label="NSIS, zlib" ;;
    nsis-lzma) exe=$nsis/padded-amd64-lzma.exe; label="NSIS, solid LZMA" ;;
  esac
  times=()
  for i in $(seq "$runs"); do
    if ms=$(silent_run "$exe" "$kind" 2>"$nsis/$kind-$i.err"); then
      times+=("$ms")
    else
      why=$(cat "$nsis/$kind-$i.err")
      break
    fi
  done
  if [ ${#times[@]} -eq "$runs" ]; then
    median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}')
    printf '  %-34s %10s   (%s)\n' "$label" "$median" "${times[*]}"
  else
    printf '  %-34s %10s   (%s)\n' "$label" "-" "no silent installation: $why"
  fi
done
