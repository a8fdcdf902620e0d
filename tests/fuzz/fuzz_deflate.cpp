// libFuzzer target: arbitrary bytes as the raw Deflate data of ZIP method 8.
//
// The first byte chooses how the stream is fed and what the entry declares;
// the rest is the stream. Two properties:
//  1. Every raw inflater the build has (unzip/inflate.h) reaches zlib's
//     verdict on the stream, fed in small or large pieces: the same end, the
//     same bytes and the same stream length when it ends, and on a cut or
//     damaged stream output that is a start of zlib's (or zlib's of it).
//  2. The stream as the one entry of an archive (optionally under
//     traditional encryption, deciphered chunk by chunk), extracted into a
//     memory stream through the engine on each inflater: no pass on ISA-L
//     that zlib's does not give, the same bytes when it passes, the same
//     verdict on a sound stream, and the whole-archive verdict property
//     (verdict_property.h) on both.
// A violation aborts.
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "unzip/inflate.h"
#include "unzip/unzip.h"
#include "verdict_property.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tl::unzip::InflaterKind;

// Raw Deflate expands at most about 1032:1; stop there anyway.
constexpr size_t kOutputCap = size_t{8} << 20;

struct Outcome {
  int result = 0;
  Bytes out;
  uint64_t total_in = 0;
};

Outcome Inflate(InflaterKind kind, const uint8_t* in, size_t size, size_t piece, size_t room) {
  auto z = tl::unzip::MakeInflater(kind);
  Outcome o;
  Bytes buf(room);
  size_t fed = 0;
  for (;;) {
    if (z->avail_in == 0 && fed < size) {
      const size_t k = std::min(piece, size - fed);
      z->next_in = in + fed;
      z->avail_in = static_cast<uint32_t>(k);
      fed += k;
    }
    z->next_out = buf.data();
    z->avail_out = static_cast<uint32_t>(room);
    o.result = z->Inflate();
    o.out.insert(o.out.end(), buf.data(), buf.data() + (room - z->avail_out));
    if (o.result != tl::unzip::kInflateOk || o.out.size() > kOutputCap) break;
  }
  o.total_in = z->total_in;
  return o;
}

bool StartsWith(const Bytes& a, const Bytes& b) {
  const size_t n = std::min(a.size(), b.size());
  return std::equal(a.begin(), a.begin() + static_cast<long>(n), b.begin());
}

void Fail(const char* what, InflaterKind kind) {
  std::fprintf(stderr, "%s (%s inflater)\n", what, kind == InflaterKind::isal ? "isal" : "zlib");
  std::abort();
}

// The traditional PKWARE cipher, enciphering (the engine deciphers).
class Cipher {
 public:
  explicit Cipher(const std::string& password) {
    for (char c : password) Update(static_cast<uint8_t>(c));
  }
  uint8_t Encrypt(uint8_t plain) {
    const uint32_t t = k2_ | 2;
    const uint8_t c = plain ^ static_cast<uint8_t>((t * (t ^ 1)) >> 8);
    Update(plain);
    return c;
  }

 private:
  static uint32_t Crc(uint32_t crc, uint8_t b) { return get_crc_table()[(crc ^ b) & 0xFF] ^ (crc >> 8); }
  void Update(uint8_t b) {
    k0_ = Crc(k0_, b);
    k1_ = (k1_ + (k0_ & 0xFF)) * 134775813u + 1;
    k2_ = Crc(k2_, static_cast<uint8_t>(k1_ >> 24));
  }
  uint32_t k0_ = 0x12345678, k1_ = 0x23456789, k2_ = 0x34567890;
};

void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// One method 8 entry "f" holding `data` (enciphered when asked), declaring
// `crc` and `size`.
Bytes OneEntryZip(const uint8_t* data, size_t n, uint32_t crc, uint32_t size, bool encrypt) {
  Bytes payload;
  if (encrypt) {
    Cipher c("password");
    for (int i = 0; i < 11; ++i) payload.push_back(c.Encrypt(static_cast<uint8_t>(i * 37)));
    payload.push_back(c.Encrypt(static_cast<uint8_t>(crc >> 24)));  // the check byte
    for (size_t i = 0; i < n; ++i) payload.push_back(c.Encrypt(data[i]));
  } else {
    payload.assign(data, data + n);
  }
  const uint32_t flags = encrypt ? 1 : 0;
  const uint32_t dosTime = 0x00210020;
  Bytes z;
  auto header = [&](bool central) {
    Put32(z, central ? 0x02014B50 : 0x04034B50);
    if (central) Put16(z, 20);
    Put16(z, 20);
    Put16(z, flags);
    Put16(z, 8);
    Put32(z, dosTime);
    Put32(z, crc);
    Put32(z, static_cast<uint32_t>(payload.size()));
    Put32(z, size);
    Put16(z, 1);
    Put16(z, 0);
    if (central) {
      Put16(z, 0);
      Put16(z, 0);
      Put16(z, 0);
      Put32(z, 0);
      Put32(z, 0);
    }
    z.push_back('f');
  };
  header(false);
  z.insert(z.end(), payload.begin(), payload.end());
  const uint32_t directory = static_cast<uint32_t>(z.size());
  header(true);
  Put32(z, 0x06054B50);
  Put16(z, 0);
  Put16(z, 0);
  Put16(z, 1);
  Put16(z, 1);
  Put32(z, static_cast<uint32_t>(z.size() - directory - 4));
  Put32(z, directory);
  Put16(z, 0);
  return z;
}

const std::string& TempPath() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/tl-fuzz-deflate-XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd < 0) std::abort();
    close(fd);
    return std::string(tmpl);
  }();
  return path;
}

struct EngineRun {
  bool pass = false;
  bool ended = false;
  Bytes out;
};

EngineRun Extract(InflaterKind kind) {
  if (!tl::unzip::SetEngineInflaterKind(kind)) std::abort();
  EngineRun run;
  tl::unzip::TUnZip z;
  z.SetPassword("password");
  z.SetArchiveFile(TempPath());
  if (z.ArchiveFile().empty()) Fail("the one-entry archive was not taken", kind);
  z.SetFileSpec({"*.*"});
  tl::unzip::TDecompMemoryStream out;
  tl::test::VerdictProperty verdict;
  verdict.Attach(z, out);
  const auto check = z.OnEnd;
  z.OnEnd = [&](tl::unzip::TZipCommon& s, const std::string& name, bool pass) {
    run.pass = pass;
    run.ended = true;
    check(s, name, pass);
  };
  z.ExtractToMemoryStream(&out);
  for (const std::string& v : verdict.Violations()) std::fprintf(stderr, "%s\n", v.c_str());
  if (!verdict.Violations().empty()) Fail("a pass on wrong output", kind);
  run.out = out.Data();
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool hooks = [] {
    tl::platform::SetHostHooks({[] {}, [](const std::string&) {}});
    return true;
  }();
  (void)hooks;
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const uint8_t* stream = data + 1;
  const size_t length = size - 1;
  static const size_t kPieces[] = {1, 5, 4096, 1 << 20};
  const size_t piece = kPieces[mode & 3];
  const size_t room = (mode & 4) ? 1 + (mode >> 4) * 97 : 32768;

  // 1. The inflaters against zlib's.
  const Outcome control = Inflate(InflaterKind::zlib, stream, length, 1 << 20, 32768);
  for (InflaterKind kind : {InflaterKind::zlib, InflaterKind::isal}) {
    if (!tl::unzip::HasInflater(kind)) continue;
    const Outcome o = Inflate(kind, stream, length, piece, room);
    const bool capped = o.out.size() > kOutputCap || control.out.size() > kOutputCap;
    if (capped) continue;
    const bool ended = o.result == tl::unzip::kInflateStreamEnd;
    // A stream zlib decodes to its end decodes the same, to the same end.
    if (control.result == tl::unzip::kInflateStreamEnd && (!ended || o.out != control.out || o.total_in != control.total_in))
      Fail("a sound stream decoded otherwise than by zlib", kind);
    // A stream zlib finds cut (sound so far) never ends.
    if (control.result == tl::unzip::kInflateBufError && ended) Fail("a cut stream taken for a whole one", kind);
    if (control.result == tl::unzip::kInflateBufError && o.result == tl::unzip::kInflateDataError) {
      // ISA-L judges some headers at once that zlib judges only when it
      // decodes with them (an empty code-length code): whatever follows,
      // zlib must reach the same verdict.
      for (uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
        Bytes more(stream, stream + length);
        more.resize(length + 1024, fill);
        if (Inflate(InflaterKind::zlib, more.data(), more.size(), 1 << 20, 32768).result != tl::unzip::kInflateDataError)
          Fail("a data error where zlib's sees a stream that may go on", kind);
      }
    }
    // Where zlib finds a fault ISA-L may not: it waits for a damaged header
    // whole, and it takes an incomplete code-length code that zlib refuses
    // (which it then decodes unambiguously). The entry's CRC judges what
    // comes out; the engine's verdicts are checked below.
    if (!StartsWith(o.out, control.out)) Fail("output that zlib's does not start with", kind);
  }
  if (control.out.size() > kOutputCap) return 0;

  // 2. Through the engine. The entry declares the CRC and size of what zlib
  // decoded, or a size one off (mode bit 3: one more with bit 5, one less
  // without); mode bit 4 enciphers it.
  const uint32_t crc = static_cast<uint32_t>(crc32(0, control.out.data(), static_cast<uInt>(control.out.size())));
  uint32_t declared = static_cast<uint32_t>(control.out.size());
  if (mode & 8) declared += (mode & 0x20) ? 1 : static_cast<uint32_t>(-1);
  const bool encrypt = (mode & 0x10) != 0;
  const Bytes zip = OneEntryZip(stream, length, crc, declared, encrypt);
  FILE* f = std::fopen(TempPath().c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(zip.data(), 1, zip.size(), f);
  std::fclose(f);
  const EngineRun base = Extract(InflaterKind::zlib);
  if (!base.ended) Fail("the entry was never checked", InflaterKind::zlib);
  if (tl::unzip::HasInflater(InflaterKind::isal)) {
    const EngineRun fast = Extract(InflaterKind::isal);
    // Never a pass that zlib's would not give, never other bytes passed.
    // Where the stream is damaged or cut, an entry whose declared bytes all
    // lie before the fault may pass on zlib's and fail on ISA-L: ISA-L
    // hands over a few bytes of the faulty symbols before it tells the
    // fault, and at the end of a cut stream it keeps back the last symbols
    // whose codes are shorter than its table look-up. On a sound stream
    // the verdicts are the same.
    if (fast.pass && !base.pass) Fail("a pass that zlib's inflater does not give", InflaterKind::isal);
    if (fast.pass && fast.out != base.out) Fail("other bytes than on zlib's", InflaterKind::isal);
    if (base.pass && !fast.pass && control.result == tl::unzip::kInflateStreamEnd)
      Fail("a failure on a sound stream", InflaterKind::isal);
    if (!StartsWith(fast.out, base.out)) Fail("output that zlib's does not start with", InflaterKind::isal);
  }
  return 0;
}
