#!/usr/bin/env bash
# Builds every tree and runs every test (native and under Wine) through one
# ctest run. Exit code non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup-deps.sh
./scripts/configure.sh native win32 win64
for tree in native win32 win64; do
  cmake --build "build/$tree" -- -j"$(nproc)"
done
# One ctest run over the three trees, so that there is one summary.
cat > build/CTestTestfile.cmake <<'CT'
subdirs("native" "win32" "win64")
CT
mkdir -p build/screens
exec ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
