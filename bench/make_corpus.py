#!/usr/bin/env python3
"""Writes the benchmark corpus (about 126 MB) with a fixed seed.

60 text files of 1 MB, 30 binaries of 2 MB that are half random bytes and
half compressible records, and 2,000 small text files in 20 folders. The same
seed always gives the same bytes, so figures from different runs compare.

    make_corpus.py ROOT                the corpus above
    make_corpus.py --many-small ROOT   70,000 text files of 20 to 2,000 bytes
                                       in 100 folders (about 70 MB): the cost
                                       of a file rather than of its bytes
"""
import itertools
import os
import random
import sys

SEED = 20261213
MB = 1 << 20


def vocabulary(rng):
    letters = "etaoinshrdlcumwfgypbvkjxqz"
    weights = [12.7, 9.1, 8.2, 7.5, 7.0, 6.7, 6.3, 6.1, 6.0, 4.3, 4.0, 2.8, 2.8, 2.4,
               2.4, 2.2, 2.0, 2.0, 1.9, 1.5, 1.0, 0.8, 0.2, 0.2, 0.1, 0.1]
    words = set()
    while len(words) < 20000:
        n = min(14, max(1, int(rng.expovariate(1 / 5.0)) + 1))
        words.add("".join(rng.choices(letters, weights, k=n)))
    words = sorted(words)
    rng.shuffle(words)
    # Cumulative Zipf weights, computed once (choices() would redo it per call).
    return words, list(itertools.accumulate(1.0 / (i + 1) for i in range(len(words))))


def text(rng, words, zipf, size):
    out = []
    total = 0
    while total < size:
        n = rng.randint(4, 18)
        line = " ".join(rng.choices(words, cum_weights=zipf, k=n))
        line = line[0].upper() + line[1:] + rng.choice(".,;:!?") + "\n"
        out.append(line)
        total += len(line)
    return "".join(out).encode()[:size]


def half_random(rng, size):
    parts = []
    total = 0
    record = 0
    while total < size:
        n = rng.choice((512, 1024, 4096, 8192))
        if rng.random() < 0.5:
            parts.append(rng.randbytes(n))
        else:
            rows = []
            for _ in range(n // 16):
                record += 1
                rows.append(record.to_bytes(4, "little") + bytes([record & 7] * 4) +
                            rng.choice((b"ALPHA\0\0\0", b"BRAVO\0\0\0", b"CHARLIE\0", b"DELTA\0\0\0")))
            parts.append(b"".join(rows))
        total += n
    return b"".join(parts)[:size]


def many_small(root):
    stamp = root.rstrip("/") + ".complete"
    if os.path.exists(stamp):
        return
    rng = random.Random(SEED + 1)
    words, zipf = vocabulary(rng)
    # One long text cut into pieces: drawing 70,000 texts word by word
    # would take minutes.
    pool = text(rng, words, zipf, 4 * MB)
    for i in range(70000):
        d = os.path.join(root, f"f{i % 100:02d}")
        if i < 100:
            os.makedirs(d, exist_ok=True)
        n = rng.randint(20, 2000)
        at = rng.randrange(0, len(pool) - n)
        with open(os.path.join(d, f"item{i:05d}.txt"), "wb") as f:
            f.write(pool[at:at + n])
    open(stamp, "w").close()


def main():
    if sys.argv[1] == "--many-small":
        many_small(sys.argv[2])
        return
    root = sys.argv[1]
    stamp = root.rstrip("/") + ".complete"  # beside the corpus, not in it
    if os.path.exists(stamp):
        return
    rng = random.Random(SEED)
    words, zipf = vocabulary(rng)
    os.makedirs(os.path.join(root, "text"), exist_ok=True)
    os.makedirs(os.path.join(root, "bin"), exist_ok=True)
    for i in range(60):
        with open(os.path.join(root, "text", f"doc{i:02d}.txt"), "wb") as f:
            f.write(text(rng, words, zipf, MB))
    for i in range(30):
        with open(os.path.join(root, "bin", f"data{i:02d}.bin"), "wb") as f:
            f.write(half_random(rng, 2 * MB))
    for i in range(2000):
        d = os.path.join(root, "small", f"dir{i % 20:02d}")
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, f"note{i:04d}.txt"), "wb") as f:
            f.write(text(rng, words, zipf, rng.randint(200, 6000)))
    open(stamp, "w").close()


if __name__ == "__main__":
    main()
