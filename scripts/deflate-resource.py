#!/usr/bin/env python3
"""Packs a resource file for the installer: its size as four little-endian
bytes, then the bytes deflated in a zlib stream (level 9).

    deflate-resource.py INPUT OUTPUT
"""
import os
import struct
import sys
import zlib

data = open(sys.argv[1], "rb").read()
with open(sys.argv[2] + ".tmp", "wb") as out:
    out.write(struct.pack("<I", len(data)) + zlib.compress(data, 9))
os.replace(sys.argv[2] + ".tmp", sys.argv[2])
