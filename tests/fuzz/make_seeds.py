#!/usr/bin/env python3
"""Builds a seed corpus for a fuzz target.

  make_seeds.py deflate64 <dir>   raw Deflate64 streams cut out of archives that
                                  7z makes now (first byte: read-size selector)
  make_seeds.py deflate <dir>     raw Deflate streams of zlib (every level and
                                  strategy) and of Info-ZIP zip made now (first
                                  byte: the target's mode selector)
  make_seeds.py archive <dir> <fixture dir>...
                                  small archives from the fixture folders, and
                                  LZMA, XZ and Zstandard archives made now
  make_seeds.py shrink|reduce|implode <dir> <peer dir>...
                                  raw streams of that method cut out of the
                                  peer archives (first byte: the target's selector)
  make_seeds.py bzip2 <dir>       raw BZip2 streams from archives that zip
                                  makes now (first byte: read-size selector)
  make_seeds.py ppmd <dir>        raw PPMd streams from archives that 7z makes
                                  now, orders 2 to 16 with 1 MB models, and
                                  cut-off streams from python3-ppmd where the
                                  interpreter has it (first byte: read-size selector)
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib


def raw_streams(archive, infos=None):
    """(name, compressed bytes) of the archive's entries, or of `infos` only."""
    data = open(archive, "rb").read()
    for info in infos if infos is not None else zipfile.ZipFile(archive).infolist():
        off = info.header_offset
        name_len, extra_len = struct.unpack("<HH", data[off + 26:off + 30])
        start = off + 30 + name_len + extra_len
        yield info.filename, data[start:start + info.compress_size]


def deflate64(out):
    rng = random.Random(64)
    inputs = {
        "empty": b"",
        "text": b" ".join(rng.choice([b"alpha", b"beta", b"gamma", b"delta"]) for _ in range(3000)),
        "run": b"z" * 70000,
        "far": (lambda blk: blk + rng.randbytes(20000) + blk)(rng.randbytes(30000)),
        "random": rng.randbytes(3000),
        "mixed": bytes(range(256)) * 40 + rng.randbytes(500),
    }
    with tempfile.TemporaryDirectory() as tmp:
        for name, content in inputs.items():
            with open(os.path.join(tmp, name), "wb") as f:
                f.write(content)
        for level in ("-mx=1", "-mx=9"):
            arc = os.path.join(tmp, f"seeds{level[-1]}.zip")
            subprocess.run(["7z", "a", "-tzip", "-mm=Deflate64", level, arc] + list(inputs),
                           cwd=tmp, check=True, stdout=subprocess.DEVNULL)
            for i, (name, raw) in enumerate(raw_streams(arc)):
                with open(os.path.join(out, f"{name}{level}"), "wb") as f:
                    f.write(bytes([i]) + raw)


def deflate(out):
    rng = random.Random(8)
    inputs = {
        "empty": b"",
        "text": b" ".join(rng.choice([b"alpha", b"beta", b"gamma", b"delta"]) for _ in range(3000)),
        "run": b"z" * 70000,
        "far": (lambda blk: blk + rng.randbytes(2000) + blk)(rng.randbytes(30000)),
        "random": rng.randbytes(3000),
        "mixed": bytes(range(256)) * 40 + rng.randbytes(500),
    }
    n = 0
    for name, content in inputs.items():
        for level, strategy in ((0, zlib.Z_DEFAULT_STRATEGY), (1, zlib.Z_DEFAULT_STRATEGY),
                                (9, zlib.Z_DEFAULT_STRATEGY), (6, zlib.Z_FIXED), (6, zlib.Z_HUFFMAN_ONLY)):
            c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
            raw = c.compress(content) + c.flush()
            with open(os.path.join(out, f"{name}-{level}-{strategy}"), "wb") as f:
                f.write(bytes([n % 256]) + raw)
            n += 37
    with tempfile.TemporaryDirectory() as tmp:
        for name, content in inputs.items():
            with open(os.path.join(tmp, name), "wb") as f:
                f.write(content)
        arc = os.path.join(tmp, "seeds.zip")
        subprocess.run(["zip", "-q", "-X", arc] + list(inputs), cwd=tmp, check=True)
        for i, (name, raw) in enumerate(raw_streams(arc)):
            with open(os.path.join(out, f"{name}-zip"), "wb") as f:
                f.write(bytes([0x10 | i]) + raw)


def archive(out, folders):
    n = 0
    for folder in dict.fromkeys(os.path.realpath(f) for f in folders):  # each folder once
        for root, _, files in os.walk(folder):
            for fn in sorted(files):
                path = os.path.join(root, fn)
                if fn.endswith((".tsv", ".md", ".txt")) or os.path.getsize(path) > 256 * 1024:
                    continue
                n += 1
                shutil.copyfile(path, os.path.join(out, f"{n:05d}-{fn}"[:120]))


def extra_methods(out):
    """Small LZMA (with and without the end marker, also in WinZip AES), XZ,
    PPMd (also in WinZip AES) and Zstandard archives: 7z writes the first ones; Zstandard entries are
    the zstd tool's frames in a container written here."""
    rng = random.Random(93)
    inputs = {
        "text": b" ".join(rng.choice([b"lzma", b"xz", b"zstd", b"window"]) for _ in range(4000)),
        "run": b"r" * 40000,
        "random": rng.randbytes(2000),
    }
    with tempfile.TemporaryDirectory() as tmp:
        for name, content in inputs.items():
            with open(os.path.join(tmp, name), "wb") as f:
                f.write(content)
        for label, options in (("lzma", ["-mm=LZMA"]), ("lzma-no-eos", ["-mm=LZMA:eos=off"]), ("xz", ["-mm=XZ"]),
                               ("aes-lzma", ["-mm=LZMA", "-mem=AES256", "-ppassword"]),
                               ("ppmd", ["-mm=PPMd:o=4:mem=1m"]),
                               ("aes-ppmd", ["-mm=PPMd:mem=1m", "-mem=AES256", "-ppassword"])):
            if shutil.which("7z"):
                subprocess.run(["7z", "a", "-tzip"] + options + [os.path.join(out, f"made-{label}.zip")]
                               + list(inputs), cwd=tmp, check=True, stdout=subprocess.DEVNULL)
        if shutil.which("zstd"):
            with zipfile.ZipFile(os.path.join(out, "made-zstd.zip"), "w") as z:
                for name, content in inputs.items():
                    frame = subprocess.run(["zstd", "-q", "-c"], input=content, stdout=subprocess.PIPE,
                                           check=True).stdout
                    info = zipfile.ZipInfo(name)
                    z.writestr(info, frame)  # stored for now; method and sizes patched below
            patch_method(os.path.join(out, "made-zstd.zip"), 93, inputs)


def patch_method(path, method, inputs):
    """Gives the stored entries of a zipfile archive another method, with the
    CRC-32 and size of their uncompressed content."""
    data = bytearray(open(path, "rb").read())
    for info in zipfile.ZipFile(path).infolist():
        content = inputs[info.filename]
        # The method field: offset 8 in the local header, 10 in the central
        # one; the CRC-32 follows 6 bytes later, the uncompressed size 14.
        for off, at in ((info.header_offset, 8), (central_offset(data, info.filename), 10)):
            struct.pack_into("<H", data, off + at, method)
            struct.pack_into("<I", data, off + at + 6, zlib.crc32(content))
            struct.pack_into("<I", data, off + at + 14, len(content))
    open(path, "wb").write(data)


def central_offset(data, name):
    pos = data.find(b"PK\x01\x02")
    while data[pos + 46:pos + 46 + struct.unpack_from("<H", data, pos + 28)[0]] != name.encode():
        pos = data.find(b"PK\x01\x02", pos + 46)
    return pos


def legacy(kind, out, folders):
    methods = {"shrink": (1,), "reduce": (2, 3, 4, 5), "implode": (6,)}[kind]
    n = 0
    for folder in dict.fromkeys(os.path.realpath(f) for f in folders if os.path.isdir(f)):
        for root, _, files in os.walk(folder):
            for fn in sorted(files):
                path = os.path.join(root, fn)
                try:
                    infos = zipfile.ZipFile(path).infolist()
                except Exception:
                    continue
                wanted = [i for i in infos if i.compress_type in methods and not i.flag_bits & 1
                          and i.compress_size <= 256 * 1024]
                for info, (_, raw) in zip(wanted, raw_streams(path, wanted)):
                    if kind == "shrink":
                        selector = n & 7
                    elif kind == "reduce":
                        # factor in bits 0-1; the expected size as large as allowed
                        selector = (info.compress_type - 2) | ((n & 7) << 2) | (7 << 5)
                    else:
                        selector = (info.flag_bits >> 1 & 3) | ((n & 7) << 2) | (7 << 5)
                    n += 1
                    with open(os.path.join(out, f"{n:04d}-{fn}-{info.compress_type}"[:100]), "wb") as f:
                        f.write(bytes([selector]) + raw)


def bzip2(out):
    rng = random.Random(12)
    inputs = {
        "empty": b"",
        "text": b" ".join(rng.choice([b"alpha", b"beta", b"gamma"]) for _ in range(20000)),
        "run": b"q" * 300000,
        "random": rng.randbytes(5000),
    }
    with tempfile.TemporaryDirectory() as tmp:
        for name, content in inputs.items():
            with open(os.path.join(tmp, name), "wb") as f:
                f.write(content)
        arc = os.path.join(tmp, "seeds.zip")
        subprocess.run(["zip", "-q", "-Z", "bzip2", arc] + list(inputs), cwd=tmp, check=True)
        for i, (name, raw) in enumerate(raw_streams(arc)):
            with open(os.path.join(out, name), "wb") as f:
                f.write(bytes([i * 9]) + raw)


def ppmd(out):
    rng = random.Random(98)
    words = [bytes(rng.choice(b"etaoinshrdlu") for _ in range(rng.randint(2, 8))) for _ in range(400)]
    inputs = {
        "empty": b"",
        "one": b"x",
        "text": b" ".join(rng.choice(words) for _ in range(6000)),
        "run": b"q" * 100000,
        "random": rng.randbytes(4000),
        "mixed": bytes(range(256)) * 20 + rng.randbytes(3000),
    }
    with tempfile.TemporaryDirectory() as tmp:
        for name, content in inputs.items():
            with open(os.path.join(tmp, name), "wb") as f:
                f.write(content)
        for order in (2, 6, 16):
            arc = os.path.join(tmp, f"o{order}.zip")
            subprocess.run(["7z", "a", "-tzip", f"-mm=PPMd:o={order}:mem=1m", arc] + list(inputs),
                           cwd=tmp, check=True, stdout=subprocess.DEVNULL)
            for i, (name, raw) in enumerate(raw_streams(arc)):
                with open(os.path.join(out, f"{name}-o{order}"), "wb") as f:
                    f.write(bytes([i + order]) + raw)
    try:
        import io
        import ppmd as pyppmd
    except ImportError:
        return  # the cut-off method then comes from mutation alone
    for name in ("text", "mixed"):
        for order in (3, 8):
            buf = io.BytesIO()
            encoder = pyppmd.Ppmd8Encoder(buf, order, 1 << 20, 1)
            encoder.encode(inputs[name])
            encoder.flush()
            header = (order - 1) | (1 << 12)  # 1 MB, cut-off
            with open(os.path.join(out, f"{name}-o{order}-cutoff"), "wb") as f:
                f.write(bytes([order]) + header.to_bytes(2, "little") + buf.getvalue())


def main():
    kind, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    if kind == "deflate64":
        deflate64(out)
    elif kind == "deflate":
        deflate(out)
    elif kind in ("shrink", "reduce", "implode"):
        legacy(kind, out, sys.argv[3:])
    elif kind == "bzip2":
        bzip2(out)
    elif kind == "ppmd":
        ppmd(out)
    else:
        archive(out, sys.argv[3:])
        extra_methods(out)


if __name__ == "__main__":
    main()
