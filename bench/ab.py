#!/usr/bin/env python3
"""Two tlunzip builds side by side on the benchmark's archives.

    bench/ab.py OLD_TLUNZIP NEW_TLUNZIP DATA_DIR [runs]

DATA_DIR is the archive folder bench/run.sh made (build/bench-data). The two
builds run in turn on every archive (so a burst of load on a shared machine
hits both alike); each figure is the median wall time, and the last column
is new / old. An archive the old build cannot read shows "failed".
"""
import functools
import os
import shutil
import statistics
import subprocess
import sys
import time

PASSWORD = "bench-Pa55word"  # the one bench/run.py packs with


@functools.lru_cache(maxsize=None)
def threads_option(exe):
    """--threads in builds that have it; before, the thread count was -j."""
    usage = subprocess.run([exe, "--help"], capture_output=True, text=True).stdout
    return "--threads" if "--threads" in usage else "-j"


def run(exe, archive, dest, extra):
    shutil.rmtree(dest, ignore_errors=True)
    os.makedirs(dest)
    # A thread count given as ["threads", N] in the spelling of this build.
    extra = [threads_option(exe) if a == "threads" else a for a in extra]
    cmd = [exe, "-x", "-q", "-o", "-d", dest] + extra + ["-P", PASSWORD, archive]
    t0 = time.perf_counter()
    ok = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    return time.perf_counter() - t0, ok


def main():
    old, new, data = sys.argv[1:4]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    dest = os.path.join(data, "ab-out")
    rows = [(name[:-4], name, []) for name in sorted(os.listdir(data)) if name.endswith(".zip")]
    rows += [(r[0] + " thr2", r[1], ["threads", "2"]) for r in rows if r[0] in ("deflate", "bzip2")]
    print(f"{'archive':<14} {'old s':>8} {'new s':>8} {'new/old':>8}")
    for label, name, extra in rows:
        archive = os.path.join(data, name)
        times = {old: [], new: []}
        good = {old: True, new: True}
        for _ in range(runs):
            for exe in (old, new):
                s, ok = run(exe, archive, dest, extra)
                times[exe].append(s)
                good[exe] = good[exe] and ok
        fig = {exe: statistics.median(times[exe]) if good[exe] else None for exe in (old, new)}
        show = lambda v: f"{v:8.3f}" if v is not None else "  failed"
        ratio = f"{fig[new] / fig[old]:8.2f}" if fig[old] and fig[new] else "       -"
        print(f"{label:<14} {show(fig[old])} {show(fig[new])} {ratio}", flush=True)
    shutil.rmtree(dest, ignore_errors=True)


if __name__ == "__main__":
    main()
