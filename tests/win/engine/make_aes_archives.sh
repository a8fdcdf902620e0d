#!/bin/sh
# Makes the WinZip AES test archives with the real archivers: 7-Zip (AE-2,
# 128/192/256 bits, Stored, Deflate, Deflate64, BZip2, LZMA, XZ, PPMd inside) and
# bsdtar (AE-1 for entries of 20 bytes or more, AE-2 below). The native
# tests run it at test time; the Windows tests use what it left in a folder.
#
#   make_aes_archives.sh OUTDIR      -> OUTDIR/src/... and OUTDIR/*.zip
set -eu
out=$1
pw=Secret-7
rm -rf "$out"
mkdir -p "$out/src/sub"
cd "$out/src"
# Text with long-distance repeats (Deflate64's window), a line-numbered
# body, and the small sizes that make writers pick AE-2 or Stored.
seq 1 12000 | sed 's/$/ lorem ipsum dolor sit amet/' > big.txt
head -c 70000 big.txt | tr 'a-z' 'A-Z' > sub/far.txt
cat big.txt >> sub/far.txt
printf 'small file\n' > sub/small.txt
printf 'a' > one.txt
: > empty.txt
# Incompressible files around the input buffers' sizes (32 KB chunks, the
# 131070-byte inflate input): Deflate keeps them in stored blocks, so the
# packed data ends right at the authentication code.
mkdir -p "$out/rnd"
for n in 1 32767 32768 32769 40000 64000 65536 131070 131071 140000; do
  python3 -c 'import random, sys; n = int(sys.argv[1]); sys.stdout.buffer.write(random.Random(n).randbytes(n))' \
    "$n" > "$out/rnd/r$n.bin"
done
cd "$out"
(cd rnd && bsdtar --format zip --options zip:encryption=aes256 --passphrase "$pw" -cf ../bsdtar-aes256-random.zip *)
(cd rnd && bsdtar --format zip --options zip:encryption=zipcrypt --passphrase "$pw" -cf ../bsdtar-zipcrypt-random.zip *)
(cd rnd && 7z a -tzip -p"$pw" -mem=AES256 ../7z-aes256-random.zip . >/dev/null)
z7() { name=$1; shift; (cd src && 7z a -tzip -p"$pw" "$@" "../$name" . >/dev/null); }
z7 7z-aes128.zip -mem=AES128
z7 7z-aes192-deflate64.zip -mem=AES192 -mm=Deflate64
z7 7z-aes256.zip -mem=AES256
z7 7z-aes256-store.zip -mem=AES256 -mx=0
z7 7z-aes256-bzip2.zip -mem=AES256 -mm=BZip2
z7 7z-aes256-lzma.zip -mem=AES256 -mm=LZMA
# XZ inside ZIP came late to 7-Zip: an older 7z makes no such archive.
z7 7z-aes256-xz.zip -mem=AES256 -mm=XZ || rm -f 7z-aes256-xz.zip
z7 7z-aes256-ppmd.zip -mem=AES256 -mm=PPMd
(cd src && bsdtar --format zip --options zip:encryption=aes128 --passphrase "$pw" -cf ../bsdtar-aes128.zip .)
(cd src && bsdtar --format zip --options zip:encryption=aes256 --passphrase "$pw" -cf ../bsdtar-aes256.zip .)
# Passwords at and past the longest one WinZip AES allows (128 bytes).
long=$(printf '%0128d' 7)
(cd src && bsdtar --format zip --options zip:encryption=aes256 --passphrase "$long" -cf ../bsdtar-pw128.zip sub/small.txt)
(cd src && bsdtar --format zip --options zip:encryption=aes256 --passphrase "${long}7" -cf ../bsdtar-pw129.zip sub/small.txt)
