#!/usr/bin/env python3
"""Extraction benchmark: tlunzip against Info-ZIP unzip, 7z and bsdtar.

Called by bench/run.sh after the Release tree is built. Makes the corpus and
the archives once (kept under build/bench-data/), then times every extractor
on every archive: median wall time of N runs taken in turn, the output folder
emptied before each run (not timed); every tool's output is compared with the
corpus after every run, and a tool that fails or extracts something else is
shown as "failed". The page cache is warm for everyone: the archives are read
once before timing and every tool gets the same runs. Peak memory is GNU
time's maximum resident set size.

Rows: one per archive kind with every tool on one thread, where the tool
allows it (tlunzip --threads 1; 7z runs with -mmt1 where its single-threaded figure
is the target), rows for tlunzip --threads 2 against the same peers' figures, and
70,000 small files (the cost of a file rather than of its bytes) with tlunzip
at its default (one thread per processor) and at --threads 1.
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
        "AES-256": (["7z", "a", "-tzip", "-mem=AES256", "-p" + PASSWORD, "-bd", "-bso0"], "aes256.zip"),
        "BZip2": (["zip", "-qr", "-X", "-Z", "bzip2"], "bzip2.zip"),
        "LZMA": (["7z", "a", "-tzip", "-mm=LZMA", "-bd", "-bso0"], "lzma.zip"),
        "XZ": (["7z", "a", "-tzip", "-mm=XZ", "-bd", "-bso0"], "xz.zip"),
        "Zstd": (None, "zstd.zip"),
        "PPMd": (["7z", "a", "-tzip", "-mm=PPMd", "-bd", "-bso0"], "ppmd.zip"),
    }
    out = {}
    for kind, (cmd, name) in archives.items():
        path = os.path.join(data, name)
        if not os.path.exists(path):
            print(f"packing {name} ...", file=sys.stderr)
            if cmd:
                sh(cmd + [path + ".tmp"] + items, cwd=corpus)
            else:
                zstd_zip(corpus, items, path + ".tmp")
            os.replace(path + ".tmp", path)
        out[kind] = path
    many = os.path.join(data, "many-small")
    sh([sys.executable, os.path.join(root, "bench", "make_corpus.py"), "--many-small", many])
    path = os.path.join(data, "many-small.zip")
    if not os.path.exists(path):
        print("packing many-small.zip ...", file=sys.stderr)
        sh(["zip", "-qr", "-X", path + ".tmp"] + sorted(os.listdir(many)), cwd=many)
        os.replace(path + ".tmp", path)
    out["Many small"] = path
    corpora = {kind: corpus for kind in out}
    corpora["Many small"] = many
    return corpora, out


def zstd_zip(corpus, items, path):
    """A ZIP of Zstandard entries (method 93): no archiver here writes one, so
    the zstd tool compresses each file (level 3, its default) and zipfile
    writes the container with the frames stored; the method, CRC-32 and
    uncompressed size of every entry are then set in both headers."""
    import struct
    import zipfile
    import zlib
    sizes = {}
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for item in items:
            for d, _, files in sorted(os.walk(os.path.join(corpus, item))):
                for f in sorted(files):
                    full = os.path.join(d, f)
                    name = os.path.relpath(full, corpus)
                    content = open(full, "rb").read()
                    frame = subprocess.run(["zstd", "-q", "-c", full], stdout=subprocess.PIPE, check=True).stdout
                    z.writestr(name, frame)
                    sizes[name] = (zlib.crc32(content), len(content))
    data = bytearray(open(path, "rb").read())
    infos = zipfile.ZipFile(path).infolist()
    central = data.find(b"PK\x01\x02")
    for info in infos:
        crc, size = sizes[info.filename]
        # Method at 8 in the local header and 10 in the central one; the
        # CRC-32 6 bytes later, the uncompressed size 14 bytes later.
        for off, at in ((info.header_offset, 8), (central, 10)):
            struct.pack_into("<H", data, off + at, 93)
            struct.pack_into("<I", data, off + at + 6, crc)
            struct.pack_into("<I", data, off + at + 14, size)
        name_len, extra_len, comment_len = struct.unpack_from("<HHH", data, central + 28)
        central += 46 + name_len + extra_len + comment_len
    open(path, "wb").write(data)


def commands(tool, archive, dest, kind, exe, extra=()):
    pw = kind in ("Traditional", "AES-256")
    if tool == "tlunzip":
        return [exe, "-x", "-q", "-o", "-d", dest] + list(extra) + (["-P", PASSWORD] if pw else []) + [archive]
    if tool == "unzip":
        return ["unzip", "-qo"] + (["-P", PASSWORD] if pw else []) + [archive, "-d", dest]
    if tool == "7z":
        return (["7z", "x", "-y", "-bd", "-bso0", "-o" + dest] + list(extra) + (["-p" + PASSWORD] if pw else [])
                + [archive])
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
    ap.add_argument("kinds", nargs="*", help="archive kinds to measure (default: all)")
    args = ap.parse_args()

    corpora, archives = make_archives(args.root, args.data)
    for path in archives.values():  # warm the page cache
        with open(path, "rb") as f:
            while f.read(1 << 20):
                pass
    dest = os.path.join(args.data, "out")
    tools = (["tlunzip"] if args.tlunzip else []) + ["unzip", "7z", "bsdtar"]
    # What each row runs: the tools (with extra arguments) and its target.
    # Info-ZIP unzip cannot read WinZip AES; 7z's figure is single-threaded
    # where the target says so.
    single = {"tlunzip": ["--threads", "1"]}
    one = {"tlunzip": ["--threads", "1"], "7z": ["-mmt1"]}
    rows = [
        ("Deflate", "Deflate", single, ("bsdtar", 0.55)),
        ("Stored", "Stored", single, ("best", 0.9)),
        ("Traditional", "Traditional", single, ("best", 0.9)),
        ("Deflate64", "Deflate64", single, ("7z", 0.9)),
        ("AES-256", "AES-256", dict(one, unzip=None), ("7z", 0.6)),
        ("BZip2", "BZip2", one, ("unzip", 0.8)),
        ("LZMA", "LZMA", dict(single, unzip=None), ("best", 0.9)),
        ("XZ", "XZ", dict(single, unzip=None), ("best", 0.9)),
        ("Zstd", "Zstd", dict(single, unzip=None), ("best", 0.9)),
        ("PPMd", "PPMd", dict(one, unzip=None), ("7z", 1.0)),
        ("Deflate thr2", "Deflate", {"tlunzip": ["--threads", "2"]}, ("bsdtar", 0.35)),
        ("BZip2 thr2", "BZip2", {"tlunzip": ["--threads", "2"]}, ("7z", 0.9)),
        ("Traditional thr2", "Traditional", {"tlunzip": ["--threads", "2"]}, ("7z", 0.6)),
        ("AES-256 thr2", "AES-256", {"tlunzip": ["--threads", "2"], "unzip": None}, ("7z", 0.6)),
        ("LZMA thr2", "LZMA", {"tlunzip": ["--threads", "2"], "unzip": None}, ("best", 0.9)),
        ("XZ thr2", "XZ", {"tlunzip": ["--threads", "2"], "unzip": None}, ("best", 0.9)),
        ("Many small", "Many small", {"7z": None}, ("bsdtar", 0.8)),
        ("Many thr1", "Many small", {"tlunzip": ["--threads", "1"], "7z": None}, ("bsdtar", 1.0)),
    ]
    notes = {"AES-256": "7z -mmt1; unzip cannot read WinZip AES",
             "BZip2": "7z -mmt1", "BZip2 thr2": "7z on its own threads",
             "Traditional": "one serial chain of key updates per byte bounds one thread",
             "Traditional thr2": "entries deciphered on two threads; 7z at its default",
             "AES-256 thr2": "entries deciphered on two threads; 7z at its default; unzip cannot read WinZip AES",
             "LZMA": "unzip cannot read LZMA, XZ or Zstandard entries (no row below either); "
                     "one thread of liblzma is the floor (below)",
             "LZMA thr2": "tlunzip on two threads (its default on two processors); 7z and bsdtar as above",
             "Many small": "70,000 files of 20 to 2,000 bytes; tlunzip at its default thread count (7z left out)",
             "PPMd": "7z -mmt1 (7-Zip's PPMd at its defaults: order 8, 16 MB); unzip cannot read PPMd"}
    unknown = [k for k in args.kinds if k not in archives]
    if unknown:
        sys.exit(f"bench: no archive kind {', '.join(unknown)}; kinds: {', '.join(archives)}")
    chosen = set(args.kinds or archives)
    rows = [row for row in rows if row[1] in chosen]
    notes = {name: text for name, text in notes.items() if any(row[0] == name for row in rows)}
    measured = {}  # (kind, tool, extra) -> (median secs, max rss KB) or None when the tool failed
    for kind, archive in archives.items():
        if kind not in chosen:
            continue
        runs = {}  # (tool, extra) to measure for this archive
        for _, row_kind, extra, _ in rows:
            if row_kind != kind:
                continue
            for tool in tools:
                if tool in extra and extra[tool] is None:
                    continue
                runs[(tool, tuple(extra.get(tool, [])))] = None
        times = {k: [] for k in runs}
        rss = {k: 0 for k in runs}
        ok = {k: True for k in runs}
        # Round robin: on a shared machine a burst of load then hits every
        # tool alike instead of one tool's whole series.
        for _ in range(args.runs):
            for key in runs:
                tool, extra = key
                if not ok[key]:
                    continue  # failed once: not worth the time
                s, m, good = timed(commands(tool, archive, dest, kind, args.tlunzip, extra), dest)
                if good and not same_tree(corpora[kind], dest):
                    print(f"{tool}: {kind}: extracted tree differs from the corpus", file=sys.stderr)
                    good = False
                ok[key] = ok[key] and good
                times[key].append(s)
                rss[key] = max(rss[key], m)
        for key in runs:
            measured[(kind,) + key] = (statistics.median(times[key]), rss[key]) if ok[key] else None
        shutil.rmtree(dest, ignore_errors=True)

    def result(row, tool):
        _, kind, extra, _ = row
        if tool in extra and extra[tool] is None:
            return "n/a"
        return measured.get((kind, tool, tuple(extra.get(tool, []))))

    def floor(mode, archive):
        times = []
        for _ in range(args.runs):
            r = subprocess.run([args.zipbench, mode, archive], capture_output=True, text=True)
            if r.returncode != 0:
                return None
            times.append(float(r.stdout.split()[0]))
        return statistics.median(times)

    def sevenz_test(archive, extra=()):
        return statistics.median(
            timed(["7z", "t", *extra, "-bd", "-bso0", archive])[0] for _ in range(args.runs))

    # The decoders alone over an archive in memory, and 7z's test of it where
    # our own decoder is measured: (label, seconds or None, 7z's seconds or None).
    floors = []
    if "Deflate" in chosen:
        floors.append(("zlib raw inflate over the Deflate archive", floor("zlib", archives["Deflate"]), None))
        # The fast candidates: ISA-L streaming as the engine calls it, and
        # libdeflate, which takes whole entries only (None where not installed).
        floors.append(("ISA-L raw inflate (the engine's) over the Deflate archive",
                       floor("isal", archives["Deflate"]), None))
        floors.append(("libdeflate, whole entries, over the Deflate archive",
                       floor("libdeflate", archives["Deflate"]), None))
    if "Deflate64" in chosen:
        floors.append(("our Deflate64 decoder over the Deflate64 archive", floor("deflate64", archives["Deflate64"]),
                       sevenz_test(archives["Deflate64"])))
    if "LZMA" in chosen:
        floors.append(("liblzma alone over the LZMA archive (the floor of one thread)",
                       floor("lzma", archives["LZMA"]), None))
    if "XZ" in chosen:
        floors.append(("liblzma alone over the XZ archive (the floor of one thread)", floor("xz", archives["XZ"]), None))
    if "PPMd" in chosen:
        floors.append(("our PPMd decoder over the PPMd archive", floor("ppmd", archives["PPMd"]),
                       sevenz_test(archives["PPMd"], ["-mmt1"])))

    size_mb = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(corpora["Deflate"]) for f in fs) / 1e6
    print(f"\nExtraction of a {size_mb:.0f} MB corpus, median wall seconds of {args.runs} runs "
          f"(warm page cache, output folder emptied before each run)\n")
    peers = [t for t in tools if t != "tlunzip"]
    head = f"{'archive':<15} {'MB':>6}" + "".join(f" {t:>8}" for t in tools)
    if args.tlunzip:
        head += "".join(f" {'tl/' + t:>9}" for t in peers) + "   target"
    print(head)
    for row in rows:
        name, kind, _, (peer, factor) = row
        line = f"{name:<15} {os.path.getsize(archives[kind]) / 1e6:>6.1f}"
        for tool in tools:
            r = result(row, tool)
            line += f" {r:>8}" if r == "n/a" else f" {r[0]:>8.2f}" if r else f" {'failed':>8}"
        if args.tlunzip:
            tl = result(row, "tlunzip")
            for tool in peers:
                r = result(row, tool)
                line += f" {tl[0] / r[0]:>9.2f}" if tl and r and r != "n/a" else f" {'-':>9}"
            figures = [result(row, t)[0] for t in peers if result(row, t) and result(row, t) != "n/a"]
            if peer == "best":
                ref = min(figures) if figures else None
            else:
                r = result(row, peer)
                ref = r[0] if r and r != "n/a" else None
            if tl and ref:
                verdict = "met" if tl[0] <= factor * ref else "MISSED"
                line += f"   <= {factor:g} x {peer} ({factor * ref:.2f} s): {verdict}"
            else:
                line += f"   <= {factor:g} x {peer}: -"
        print(line)
    for name, text in notes.items():
        print(f"  {name}: {text}")
    print("\nPeak memory (max RSS, MB)")
    print(f"{'archive':<15}" + "".join(f" {t:>8}" for t in tools))
    for row in rows:
        line = f"{row[0]:<15}"
        for tool in tools:
            r = result(row, tool)
            line += f" {'-':>8}" if not r or r == "n/a" else f" {r[1] / 1024:>8.1f}"
        print(line)
    if floors:
        print("\nDecoding alone, archive in memory, CRC-32 checked, no files written:")
    for label, secs, sevenz in floors:
        line = f"  {label + ':':<66} {secs:.2f} s" if secs is not None else f"  {label}: failed"
        if sevenz is not None:
            line += f"   7z t: {sevenz:.2f} s" + (f"  -> decoder / 7z = {secs / sevenz:.2f}" if secs else "")
        print(line)


if __name__ == "__main__":
    main()
