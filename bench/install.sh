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
exec python3 "$src/bench/install_report.py" "$tree"/trace-*.txt
