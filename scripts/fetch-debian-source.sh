#!/usr/bin/env bash
# fetch-debian-source.sh PACKAGE DIR CHECK
#
# Fetches Debian's source package PACKAGE with apt and unpacks it into
# DIR/src, which must then hold the file CHECK. The index may list several
# versions of one package (a release and its security update, say), and the
# newest is not always downloadable: the source of an update can be listed
# before (or without) being served. So every listed version is tried, newest
# first, and the first that downloads and unpacks is taken.
#
# Prints which version was used, and which newer ones were skipped and why.
# Exits non-zero, naming every version tried and why each failed, only when
# none can be had.
set -euo pipefail

package=${1:?usage: fetch-debian-source.sh PACKAGE DIR CHECK}
dir=${2:?usage: fetch-debian-source.sh PACKAGE DIR CHECK}
check=${3:?usage: fetch-debian-source.sh PACKAGE DIR CHECK}

say() { echo "fetch-debian-source: $*"; }

# The versions of the source package itself (not of sources that build a
# binary package of that name), newest first, each once.
listed_versions() {
  apt-cache showsrc --only-source "$package" 2>/dev/null |
    sed -n -E 's/^Version:[[:space:]]*([^[:space:]]+).*/\1/p' |
    sort -u |
    newest_first
}

newest_first() {  # Debian version order needs dpkg's comparison, not sort -V
  local sorted=() v i inserted
  while read -r v; do
    inserted=0
    for i in "${!sorted[@]}"; do
      if dpkg --compare-versions "$v" gt "${sorted[$i]}"; then
        sorted=("${sorted[@]:0:$i}" "$v" "${sorted[@]:$i}")
        inserted=1
        break
      fi
    done
    [ $inserted -eq 1 ] || sorted+=("$v")
  done
  [ ${#sorted[@]} -eq 0 ] || printf '%s\n' "${sorted[@]}"
}

# The first error apt or dpkg-source printed (apt's last one only says that
# some files failed), as the reason of a failure.
reason_from() {  # log file
  local line
  line=$(grep -E '^(E:|dpkg-source: error:)' "$1" | head -n 1 || true)
  [ -n "$line" ] || line=$(grep -v '^[[:space:]]*$' "$1" | tail -n 1 || true)
  echo "${line:-no message}"
}

# try_version VERSION: downloads and unpacks it into DIR/src; on failure
# leaves nothing and puts the reason in $failure.
failure=""
try_version() {
  local version=$1 work=$dir/download log attempt
  rm -rf "$work" "$dir/src"
  mkdir -p "$work"
  log=$work.log
  # A mirror hiccup or another apt run at the same moment fails a fetch now
  # and then: one more try before the version counts as unavailable.
  for attempt in 1 2; do
    if (cd "$work" && apt-get source --download-only "$package=$version") >"$log" 2>&1 &&
       ! grep -q '^E:' "$log"; then
      break
    fi
    if [ $attempt -eq 2 ]; then
      failure="download failed: $(reason_from "$log")"
      rm -rf "$work" "$log"
      return 1
    fi
    sleep 2
  done
  # The files are named without the version's epoch.
  local dsc=$work/${package}_${version#*:}.dsc
  if [ ! -f "$dsc" ]; then
    failure="download failed: apt-get fetched no ${dsc##*/}"
    rm -rf "$work" "$log"
    return 1
  fi
  # Unpacked next to the download first: dpkg-source leaves a copy of the
  # upstream tarball beside the folder it makes.
  if ! dpkg-source --no-check -x "$dsc" "$work/src" >"$log" 2>&1; then
    failure="unpacking failed: $(reason_from "$log")"
    rm -rf "$work" "$log"
    return 1
  fi
  mv "$work/src" "$dir/src"
  if [ ! -e "$dir/src/$check" ]; then
    failure="unpacked, but $check is missing from it"
    rm -rf "$work" "$log" "$dir/src"
    return 1
  fi
  rm -rf "$work" "$log"
}

mkdir -p "$dir"
mapfile -t versions < <(listed_versions)
if [ ${#versions[@]} -eq 0 ]; then
  say "no source package '$package' in apt's index." >&2
  say "apt needs a deb-src entry (scripts/setup-deps.sh adds one that mirrors the deb entries), then 'apt-get update'." >&2
  exit 1
fi

tried=()
for version in "${versions[@]}"; do
  if try_version "$version"; then
    say "$package $version (sources in $dir/src)"
    for skipped in "${tried[@]}"; do
      say "  skipped newer $package $skipped"
    done
    exit 0
  fi
  tried+=("$version: $failure")
done

say "no listed version of the source package '$package' could be had:" >&2
for t in "${tried[@]}"; do
  say "  $package $t" >&2
done
say "what to do: check the network and the deb-src entries (scripts/setup-deps.sh adds them), run 'apt-get update'" >&2
say "and configure again; or unpack the sources by hand ('apt-get source $package=<version>' elsewhere, then" >&2
say "'dpkg-source -x <dsc> $dir/src') so that $dir/src/$check exists." >&2
exit 1
