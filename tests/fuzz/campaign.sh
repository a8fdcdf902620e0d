#!/usr/bin/env bash
# Runs every fuzz target for a while, two at a time, and prints the record:
# CPU seconds, executions and findings per target.
#
#   tests/fuzz/campaign.sh <seconds per target> [parallel jobs (default 2)] [target...]
#
# Findings land in <tree>/artifacts/<target>/ (tree: build/fuzz, or
# TL_FUZZ_BUILD); logs in <tree>/campaign/.
set -euo pipefail

secs=${1:?usage: campaign.sh <seconds per target> [jobs]}
jobs=${2:-2}
src=$(cd "$(dirname "$0")/../.." && pwd)
tree=${TL_FUZZ_BUILD:-$src/build/fuzz}
shift $(($# < 2 ? $# : 2))
targets=(fuzz_archive fuzz_deflate fuzz_deflate64 fuzz_shrink fuzz_reduce fuzz_implode fuzz_bzip2 fuzz_ppmd)
[ $# -gt 0 ] && targets=("$@")
log=$tree/campaign
mkdir -p "$log"

# Build every target first: the runs below must not share a ninja.
"$src/tests/fuzz/run.sh" fuzz_archive 1 -runs=0 >/dev/null 2>&1 || true
ninja -C "$tree" -j2 "${targets[@]}" >/dev/null

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} sh -c \
  '/usr/bin/time -f "%U %S" -o "$2/{}.time" "$1/tests/fuzz/run.sh" {} "$3" >"$2/{}.log" 2>&1 || true' \
  _ "$src" "$log" "$secs"

printf '%-16s %10s %12s %9s %s\n' target cpu-s executions findings result
total=0
for t in "${targets[@]}"; do
  # The last line holds "user system"; a non-zero exit adds a line before it.
  cpu=$(tail -n 1 "$log/$t.time" 2>/dev/null | awk '{printf "%.0f", $1 + $2}')
  cpu=${cpu:-0}
  total=$((total + cpu))
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log/$t.log" | grep -o '[0-9]*$' || echo "?")
  found=$(find "$tree/artifacts/$t" -type f 2>/dev/null | wc -l)
  if grep -q 'ERROR: \|SUMMARY: ' "$log/$t.log"; then result="FINDING (see $log/$t.log)"; else result=clean; fi
  printf '%-16s %10s %12s %9s %s\n' "$t" "$cpu" "${execs:-?}" "$found" "$result"
done
echo "total CPU seconds: $total"
