#!/usr/bin/env bash
# The engine as an installed library, as the libraries it replaces are used:
# the project is built in Release twice (static libraries, then
# -DBUILD_SHARED_LIBS=ON) and installed into two prefixes; against each,
# tests/consumer is built with CMake's find_package and with pkg-config
# alone - a C++ program, a C program, a plugin loaded at run time - and each
# extracts an archive that zip makes now (byte for byte), checks a wrong
# password, a file that is no ZIP archive, a cancel from the callback and an
# archive read from memory, and must fail on a broken copy of the archive.
# Only the public headers are installed, and the shared library exports the
# public interface alone under a SONAME with the version.
#
#   run.sh SOURCE_DIR WORK_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$1
work=$2
for tool in zip pkg-config c++ cc cmake nm readelf python3; do
  command -v "$tool" >/dev/null || { echo "consumer test: $tool is missing"; exit 77; }
done
rm -rf "$work/src" "$work"/out-* "$work"/bad-* "$work"/none-* "$work"/prefix-* "$work"/consumer-*
mkdir -p "$work/src/docs/deep"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# The archive: text, a compressible file, bytes of every value, a folder.
printf 'alpha\r\nbeta\n' > "$work/src/a.txt"
head -c 300000 /dev/zero | tr '\0' 'z' > "$work/src/docs/zeds.txt"
python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(256)) * 40)' > "$work/src/docs/deep/all.bin"
rm -f "$work/in.zip"
(cd "$work/src" && zip -qr -X ../in.zip a.txt docs && zip -q -X -P sesame ../in.zip docs/deep/all.bin)
printf 'just some text, no archive\n' > "$work/text.txt"
# A byte of the stored entry's data changed.
python3 - "$work/in.zip" "$work/bad.zip" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.index(b"a.txt") + 5 + 3
data[at] ^= 0x20
open(sys.argv[2], "wb").write(data)
PY

check() {  # name, consumer, consumer_c, [plugin_host plugin]
  local name=$1 cxx=$2 c=$3 out=$work/out-$1
  "$cxx" "$work/in.zip" "$out" sesame > "$work/$name.log"
  diff -r --exclude=first.bin "$work/src" "$out"
  cmp "$work/src/a.txt" "$out/first.bin"
  grep -q "^300000 Deflated docs/zeds.txt$" "$work/$name.log"
  grep -q "^extracted 5, progress 100%$" "$work/$name.log"
  grep -q "^read 12 bytes, verified 5$" "$work/$name.log"
  "$cxx" --checks "$work/in.zip" sesame "$work/text.txt" | grep -q "^checks: ok$"
  if "$cxx" "$work/bad.zip" "$work/bad-$name" sesame > /dev/null 2> "$work/bad-$name.err"; then
    echo "consumer $name passed a damaged archive"; exit 1
  fi
  grep -q "a.txt" "$work/bad-$name.err"
  if "$cxx" "$work/none.zip" "$work/none-$name" 2> "$work/none-$name.err"; then
    echo "consumer $name opened a missing archive"; exit 1
  fi
  "$c" "$work/in.zip" "$work/out-c-$name" sesame "$work/text.txt" | grep -q "^c: ok$"
  diff -r "$work/src" "$work/out-c-$name"
  if [ $# -gt 3 ]; then
    "$4" "$5" "$work/in.zip" sesame | grep -q "^plugin: 5 verified$"
  fi
  echo "consumer $name: ok"
}

for kind in static shared; do
  tree=$work/tree-$kind
  prefix=$work/prefix-$kind
  shared=OFF
  [ "$kind" = shared ] && shared=ON
  if [ ! -f "$tree/CMakeCache.txt" ]; then
    cmake -S "$source_dir" -B "$tree" -DCMAKE_BUILD_TYPE=Release -DTL_TESTS=OFF -DBUILD_SHARED_LIBS=$shared \
      "${launcher[@]}" >/dev/null
  fi
  nice cmake --build "$tree" -- -j2 >/dev/null
  cmake --install "$tree" --prefix "$prefix" >/dev/null

  # Only the public headers, under a prefix of their own.
  headers=$(cd "$prefix/include" && find . -type f | sort | tr '\n' ' ')
  [ "$headers" = "./telvoria/unzip/archive.h ./telvoria/unzip/tl_unzip.h " ] || {
    echo "installed headers: $headers"; exit 1; }
  if [ "$kind" = shared ]; then
    lib=$(find "$prefix" -name 'libtelvoria-unzip.so.4.*' -type f)
    readelf -d "$lib" | grep -q 'SONAME.*\[libtelvoria-unzip\.so\.4\]' || { echo "no versioned SONAME"; exit 1; }
    if find "$prefix" -name '*.a' | grep -q .; then echo "static libraries in the shared install"; exit 1; fi
    # Every exported symbol belongs to the public interface.
    extra=$(nm -D -C --defined-only "$lib" | cut -c20- | sed "s/@@*TELVORIA_UNZIP_4$//" |
      grep -vE '^(tl_unzip_|tl::unzip::(Archive::[^I]|EntryReader::[^I]|ArchiveError|Source|KindName)|(typeinfo|typeinfo name|vtable) for tl::unzip::(ArchiveError|Source)$|TELVORIA_UNZIP_4$)' || true)
    [ -z "$extra" ] || { echo "exported beyond the public interface:"; echo "$extra" | head -20; exit 1; }
  else
    # Position-independent: no relocation a shared object cannot carry.
    if find "$prefix" -name '*.a' -exec readelf -r {} + | grep -qE 'R_X86_64_(TPOFF32|32S?) '; then
      echo "static libraries not position-independent"; exit 1
    fi
  fi

  # 1. CMake: find_package(TelvoriaUnzip).
  build=$work/consumer-$kind
  cmake -S "$here" -B "$build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" >/dev/null
  check "cmake-$kind" "$build/consumer" "$build/consumer_c" "$build/plugin_host" "$build/libconsumer_plugin.so"

  # 2. pkg-config alone.
  export PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name telvoria-unzip.pc)")
  c++ -std=c++20 -O1 "$here/consumer.cpp" -o "$work/consumer-pc-$kind" $(pkg-config --cflags --libs telvoria-unzip)
  cc -O1 "$here/consumer_c.c" -o "$work/consumer-pc-c-$kind" $(pkg-config --cflags --libs telvoria-unzip)
  (
    export LD_LIBRARY_PATH=$(pkg-config --variable=libdir telvoria-unzip)
    check "pkg-config-$kind" "$work/consumer-pc-$kind" "$work/consumer-pc-c-$kind"
  )
done
