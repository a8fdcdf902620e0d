#!/usr/bin/env bash
# Builds a libFuzzer target in its own clang tree and runs it.
#
#   tests/fuzz/run.sh <target> <seconds> [libFuzzer options...]
#   targets: fuzz_archive (whole archives), fuzz_deflate, fuzz_deflate64, fuzz_shrink, fuzz_reduce,
#            fuzz_implode, fuzz_bzip2, fuzz_ppmd (raw streams of one decoder)
#
# Tree: build/fuzz (TL_FUZZ_BUILD overrides). Crashes land in
# <tree>/artifacts/<target>/; the growing corpus is kept in <tree>/corpus/<target>/.
# Keep a crash worth remembering under tests/fixtures/fuzz-regressions/.
set -euo pipefail

target=${1:?usage: run.sh <target> <seconds>}
secs=${2:?usage: run.sh <target> <seconds>}
shift 2
src=$(cd "$(dirname "$0")/../.." && pwd)
tree=${TL_FUZZ_BUILD:-$src/build/fuzz}

if [ ! -f "$tree/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$src" -B "$tree" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTL_FUZZ=ON \
    -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
    ${TL_FUZZ_CMAKE_ARGS:-} >/dev/null
fi
ninja -C "$tree" -j2 "$target" >/dev/null

seeds=$tree/seeds/$target
corpus=$tree/corpus/$target
artifacts=$tree/artifacts/$target
mkdir -p "$corpus" "$artifacts"
if [ ! -d "$seeds" ]; then
  case $target in
    fuzz_deflate64) python3 "$src/tests/fuzz/make_seeds.py" deflate64 "$seeds" ;;
    fuzz_deflate) python3 "$src/tests/fuzz/make_seeds.py" deflate "$seeds" ;;
    fuzz_shrink|fuzz_reduce|fuzz_implode)
      python3 "$src/tests/fuzz/make_seeds.py" "${target#fuzz_}" "$seeds" \
        "$src/../shared/fixtures/peers" ;;
    fuzz_bzip2) python3 "$src/tests/fuzz/make_seeds.py" bzip2 "$seeds" ;;
    fuzz_ppmd) python3 "$src/tests/fuzz/make_seeds.py" ppmd "$seeds" ;;
    *) python3 "$src/tests/fuzz/make_seeds.py" archive "$seeds" \
         "$src/tests/fixtures" "$src/../shared/fixtures/peers"
       # The shape generator's cases (real writers, mutated), when the native
       # tests are built.
       shapes=${TL_SHAPE_TESTS:-$src/build/native/tests/unit/engine/shape_tests}
       if [ -x "$shapes" ]; then
         mkdir -p "$seeds/shapes"
         TL_SHAPES_DUMP="$seeds/shapes" "$shapes" >/dev/null 2>&1 || true
       fi ;;
  esac
fi
# Earlier findings are replayed first.
regressions=()
if [ -d "$src/tests/fixtures/fuzz-regressions/$target" ]; then
  regressions=("$src/tests/fixtures/fuzz-regressions/$target")
fi

exec "$tree/tests/fuzz/$target" -max_total_time="$secs" -max_len=262144 -timeout=20 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "$@" "$corpus" "$seeds" "${regressions[@]}"
