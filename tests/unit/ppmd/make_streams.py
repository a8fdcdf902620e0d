"""Writes ZIP-style PPMd streams (two header bytes, then the range-coded
symbols with their end mark) with Debian's python3-ppmd.

Usage: make_streams.py MANIFEST
Each manifest line: INPUT OUTPUT ORDER MEMORY_MB RESTORE
"""
import io
import sys

import ppmd


def encode(data, order, memory_mb, restore):
    out = io.BytesIO()
    encoder = ppmd.Ppmd8Encoder(out, order, memory_mb << 20, restore)
    encoder.encode(data)
    encoder.flush()  # the end mark and the range coder's last bytes
    header = (order - 1) | ((memory_mb - 1) << 4) | (restore << 12)
    return header.to_bytes(2, "little") + out.getvalue()


def main():
    with open(sys.argv[1]) as manifest:
        for line in manifest:
            src, dst, order, memory_mb, restore = line.split()
            with open(src, "rb") as f:
                data = f.read()
            with open(dst, "wb") as f:
                f.write(encode(data, int(order), int(memory_mb), int(restore)))


if __name__ == "__main__":
    main()
