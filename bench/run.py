#!/usr/bin/env python3
"""Extraction benchmark: tlunzip against Info-ZIP unzip, 7z and bsdtar.

Called by bench/run.sh after the Release tree is built. Makes the corpus and
the archives once (kept under build/bench-data/), then times every extractor
on every archive: median wall time of N runs taken in turn, the output folder
emptied before each run (not timed); tlunzip's output is compared with the
corpus after every run. The page cache is warm for everyone: the
archives are read once before timing and every tool gets the same runs.
Peak memory is GNU time's maximum resident set size.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

PASSWORD = "bench-Pa55word"


def sh(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def make_archives(root, data):
    corpus = os.path.join(data, "corpus")
    sh([sys.executable, os.path.join(root, "bench", "make_corpus.py"), corpus])
    items = ["text", "bin", "small"]
    archives = {
        "Deflate": (["zip", "-qr", "-X"], "deflate.zip"),
        "Stored": (["zip", "-qr0", "-X"], "stored.zip"),
        "Traditional": (["zip", "-qr", "-X", "-P", PASSWORD], "traditional.zip"),
        "Deflate64": (["7z", "a", "-tzip", "-mm=Deflate64", "-bd", "-bso0"], "deflate64.zip"),
    }
    out = {}
    for kind, (cmd, name) in archives.items():
        path = os.path.join(data, name)
        if not os.path.exists(path):
            print(f"packing {name} ...", file=sys.stderr)
            sh(cmd + [path + ".tmp"] + items, cwd=corpus)
            os.replace(path + ".tmp", path)
        out[kind] = path
    return corpus, out


def commands(tool, archive, dest, kind, exe):
    pw = kind == "Traditional"
    if tool == "tlunzip":
        return [exe, "-x", "-q", "-o", "-d", dest] + (["-P", PASSWORD] if pw else []) + [archive]
    if tool == "unzip":
        return ["unzip", "-qo"] + (["-P", PASSWORD] if pw else []) + [archive, "-d", dest]
    if tool == "7z":
        return ["7z", "x", "-y", "-bd", "-bso0", "-o" + dest] + (["-p" + PASSWORD] if pw else []) + [archive]
    if tool == "bsdtar":
        return ["bsdtar", "-xf", archive, "-C", dest] + (["--passphrase", PASSWORD] if pw else [])
    raise ValueError(tool)


def timed(cmd, dest=None):
    """Runs cmd once under GNU time; returns (seconds, max RSS KB, ok)."""
    if dest is not None:
        shutil.rmtree(dest, ignore_errors=True)
        os.makedirs(dest)
    rss_file = dest + ".rss" if dest else "/tmp/tl-bench.rss"
    t0 = time.perf_counter()
    r = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss_file] + cmd,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    secs = time.perf_counter() - t0
    try:
        rss = int(open(rss_file).read().split()[-1])
    except (OSError, ValueError, IndexError):
        rss = 0
    return secs, rss, r.returncode == 0


def same_tree(a, b):
    r = subprocess.run(["diff", "-rq", a, b], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return r.returncode == 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--tlunzip", default="")
    ap.add_argument("--zipbench", required=True)
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()

    corpus, archives = make_archives(args.root, args.data)
    for path in archives.values():  # warm the page cache
        with open(path, "rb") as f:
            while f.read(1 << 20):
                pass
    dest = os.path.join(args.data, "out")
    tools = (["tlunzip"] if args.tlunzip else []) + ["unzip", "7z", "bsdtar"]
    results = {}  # (kind, tool) -> (median secs, max rss KB) or None when the tool failed
    for kind, archive in archives.items():
        times = {t: [] for t in tools}
        rss = {t: 0 for t in tools}
        ok = {t: True for t in tools}
        # Round robin: on a shared machine a burst of load then hits every
        # tool alike instead of one tool's whole series.
        for _ in range(args.runs):
            for tool in tools:
                s, m, good = timed(commands(tool, archive, dest, kind, args.tlunzip), dest)
                if good and tool == "tlunzip" and not same_tree(corpus, dest):
                    print(f"tlunzip: {kind}: extracted tree differs from the corpus", file=sys.stderr)
                    good = False
                ok[tool] = ok[tool] and good
                times[tool].append(s)
                rss[tool] = max(rss[tool], m)
        for tool in tools:
            results[(kind, tool)] = (statistics.median(times[tool]), rss[tool]) if ok[tool] else None
        shutil.rmtree(dest, ignore_errors=True)

    def floor(mode, archive):
        times = []
        for _ in range(args.runs):
            r = subprocess.run([args.zipbench, mode, archive], capture_output=True, text=True)
            if r.returncode != 0:
                return None
            times.append(float(r.stdout.split()[0]))
        return statistics.median(times)

    zlib_floor = floor("zlib", archives["Deflate"])
    d64_raw = floor("deflate64", archives["Deflate64"])
    sevenz_test = statistics.median(
        timed(["7z", "t", "-bd", "-bso0", archives["Deflate64"]])[0] for _ in range(args.runs))

    targets = {"Deflate": ("bsdtar", 1.0), "Stored": ("best", 0.9), "Traditional": ("best", 0.9),
               "Deflate64": ("7z", 0.9)}
    size_mb = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(corpus) for f in fs) / 1e6
    print(f"\nExtraction of a {size_mb:.0f} MB corpus, median wall seconds of {args.runs} runs "
          f"(warm page cache, output folder emptied before each run)\n")
    head = f"{'archive':<12} {'MB':>6}" + "".join(f" {t:>8}" for t in tools)
    if args.tlunzip:
        head += "".join(f" {'tl/' + t:>9}" for t in tools[1:]) + "   target"
    print(head)
    for kind, archive in archives.items():
        row = f"{kind:<12} {os.path.getsize(archive) / 1e6:>6.1f}"
        for tool in tools:
            r = results[(kind, tool)]
            row += f" {r[0]:>8.2f}" if r else f" {'failed':>8}"
        tl = results.get((kind, "tlunzip"))
        if args.tlunzip:
            for tool in tools[1:]:
                r = results[(kind, tool)]
                row += f" {tl[0] / r[0]:>9.2f}" if tl and r else f" {'-':>9}"
            peer, factor = targets[kind]
            peers = [results[(kind, t)][0] for t in tools[1:] if results[(kind, t)]]
            ref = min(peers) if peer == "best" else (results[(kind, peer)] or (None,))[0]
            if tl and ref:
                verdict = "met" if tl[0] <= factor * ref else "MISSED"
                row += f"   <= {factor:.1f} x {peer} ({factor * ref:.2f} s): {verdict}"
        print(row)
    print("\nPeak memory (max RSS, MB)")
    print(f"{'archive':<12}" + "".join(f" {t:>8}" for t in tools))
    for kind in archives:
        row = f"{kind:<12}"
        for tool in tools:
            r = results[(kind, tool)]
            row += f" {r[1] / 1024:>8.1f}" if r else f" {'-':>8}"
        print(row)
    print("\nDecoding alone, archive in memory, CRC-32 checked, no files written:")
    if zlib_floor is not None:
        print(f"  zlib raw inflate over the Deflate archive:       {zlib_floor:.2f} s  (the floor)")
    if d64_raw is not None:
        print(f"  our Deflate64 decoder over the Deflate64 archive: {d64_raw:.2f} s")
    print(f"  7z t (test) of the Deflate64 archive:             {sevenz_test:.2f} s"
          + (f"  -> decoder / 7z = {d64_raw / sevenz_test:.2f}" if d64_raw else ""))


if __name__ == "__main__":
    main()
