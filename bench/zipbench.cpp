// Decodes every entry of a ZIP archive in memory and checks its CRC-32: the
// floor under any extractor (no files, no directory walk cost worth naming).
//
//   zipbench zlib <archive>       method 8 entries through zlib's raw inflate
//   zipbench isal <archive>       method 8 entries through ISA-L's streaming
//                                 inflate, as the engine calls it (unzip/inflate.h)
//   zipbench libdeflate <archive> method 8 entries through libdeflate, whole
//                                 entry in, whole entry out (its only way)
//   zipbench deflate64 <archive>  method 9 entries through our Deflate64 decoder
//   zipbench ppmd <archive>       method 98 entries through our PPMd decoder
//   zipbench lzma <archive>       method 14 entries through liblzma's raw LZMA1
//                                 decoder (the library's floor, no engine)
//   zipbench xz <archive>         method 95 entries through liblzma's .xz decoder
//
// Prints "<seconds> <entries> <bytes out>" for the decoding alone (archive
// already in memory); exits 1 when an entry fails.
#include <lzma.h>
#include <zlib.h>
#if __has_include(<libdeflate.h>)
#include <libdeflate.h>
#define TL_BENCH_LIBDEFLATE 1
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "unzip/deflate64/deflate64.h"
#include "unzip/inflate.h"
#include "unzip/ppmd/ppmd.h"

namespace {

uint32_t U16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t U32(const uint8_t* p) { return U16(p) | U16(p + 2) << 16; }

// Runs liblzma over one entry's data into `out`, handing each piece to
// `sink`, until `unpacked` bytes came out or the stream ended.
template <typename Sink>
bool LzmaDecode(lzma_stream& s, const uint8_t* data, size_t size, uint64_t unpacked, std::vector<uint8_t>& out,
                Sink sink) {
  s.next_in = data;
  s.avail_in = size;
  uint64_t produced = 0;
  for (;;) {
    s.next_out = out.data();
    s.avail_out = out.size();
    const lzma_ret r = lzma_code(&s, LZMA_RUN);
    const size_t n = out.size() - s.avail_out;
    sink(out.data(), n);
    produced += n;
    if (r == LZMA_STREAM_END || produced >= unpacked) return true;
    if (r != LZMA_OK || (n == 0 && s.avail_in == 0)) return false;
  }
}

// ZIP's LZMA header: version (2 bytes), properties size (2), properties.
bool OpenLzma(lzma_stream& s, const uint8_t* data, size_t size, size_t* header) {
  if (size < 4 || U16(data + 2) != 5 || size < 9) return false;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], nullptr, data + 4, 5) != LZMA_OK) return false;
  const bool ok = lzma_raw_decoder(&s, filters) == LZMA_OK;
  free(filters[0].options);
  *header = 9;
  return ok;
}

struct Entry {
  uint32_t method, crc;
  uint64_t packed, unpacked, local;
};

bool ListEntries(const std::vector<uint8_t>& z, std::vector<Entry>* out) {
  if (z.size() < 22) return false;
  size_t eocd = z.size() - 22;
  while (U32(&z[eocd]) != 0x06054b50) {
    if (eocd == 0 || z.size() - eocd > 65557) return false;
    --eocd;
  }
  const uint32_t count = U16(&z[eocd + 10]);
  size_t p = U32(&z[eocd + 16]);
  for (uint32_t i = 0; i < count; ++i) {
    if (p + 46 > z.size() || U32(&z[p]) != 0x02014b50) return false;
    Entry e{U16(&z[p + 10]), U32(&z[p + 16]), U32(&z[p + 20]), U32(&z[p + 24]), U32(&z[p + 42])};
    out->push_back(e);
    p += 46 + U16(&z[p + 28]) + U16(&z[p + 30]) + U16(&z[p + 32]);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zipbench zlib|isal|libdeflate|deflate64|ppmd|lzma|xz <archive>\n");
    return 2;
  }
  const std::string mode = argv[1];
  std::ifstream f(argv[2], std::ios::binary);
  std::vector<uint8_t> z((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<Entry> entries;
  if (!ListEntries(z, &entries)) {
    std::fprintf(stderr, "zipbench: cannot read %s\n", argv[2]);
    return 2;
  }
  const bool viaSeam = mode == "isal";
  if (viaSeam && !tl::unzip::HasInflater(tl::unzip::InflaterKind::isal)) {
    std::fprintf(stderr, "zipbench: built without ISA-L\n");
    return 2;
  }
#ifndef TL_BENCH_LIBDEFLATE
  if (mode == "libdeflate") {
    std::fprintf(stderr, "zipbench: built without libdeflate\n");
    return 2;
  }
#else
  libdeflate_decompressor* whole = libdeflate_alloc_decompressor();
  std::vector<uint8_t> wholeOut;
#endif
  const uint32_t want = mode == "zlib" || viaSeam || mode == "libdeflate" ? 8
                        : mode == "ppmd" ? 98
                        : mode == "lzma" ? 14
                        : mode == "xz"   ? 95
                                         : 9;
  std::vector<uint8_t> out(32768);
  uint64_t total = 0;
  unsigned done = 0, failed = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (const Entry& e : entries) {
    if (e.method != want || e.local + 30 > z.size()) continue;
    const uint8_t* lh = &z[e.local];
    const size_t data = e.local + 30 + U16(lh + 26) + U16(lh + 28);
    if (data + e.packed > z.size()) { ++failed; continue; }
    uLong crc = crc32(0, nullptr, 0);
    uint64_t produced = 0;
    if (viaSeam) {
      auto s = tl::unzip::MakeInflater(tl::unzip::InflaterKind::isal);
      s->next_in = &z[data];
      s->avail_in = static_cast<uint32_t>(e.packed);
      int r;
      do {
        s->next_out = out.data();
        s->avail_out = static_cast<uint32_t>(out.size());
        r = s->Inflate();
        const size_t n = out.size() - s->avail_out;
        crc = crc32(crc, out.data(), static_cast<uInt>(n));
        produced += n;
      } while (r == tl::unzip::kInflateOk);
#ifdef TL_BENCH_LIBDEFLATE
    } else if (mode == "libdeflate") {
      wholeOut.resize(e.unpacked);
      size_t n = 0;
      if (libdeflate_deflate_decompress(whole, &z[data], e.packed, wholeOut.data(), wholeOut.size(), &n) ==
          LIBDEFLATE_SUCCESS) {
        crc = crc32(crc, wholeOut.data(), static_cast<uInt>(n));
        produced = n;
      }
#endif
    } else if (want == 8) {
      z_stream s{};
      inflateInit2(&s, -15);
      s.next_in = const_cast<uint8_t*>(&z[data]);
      s.avail_in = static_cast<uInt>(e.packed);
      int r;
      do {
        s.next_out = out.data();
        s.avail_out = static_cast<uInt>(out.size());
        r = inflate(&s, Z_NO_FLUSH);
        const size_t n = out.size() - s.avail_out;
        crc = crc32(crc, out.data(), static_cast<uInt>(n));
        produced += n;
      } while (r == Z_OK);
      inflateEnd(&s);
    } else if (want == 14 || want == 95) {
      lzma_stream s = LZMA_STREAM_INIT;
      size_t header = 0;
      const bool open = want == 14 ? OpenLzma(s, &z[data], e.packed, &header)
                                   : lzma_stream_decoder(&s, UINT64_MAX, 0) == LZMA_OK;
      auto sink = [&](const uint8_t* p, size_t n) {
        crc = crc32(crc, p, static_cast<uInt>(n));
        produced += n;
      };
      if (!open || !LzmaDecode(s, &z[data + header], e.packed - header, e.unpacked, out, sink)) ++failed;
      lzma_end(&s);
    } else {
      size_t pos = 0;
      tl::DecoderIo io;
      io.read = [&](uint8_t* buf, size_t n) {
        const size_t k = std::min<size_t>(n, e.packed - pos);
        std::memcpy(buf, &z[data + pos], k);
        pos += k;
        return k;
      };
      io.write = [&](const uint8_t* buf, size_t n) {
        crc = crc32(crc, buf, static_cast<uInt>(n));
        produced += n;
        return n;
      };
      if (want == 9)
        tl::deflate64::Decode(io);
      else
        tl::ppmd::Decode(io, e.unpacked);
    }
    if (crc != e.crc || produced != e.unpacked) ++failed;
    ++done;
    total += produced;
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%.3f %u %llu\n", secs, done, static_cast<unsigned long long>(total));
  if (failed) std::fprintf(stderr, "zipbench: %u entries failed\n", failed);
#ifdef TL_BENCH_LIBDEFLATE
  libdeflate_free_decompressor(whole);
#endif
  return failed ? 1 : 0;
}
