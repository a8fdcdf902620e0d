#!/usr/bin/env bash
# Extraction benchmark (not a test): tlunzip against unzip, 7z and bsdtar.
#
#   bench/run.sh [runs] [kind ...]   (default 5 runs per measurement, every
#                                    archive kind; e.g. "bench/run.sh 5 PPMd XZ"
#                                    measures the rows of those archives only)
#
# TL_BENCH_TREE=dir uses another Release tree (default build/bench); the
# decoding helper and the corpus then live inside it as well, so that two
# people benchmarking at once do not share an output folder.
#
# Builds a Release tree without sanitizers at build/bench (target tlunzip),
# the in-memory decoding helper at build/d64-bench, makes the corpus and the
# archives under build/bench-data/ (once; fixed seed) and prints the table.
# Without a tlunzip target it still measures the decoders alone.
set -euo pipefail

runs=${1:-5}
shift || true
src=$(cd "$(dirname "$0")/.." && pwd)
if [ -n "${TL_BENCH_TREE:-}" ]; then
  tree=$(mkdir -p "$TL_BENCH_TREE" && cd "$TL_BENCH_TREE" && pwd)
  helper=$tree/zipbench
  data=$tree/bench-data
else
  tree=$src/build/bench
  helper=$src/build/d64-bench
  data=$src/build/bench-data
fi

for tool in zip unzip 7z bsdtar python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/setup-deps.sh)" >&2; exit 1; }
done

tlunzip=""
if [ -f "$src/tools/tlunzip/CMakeLists.txt" ]; then
  if [ ! -f "$tree/build.ninja" ]; then
    cmake -S "$src" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_SANITIZE=OFF >/dev/null
  fi
  if ninja -C "$tree" -j2 tlunzip >/dev/null; then
    tlunzip=$tree/tlunzip
  else
    echo "bench: tlunzip did not build; measuring the decoders alone" >&2
  fi
fi

mkdir -p "$helper" "$data"
# The raw inflaters as the engine has them (unzip/inflate.h): ISA-L's where
# it is installed; libdeflate's whole-buffer decoder too where it is, as the
# other fast candidate.
inflaters=("$src/unzip/inflate.cpp" "$src/unzip/inflate_zlib.cpp")
if [ -f /usr/include/isa-l/igzip_lib.h ]; then
  inflaters+=("$src/unzip/inflate_isal.cpp" -DTL_INFLATE_ISAL -lisal)
fi
if [ -f /usr/include/libdeflate.h ]; then inflaters+=(-ldeflate); fi
c++ -std=c++20 -O2 -DNDEBUG -fno-strict-aliasing -I"$src" "$src/bench/zipbench.cpp" \
  "$src/unzip/deflate64/deflate64.cpp" "$src"/unzip/ppmd/*.cpp \
  "$src/platform/posix/large_block_posix.cpp" "${inflaters[@]}" -lz -llzma -o "$helper/zipbench"

exec python3 "$src/bench/run.py" --root "$src" --data "$data" --zipbench "$helper/zipbench" \
  --runs "$runs" ${tlunzip:+--tlunzip "$tlunzip"} "$@"
