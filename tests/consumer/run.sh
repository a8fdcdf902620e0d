#!/usr/bin/env bash
# The engine as an installed library: installs the build tree into a
# temporary prefix, builds tests/consumer against it twice (CMake's
# find_package, then pkg-config alone) and has each extract an archive that
# zip makes now; the files must come out byte for byte, and a broken copy of
# the archive must fail.
#
#   run.sh BUILD_TREE WORK_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tree=$1
work=$2
for tool in zip pkg-config c++ cmake; do
  command -v "$tool" >/dev/null || { echo "consumer test: $tool is missing"; exit 77; }
done
rm -rf "$work"
mkdir -p "$work/src/docs/deep"
prefix=$work/prefix
cmake --install "$tree" --prefix "$prefix" >/dev/null

# The archive: text, a compressible file, bytes of every value, a folder.
printf 'alpha\r\nbeta\n' > "$work/src/a.txt"
head -c 300000 /dev/zero | tr '\0' 'z' > "$work/src/docs/zeds.txt"
python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(256)) * 40)' > "$work/src/docs/deep/all.bin"
(cd "$work/src" && zip -qr -X ../in.zip a.txt docs && zip -q -X -P sesame ../in.zip docs/deep/all.bin)

check() {  # name, program
  local out=$work/out-$1
  rm -rf "$out"
  "$2" "$work/in.zip" "$out" sesame > "$work/$1.log"
  diff -r --exclude=first.bin "$work/src" "$out"
  cmp "$work/src/a.txt" "$out/first.bin"
  grep -q "^300000 Deflated docs/zeds.txt$" "$work/$1.log"
  grep -q "^extracted 5, progress 100%$" "$work/$1.log"
  grep -q "^read 12 bytes, verified 5$" "$work/$1.log"
  # A byte of the stored entry's data changed: reported, exit code 1.
  python3 - "$work/in.zip" "$work/bad.zip" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.index(b"a.txt") + 5 + 3
data[at] ^= 0x20
open(sys.argv[2], "wb").write(data)
PY
  if "$2" "$work/bad.zip" "$work/bad-$1" sesame > /dev/null 2> "$work/bad-$1.err"; then
    echo "consumer $1 passed a damaged archive"; exit 1
  fi
  grep -q "a.txt" "$work/bad-$1.err"
  if "$2" "$work/none.zip" "$work/none-$1" 2> "$work/none-$1.err"; then
    echo "consumer $1 opened a missing archive"; exit 1
  fi
  echo "consumer $1: ok"
}

# 1. CMake: find_package(TelvoriaUnzip).
cmake -S "$here" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/cmake-build" >/dev/null
check cmake "$work/cmake-build/consumer"

# 2. pkg-config alone.
export PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name telvoria-unzip.pc)")
c++ -std=c++20 -O1 "$here/consumer.cpp" -o "$work/consumer-pc" $(pkg-config --cflags --libs telvoria-unzip)
check pkg-config "$work/consumer-pc"
