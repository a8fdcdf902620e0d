#!/usr/bin/env bash
# The engine and tlunzip alone, as the README's library section configures
# them: with the tests off, configuring needs no GoogleTest (hidden here from
# CMake's search) and registers no test.
set -euo pipefail
source_dir=${1:?path of the source tree}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! out=$(cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
             -DTL_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON 2>&1); then
  echo "FAIL: the library-only configure failed"; echo "$out"; exit 1
fi
targets=$(ninja -C "$work/build" -t targets all)
for t in tlunzip tl_unzip; do
  grep -q "^$t:" <<<"$targets" || { echo "FAIL: no target $t"; exit 1; }
done
if grep -qi 'gtest' <<<"$targets"; then
  echo "FAIL: GoogleTest is part of the build"; exit 1
fi
if ! tests=$(ctest --test-dir "$work/build" -N 2>&1) || ! grep -q "Total Tests: 0" <<<"$tests"; then
  echo "FAIL: tests registered"; echo "$tests"; exit 1
fi
echo "ok: library-only configure without GoogleTest"
