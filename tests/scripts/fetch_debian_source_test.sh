#!/usr/bin/env bash
# Configure-time fetching of Debian's source packages, against stand-in
# apt-cache and apt-get first in PATH: the index lists several versions, and
# the newest is not always downloadable (a security update's source listed
# but not served). A tiny CMake project calls tl_debian_source as the build
# does; the source packages are real ones, made here with dpkg-source.
set -euo pipefail
source_dir=${1:?path of the source tree}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# Real source packages of a stand-in library, one per version.
packages=$work/packages
mkdir -p "$packages"
make_source_package() {  # version
  local tree=$work/tree-$1
  mkdir -p "$tree/debian/source"
  echo "3.0 (native)" > "$tree/debian/source/format"
  printf 'Source: tlfake\nMaintainer: T <t@example.org>\n\nPackage: tlfake\nArchitecture: all\nDescription: x\n x\n' \
    > "$tree/debian/control"
  printf 'tlfake (%s) unstable; urgency=low\n\n  * x\n\n -- T <t@example.org>  Mon, 14 Dec 2026 00:00:00 +0000\n' "$1" \
    > "$tree/debian/changelog"
  echo "/* tlfake $1 */" > "$tree/fake.h"
  (cd "$packages" && dpkg-source -b "$tree" >/dev/null 2>&1)
}
make_source_package 1.2
make_source_package 1.2+deb12u1
make_source_package 1.2+deb12u2

# The stand-ins: the index lists $LISTED (unordered, as apt may); a version
# named in $UNSERVED is listed but its files answer 404.
bin=$work/bin
mkdir -p "$bin"
cat > "$bin/apt-cache" <<'S'
#!/usr/bin/env bash
[ "$1 $2 $3" = "showsrc --only-source tlfake" ] || exit 0
for v in $LISTED; do printf 'Package: tlfake\nVersion: %s\n\n' "$v"; done
S
cat > "$bin/apt-get" <<'S'
#!/usr/bin/env bash
[ "$1 $2" = "source --download-only" ] || { echo "E: stand-in: unexpected $*"; exit 100; }
case "$3" in tlfake=*) v=${3#tlfake=} ;; *) echo "E: stand-in: no version asked in $3"; exit 100 ;; esac
for u in $UNSERVED; do
  if [ "$u" = "$v" ]; then
    echo "E: Failed to fetch file:/pool/tlfake_$v.dsc  404  Not Found"
    echo "E: Failed to fetch some archives."
    exit 100
  fi
done
cp "$PACKAGES/tlfake_$v.dsc" "$PACKAGES/tlfake_$v.tar.xz" .
echo "Download complete and in download only mode"
S
chmod +x "$bin/apt-cache" "$bin/apt-get"

project=$work/project
mkdir -p "$project"
cat > "$project/CMakeLists.txt" <<S
cmake_minimum_required(VERSION 3.25)
project(fetch_test NONE)
list(APPEND CMAKE_MODULE_PATH "$source_dir/cmake")
include(DebianSource)
tl_debian_source(tlfake \${CMAKE_BINARY_DIR}/_deps/tlfake fake.h)
S

# name | listed | unserved | configure succeeds | version unpacked | lines the output must hold
cases=(
  "newest served|1.2 1.2+deb12u1|none|yes|1.2+deb12u1|tlfake 1.2+deb12u1"
  "newest listed but not served|1.2+deb12u1 1.2|1.2+deb12u1|yes|1.2|tlfake 1.2 ;skipped newer tlfake 1.2+deb12u1: download failed: E: Failed to fetch file:/pool/tlfake_1.2+deb12u1.dsc"
  "two newest not served|1.2+deb12u2 1.2 1.2+deb12u1|1.2+deb12u2 1.2+deb12u1|yes|1.2|skipped newer tlfake 1.2+deb12u2;skipped newer tlfake 1.2+deb12u1"
  "none served|1.2 1.2+deb12u1|1.2 1.2+deb12u1|no||tlfake 1.2+deb12u1: download failed;tlfake 1.2: download failed;what to do"
  "nothing listed||none|no||no source package 'tlfake' in apt's index"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name listed unserved ok version expected <<<"$c"
  build=$work/build
  rm -rf "$build"
  set +e
  out=$(PATH=$bin:$PATH LISTED=$listed UNSERVED=$unserved PACKAGES=$packages \
        cmake -S "$project" -B "$build" 2>&1)
  rc=$?
  set -e
  problems=()
  if [ "$ok" = yes ] && [ $rc -ne 0 ]; then problems+=("configure failed"); fi
  if [ "$ok" = no ] && [ $rc -eq 0 ]; then problems+=("configure succeeded"); fi
  if [ -n "$version" ] && ! grep -qx "/\\* tlfake $version \\*/" "$build/_deps/tlfake/src/fake.h" 2>/dev/null; then
    problems+=("version $version not unpacked")
  fi
  IFS=';' read -r -a lines <<<"$expected"
  for l in "${lines[@]}"; do
    grep -qF -- "$l" <<<"$out" || problems+=("output lacks: $l")
  done
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok: $name"
  else
    echo "FAIL: $name: ${problems[*]}"; echo "--- output"; echo "$out"
    fail=1
  fi
done
exit $fail
