#!/usr/bin/env python3
"""Makes a payload large enough for a run to be caught mid-extraction.

    make_large_payload.py STAGE_DIR OUT.zip [MEGABYTES]

The sample product's staged tree (its top folder named like the program)
plus a few incompressible data files below that top folder, written by
Python's zipfile (Deflate, no encryption: the installer reads unencrypted
entries whatever its password list). The data comes from a fixed seed.
"""
import os
import random
import sys
import zipfile


def main() -> int:
    stage, out = sys.argv[1], sys.argv[2]
    megabytes = int(sys.argv[3]) if len(sys.argv) > 3 else 48
    tops = [d for d in sorted(os.listdir(stage)) if os.path.isdir(os.path.join(stage, d))]
    if not tops:
        print(f"no product folder in {stage}", file=sys.stderr)
        return 1
    top = tops[0]
    rng = random.Random(11)
    tmp = out + ".part"
    with zipfile.ZipFile(tmp, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        for root, dirs, files in os.walk(os.path.join(stage, top)):
            dirs.sort()
            rel = os.path.relpath(root, stage).replace(os.sep, "/")
            z.write(root, rel + "/")
            for name in sorted(files):
                z.write(os.path.join(root, name), f"{rel}/{name}")
        parts = 4
        for i in range(parts):
            z.writestr(f"{top}/Data/part{i + 1}.bin",
                       rng.randbytes(megabytes * 1024 * 1024 // parts))
    os.replace(tmp, out)
    print(f"{out}: {os.path.getsize(out)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
