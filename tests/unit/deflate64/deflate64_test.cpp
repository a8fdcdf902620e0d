// Tests of the Deflate64 decoder.
//
// Real streams come out of archives that 7z writes during the test; the
// format's corners (length code 285 with 16 extra bits, distance codes 30 and
// 31, every error path) are built bit by bit, and where a stream is also
// plain Deflate, zlib's raw inflate judges it too as a control.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "unzip/deflate64/deflate64.h"

namespace fs = std::filesystem;
using tl::deflate64::Decode;
using tl::deflate64::Io;
using tl::deflate64::Status;
using Bytes = std::vector<uint8_t>;

namespace {

const char* Name(Status s) {
  switch (s) {
    case Status::Done: return "Done";
    case Status::DataError: return "DataError";
    case Status::InputEnded: return "InputEnded";
    case Status::WriteShort: return "WriteShort";
    case Status::Cancelled: return "Cancelled";
  }
  return "?";
}

struct Outcome {
  Status status;
  Bytes out;
  std::vector<size_t> writes;     // size of every write call
  std::vector<uint64_t> progress;  // every progress value
  size_t largest_read = 0;
};

// Decodes `in`, handing over at most `chunk` bytes per read.
Outcome DecodeAll(const Bytes& in, size_t chunk = 32768) {
  Outcome o;
  size_t pos = 0;
  Io io;
  io.read = [&](uint8_t* buf, size_t n) {
    o.largest_read = std::max(o.largest_read, n);
    const size_t k = std::min({n, chunk, in.size() - pos});
    if (k) std::memcpy(buf, in.data() + pos, k);
    pos += k;
    return k;
  };
  io.write = [&](const uint8_t* buf, size_t n) {
    o.writes.push_back(n);
    o.out.insert(o.out.end(), buf, buf + n);
    return n;
  };
  io.progress = [&](uint64_t w) { o.progress.push_back(w); };
  o.status = Decode(io);
  return o;
}

// zlib's verdict on a raw Deflate stream: Z_STREAM_END, Z_DATA_ERROR or Z_BUF_ERROR (cut short).
int ZlibVerdict(const Bytes& in, Bytes* out = nullptr) {
  z_stream s{};
  inflateInit2(&s, -15);
  s.next_in = const_cast<uint8_t*>(in.data());
  s.avail_in = static_cast<uInt>(in.size());
  Bytes buf(1 << 16);
  int r;
  do {
    s.next_out = buf.data();
    s.avail_out = static_cast<uInt>(buf.size());
    r = inflate(&s, Z_NO_FLUSH);
    if (out) out->insert(out->end(), buf.data(), buf.data() + (buf.size() - s.avail_out));
  } while (r == Z_OK);
  inflateEnd(&s);
  return r;
}

uint32_t Crc(const Bytes& b) { return static_cast<uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size()))); }

// Deterministic test data.
struct Rng {
  uint64_t s;
  uint32_t Next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(s >> 33);
  }
  Bytes Random(size_t n) {
    Bytes b(n);
    for (auto& c : b) c = static_cast<uint8_t>(Next());
    return b;
  }
};

Bytes WordText(size_t n, uint64_t seed, unsigned vocabulary) {
  Rng r{seed};
  std::vector<std::string> words;
  for (unsigned i = 0; i < vocabulary; ++i) {
    std::string w;
    for (unsigned k = 0, len = 2 + r.Next() % 9; k < len; ++k) w += static_cast<char>('a' + r.Next() % 26);
    words.push_back(w);
  }
  Bytes b;
  while (b.size() < n) {
    const std::string& w = words[r.Next() % words.size()];
    b.insert(b.end(), w.begin(), w.end());
    b.push_back(r.Next() % 11 ? ' ' : '\n');
  }
  b.resize(n);
  return b;
}

// ---------------------------------------------------------------------------
// Bit-level stream builder.

class BitWriter {
 public:
  void Put(uint32_t value, unsigned bits) {
    for (unsigned i = 0; i < bits; ++i) Bit((value >> i) & 1);
  }
  // Huffman codes go most significant bit first.
  void Code(uint32_t code, unsigned len) {
    for (unsigned i = len; i-- > 0;) Bit((code >> i) & 1);
  }
  void Align() {
    while (nbits_ % 8) Bit(0);
  }
  void Raw(const Bytes& b) {
    Align();
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    nbits_ += 8 * b.size();
  }
  Bytes Done() {
    Align();
    return bytes_;
  }

 private:
  void Bit(unsigned b) {
    if (nbits_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() |= static_cast<uint8_t>(b << (nbits_ % 8));
    ++nbits_;
  }
  Bytes bytes_;
  size_t nbits_ = 0;
};

void StoredBlock(BitWriter& w, const Bytes& data, bool final, bool bad_nlen = false) {
  w.Put(final, 1);
  w.Put(0, 2);
  w.Align();
  const uint32_t len = static_cast<uint32_t>(data.size());
  w.Put(len, 16);
  w.Put((~len & 0xFFFF) ^ (bad_nlen ? 1 : 0), 16);
  w.Raw(data);
}

// Fixed-code symbols.
void FixedLitLen(BitWriter& w, unsigned sym) {
  if (sym < 144) w.Code(0x30 + sym, 8);
  else if (sym < 256) w.Code(0x190 + sym - 144, 9);
  else if (sym < 280) w.Code(sym - 256, 7);
  else w.Code(0xC0 + sym - 280, 8);
}
void FixedDist(BitWriter& w, unsigned sym) { w.Code(sym, 5); }

// Canonical codes for given lengths.
std::vector<uint32_t> Canonical(const std::vector<uint8_t>& lens) {
  unsigned count[16] = {}, next[16] = {};
  for (uint8_t l : lens) ++count[l];
  count[0] = 0;
  for (unsigned len = 1, code = 0; len < 16; ++len) next[len] = code = (code + count[len - 1]) << 1;
  std::vector<uint32_t> codes(lens.size());
  for (size_t s = 0; s < lens.size(); ++s)
    if (lens[s]) codes[s] = next[lens[s]]++;
  return codes;
}

// A dynamic block header. Code lengths are sent one per precode symbol
// unless `lengths_stream` (precode symbols with their extra bits) is given.
struct Dynamic {
  std::vector<uint8_t> litlen;  // HLIT + 257 entries
  std::vector<uint8_t> dist;    // HDIST + 1 entries
  std::vector<uint8_t> precode = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5};  // by symbol
  std::vector<std::pair<unsigned, unsigned>> lengths_stream;  // (symbol, extra value)
  std::vector<uint32_t> lit_codes, dist_codes;

  void Header(BitWriter& w, bool final) {
    static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    w.Put(final, 1);
    w.Put(2, 2);
    w.Put(static_cast<uint32_t>(litlen.size() - 257), 5);
    w.Put(static_cast<uint32_t>(dist.size() - 1), 5);
    w.Put(19 - 4, 4);
    for (unsigned i = 0; i < 19; ++i) w.Put(precode[order[i]], 3);
    const auto pc = Canonical(precode);
    if (lengths_stream.empty()) {
      for (uint8_t l : litlen) w.Code(pc[l], precode[l]);
      for (uint8_t l : dist) w.Code(pc[l], precode[l]);
    } else {
      for (auto [sym, extra] : lengths_stream) {
        w.Code(pc[sym], precode[sym]);
        if (sym == 16) w.Put(extra, 2);
        if (sym == 17) w.Put(extra, 3);
        if (sym == 18) w.Put(extra, 7);
      }
    }
    lit_codes = Canonical(litlen);
    dist_codes = Canonical(dist);
  }
  void Lit(BitWriter& w, unsigned sym) { w.Code(lit_codes[sym], litlen[sym]); }
  void Dist(BitWriter& w, unsigned sym) { w.Code(dist_codes[sym], dist[sym]); }
};

// ---------------------------------------------------------------------------
// Raw streams cut out of a ZIP archive by its central directory and local headers.

struct ZipEntry {
  Bytes raw;
  uint32_t crc;
  uint16_t method;
  uint64_t size;
};

std::map<std::string, ZipEntry> ReadZip(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  const Bytes z((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::map<std::string, ZipEntry> out;
  auto u16 = [&](size_t o) { return static_cast<uint32_t>(z.at(o) | z.at(o + 1) << 8); };
  auto u32 = [&](size_t o) { return u16(o) | u16(o + 2) << 16; };
  if (z.size() < 22) return out;
  size_t eocd = z.size() - 22;
  while (u32(eocd) != 0x06054b50) {
    if (eocd == 0) return out;
    --eocd;
  }
  size_t c = u32(eocd + 16);
  for (uint32_t i = 0, n = u16(eocd + 10); i < n && c + 46 <= z.size(); ++i) {
    const std::string name(z.begin() + c + 46, z.begin() + c + 46 + u16(c + 28));
    const size_t local = u32(c + 42);
    const size_t data = local + 30 + u16(local + 26) + u16(local + 28);
    const size_t packed = std::min<size_t>(u32(c + 20), z.size() - std::min(data, z.size()));
    out[name] = {Bytes(z.begin() + std::min(data, z.size()), z.begin() + std::min(data, z.size()) + packed),
                 u32(c + 16), static_cast<uint16_t>(u16(c + 10)), u32(c + 24)};
    c += 46 + u16(c + 28) + u16(c + 30) + u16(c + 32);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Streams out of real 7z archives.

class SevenZip : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/tl-deflate64-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    inputs_ = new std::map<std::string, Bytes>;
    Rng r{7};
    const Bytes block = r.Random(40000);
    Bytes far = block;  // the second copy lies 50000 bytes back: beyond 32 KB
    const Bytes gap = r.Random(10000);
    far.insert(far.end(), gap.begin(), gap.end());
    far.insert(far.end(), block.begin(), block.end());
    Bytes runs(200000, 0);  // long runs and a repeated 48 KB pattern
    const Bytes pat = WordText(48000, 3, 40);
    for (int i = 0; i < 3; ++i) runs.insert(runs.end(), pat.begin(), pat.end());
    (*inputs_)["text.txt"] = WordText(700000, 1, 3000);
    (*inputs_)["far.bin"] = far;
    (*inputs_)["runs.bin"] = runs;
    Bytes mixed = WordText(30000, 4, 500);  // the random middle goes into stored blocks
    const Bytes noise = r.Random(100000);
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    mixed.insert(mixed.end(), far.begin(), far.begin() + 30000);
    (*inputs_)["mixed.bin"] = mixed;
    const std::string tiny = "hello, hello, hello, world\n";
    (*inputs_)["tiny.txt"] = Bytes(tiny.begin(), tiny.end());
    (*inputs_)["window.txt"] = WordText(65536, 9, 200);  // exactly one window
    std::string names;
    for (auto& [name, data] : *inputs_) {
      std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
      names += " " + name;
    }
    const std::string cmd =
        "cd '" + dir_.string() + "' && 7z a -tzip -mm=Deflate64 -mx=9 test.zip" + names + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    entries_ = new std::map<std::string, ZipEntry>(ReadZip(dir_ / "test.zip"));
  }
  static void TearDownTestSuite() {
    fs::remove_all(dir_);
    delete inputs_;
    delete entries_;
  }

  static inline fs::path dir_;
  static inline std::map<std::string, Bytes>* inputs_ = nullptr;
  static inline std::map<std::string, ZipEntry>* entries_ = nullptr;
};

TEST_F(SevenZip, DecodesEveryEntryExactly) {
  ASSERT_EQ(entries_->size(), inputs_->size());
  for (auto& [name, e] : *entries_) {
    SCOPED_TRACE(name);
    ASSERT_EQ(e.method, 9);
    const Bytes& want = inputs_->at(name);
    // Full reads, and reads of a few bytes that keep the decoder on its careful path.
    for (size_t chunk : {size_t{32768}, size_t{5}}) {
      const Outcome o = DecodeAll(e.raw, chunk);
      EXPECT_EQ(o.status, Status::Done) << Name(o.status) << " chunk " << chunk;
      EXPECT_TRUE(o.out == want) << "chunk " << chunk;
      EXPECT_EQ(Crc(o.out), e.crc);
      EXPECT_LE(o.largest_read, 32768u);
      // Whole 64 KB windows, then the final part; progress after each.
      for (size_t i = 0; i + 1 < o.writes.size(); ++i) EXPECT_EQ(o.writes[i], 65536u);
      if (!o.writes.empty()) {
        EXPECT_LE(o.writes.back(), 65536u);
      }
      ASSERT_EQ(o.progress.size(), o.writes.size());
      uint64_t total = 0;
      for (size_t i = 0; i < o.writes.size(); ++i) EXPECT_EQ(o.progress[i], total += o.writes[i]);
    }
  }
}

TEST_F(SevenZip, EveryCutOfAStreamEndsAsInputEnded) {
  for (const char* name : {"tiny.txt", "far.bin"}) {
    const Bytes& raw = entries_->at(name).raw;
    const Bytes& want = inputs_->at(name);
    const size_t step = std::max<size_t>(1, raw.size() / 300);
    for (size_t cut = 0; cut < raw.size(); cut += step) {
      const Outcome o = DecodeAll(Bytes(raw.begin(), raw.begin() + cut));
      ASSERT_EQ(o.status, Status::InputEnded) << name << " cut at " << cut << ": " << Name(o.status);
      // What was decoded before the cut is written, and it is right.
      ASSERT_LE(o.out.size(), want.size());
      ASSERT_TRUE(std::equal(o.out.begin(), o.out.end(), want.begin())) << name << " cut at " << cut;
    }
  }
}

TEST_F(SevenZip, ShortWriteStopsDecoding) {
  const Bytes& raw = entries_->at("text.txt").raw;
  size_t pos = 0;
  std::vector<size_t> writes;
  Io io;
  io.read = [&](uint8_t* buf, size_t n) {
    const size_t k = std::min(n, raw.size() - pos);
    std::memcpy(buf, raw.data() + pos, k);
    pos += k;
    return k;
  };
  io.write = [&](const uint8_t*, size_t n) {
    writes.push_back(n);
    return writes.size() == 2 ? n - 1 : n;  // the second window does not fit
  };
  EXPECT_EQ(Decode(io), Status::WriteShort);
  EXPECT_EQ(writes.size(), 2u);
}

TEST_F(SevenZip, CancelStopsBeforeTheNextSymbol) {
  const Bytes& raw = entries_->at("text.txt").raw;
  for (bool preset : {true, false}) {
    bool cancel = preset;
    size_t pos = 0, reads = 0, writes = 0;
    Io io;
    io.read = [&](uint8_t* buf, size_t n) {
      ++reads;
      const size_t k = std::min(n, raw.size() - pos);
      std::memcpy(buf, raw.data() + pos, k);
      pos += k;
      return k;
    };
    io.write = [&](const uint8_t*, size_t n) {
      ++writes;
      return n;
    };
    io.progress = [&](uint64_t) { cancel = true; };  // e.g. a Cancel button pressed during the pump
    io.cancel = &cancel;
    EXPECT_EQ(Decode(io), Status::Cancelled);
    EXPECT_EQ(writes, preset ? 0u : 1u);
    if (preset) {
      EXPECT_EQ(reads, 0u);
    }
  }
}

// ---------------------------------------------------------------------------
// Hand-built streams.

TEST(Deflate64Streams, LongLengthsAndFarDistances) {
  // 70000 bytes of stored data, then a fixed block using what only Deflate64 has.
  Rng r{11};
  const Bytes prefix = r.Random(70000);
  BitWriter w;
  StoredBlock(w, Bytes(prefix.begin(), prefix.begin() + 65535), false);
  StoredBlock(w, Bytes(prefix.begin() + 65535, prefix.end()), false);
  w.Put(1, 1);
  w.Put(1, 2);
  Bytes want = prefix;
  auto match = [&](unsigned len_extra, unsigned dist_sym, unsigned dist_extra, unsigned dist_base) {
    FixedLitLen(w, 285);  // base 3 + 16 extra bits
    w.Put(len_extra, 16);
    FixedDist(w, dist_sym);
    w.Put(dist_extra, 14);
    const size_t len = 3 + len_extra, dist = dist_base + dist_extra;
    for (size_t i = 0; i < len; ++i) want.push_back(want[want.size() - dist]);
  };
  match(997, 30, 5, 32769);       // length 1000 from 32774 back
  match(0, 31, 16383, 49153);     // length 3 from exactly 65536 back
  match(65535, 31, 100, 49153);   // the longest length, 65538, crossing window ends
  FixedLitLen(w, 'Z');
  want.push_back('Z');
  FixedLitLen(w, 285);  // length 300 from 1 back: a run
  w.Put(297, 16);
  FixedDist(w, 0);
  want.insert(want.end(), 300, 'Z');
  FixedLitLen(w, 256);
  const Bytes stream = w.Done();
  for (size_t chunk : {size_t{32768}, size_t{3}}) {
    const Outcome o = DecodeAll(stream, chunk);
    EXPECT_EQ(o.status, Status::Done) << Name(o.status);
    EXPECT_TRUE(o.out == want) << "chunk " << chunk << " size " << o.out.size() << " want " << want.size();
  }
}

TEST(Deflate64Streams, DynamicBlockWithOneDistanceCode) {
  // Literal/length code: 'a' 'b' and end-of-block 2 bits, 257 and 285 3 bits.
  // Distance code: a single one-bit code (distance 1), which deflate allows.
  Dynamic d;
  d.litlen.assign(286, 0);
  d.litlen['a'] = d.litlen['b'] = d.litlen[256] = 2;
  d.litlen[257] = d.litlen[285] = 3;
  d.dist = {1};
  BitWriter w;
  d.Header(w, true);
  d.Lit(w, 'a');
  d.Lit(w, 'b');
  d.Lit(w, 257);  // length 3
  d.Dist(w, 0);
  d.Lit(w, 285);  // length 3 + 400
  w.Put(400, 16);
  d.Dist(w, 0);
  d.Lit(w, 256);
  const Outcome o = DecodeAll(w.Done());
  EXPECT_EQ(o.status, Status::Done) << Name(o.status);
  Bytes want = {'a', 'b'};
  want.insert(want.end(), 406, 'b');
  EXPECT_TRUE(o.out == want);
}

// One bad stream per error path, with the verdict zlib gives where the stream
// is also plain Deflate.
struct BadStream {
  const char* what;
  Bytes stream;
  Status want;
  int zlib;  // expected zlib result, or 0 when zlib cannot judge (Deflate64-only stream)
};

std::vector<BadStream> BadStreams() {
  std::vector<BadStream> v;
  {
    BitWriter w;
    StoredBlock(w, {'x', 'y'}, true, /*bad_nlen=*/true);
    v.push_back({"stored length does not match its complement", w.Done(), Status::DataError, Z_DATA_ERROR});
  }
  {
    BitWriter w;
    w.Put(1, 1);
    w.Put(3, 2);
    w.Put(0, 16);
    v.push_back({"block type 3", w.Done(), Status::DataError, Z_DATA_ERROR});
  }
  auto dynamic = [&](const char* what, Dynamic d, int zlib) {
    BitWriter w;
    d.Header(w, true);
    w.Put(0, 32);  // something to decode if the header passed
    v.push_back({what, w.Done(), Status::DataError, zlib});
  };
  auto litlen = [](std::initializer_list<std::pair<unsigned, uint8_t>> lens) {
    std::vector<uint8_t> l(286, 0);
    for (auto [s, n] : lens) l[s] = n;
    return l;
  };
  {
    Dynamic d;
    d.precode.assign(19, 1);
    d.litlen = litlen({{'a', 1}, {256, 1}});
    d.dist = {1};
    dynamic("over-subscribed code-length code", d, Z_DATA_ERROR);
  }
  {
    Dynamic d;
    d.precode.assign(19, 0);
    d.precode[1] = 2;  // lengths 0, 1 and 2 only; one 2-bit slot unused
    d.precode[0] = 2;
    d.precode[2] = 2;
    d.litlen = litlen({{'a', 1}, {256, 1}});
    d.dist = {1};
    dynamic("incomplete code-length code", d, Z_DATA_ERROR);
  }
  {
    Dynamic d;
    d.litlen = litlen({{'a', 1}, {'b', 1}, {256, 1}});
    d.dist = {1};
    dynamic("over-subscribed literal/length code", d, Z_DATA_ERROR);
  }
  {
    Dynamic d;
    d.litlen = litlen({{'a', 2}, {256, 2}});
    d.dist = {1};
    dynamic("incomplete literal/length code", d, Z_DATA_ERROR);
  }
  {
    Dynamic d;
    d.litlen = litlen({{'a', 1}, {256, 1}});
    d.dist = {2, 2, 2, 0};
    dynamic("incomplete distance code", d, Z_DATA_ERROR);
  }
  {
    Dynamic d;
    d.litlen = litlen({{'a', 1}, {'b', 1}});
    d.dist = {1};
    dynamic("no end-of-block code", d, Z_DATA_ERROR);
  }
  {
    Dynamic d;
    d.litlen = litlen({{'a', 1}, {256, 1}});
    d.dist = {1};
    d.lengths_stream = {{16, 0}};
    dynamic("repeat with nothing before it", d, Z_DATA_ERROR);
  }
  {
    Dynamic d;
    d.litlen = litlen({{'a', 1}, {256, 1}});
    d.dist = {1};
    d.lengths_stream = {{18, 127}, {18, 127}, {18, 127}};  // 3 x 138 > 258 lengths
    dynamic("repeat past the last length", d, Z_DATA_ERROR);
  }
  {
    BitWriter w;  // fixed block, literal/length symbol 286: no such code
    w.Put(1, 1);
    w.Put(1, 2);
    FixedLitLen(w, 'a');
    FixedLitLen(w, 286);
    FixedLitLen(w, 256);
    v.push_back({"literal/length code 286", w.Done(), Status::DataError, Z_DATA_ERROR});
  }
  {
    Dynamic d;  // the single one-bit distance code is 0; 1 reaches nothing
    d.litlen = litlen({{'a', 1}, {256, 2}, {257, 2}});
    d.dist = {1};
    BitWriter w;
    d.Header(w, true);
    d.Lit(w, 'a');
    d.Lit(w, 257);
    w.Code(1, 1);
    d.Lit(w, 256);
    v.push_back({"distance code resolving to nothing", w.Done(), Status::DataError, Z_DATA_ERROR});
  }
  {
    BitWriter w;
    w.Put(1, 1);
    w.Put(1, 2);
    FixedLitLen(w, 'a');
    FixedLitLen(w, 257);
    FixedDist(w, 1);  // distance 2, but only 1 byte exists
    FixedLitLen(w, 256);
    v.push_back({"distance before the first byte", w.Done(), Status::DataError, Z_DATA_ERROR});
  }
  {
    BitWriter w;  // 40000 bytes out, then a distance of 49153
    StoredBlock(w, Rng{5}.Random(40000), false);
    w.Put(1, 1);
    w.Put(1, 2);
    FixedLitLen(w, 257);
    FixedDist(w, 31);
    w.Put(0, 14);
    FixedLitLen(w, 256);
    v.push_back({"distance beyond the output so far", w.Done(), Status::DataError, 0});
  }
  return v;
}

TEST(Deflate64Streams, EveryErrorPathIsReported) {
  for (const BadStream& b : BadStreams()) {
    SCOPED_TRACE(b.what);
    const Outcome o = DecodeAll(b.stream);
    EXPECT_EQ(o.status, b.want) << Name(o.status);
    // Followed by more input, the same stream runs through the fast loop.
    Bytes padded = b.stream;
    padded.resize(padded.size() + 64, 0);
    EXPECT_EQ(DecodeAll(padded).status, b.want) << "padded";
    if (b.zlib) {
      EXPECT_EQ(ZlibVerdict(b.stream), b.zlib);
    }
    // Even a bad stream keeps its promises about reads and writes.
    EXPECT_LE(o.largest_read, 32768u);
    // Cut short anywhere before the faulty part, it is only missing input.
    const Outcome cut = DecodeAll(Bytes(b.stream.begin(), b.stream.begin() + 1));
    EXPECT_NE(cut.status, Status::Done);
  }
}

// ---------------------------------------------------------------------------
// Cross-check with zlib on plain Deflate streams that use only what both
// formats share: word text (no repeat longer than 257 bytes, so length code
// 285 never appears) and random bytes (stored blocks).
TEST(Deflate64Streams, AgreesWithZlibOnSharedCodes) {
  struct Case {
    const char* what;
    Bytes data;
    int level, strategy;
  };
  const Bytes text = WordText(300000, 21, 5000);
  const std::vector<Case> cases = {
      {"dynamic, level 6", text, 6, Z_DEFAULT_STRATEGY},
      {"dynamic, level 1", text, 1, Z_DEFAULT_STRATEGY},
      {"fixed codes", text, 9, Z_FIXED},
      {"literals only", text, 6, Z_HUFFMAN_ONLY},
      {"stored", Rng{8}.Random(150000), 0, Z_DEFAULT_STRATEGY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    z_stream s{};
    ASSERT_EQ(deflateInit2(&s, c.level, Z_DEFLATED, -15, 8, c.strategy), Z_OK);
    Bytes z(deflateBound(&s, c.data.size()));
    s.next_in = const_cast<uint8_t*>(c.data.data());
    s.avail_in = static_cast<uInt>(c.data.size());
    s.next_out = z.data();
    s.avail_out = static_cast<uInt>(z.size());
    ASSERT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    z.resize(s.total_out);
    deflateEnd(&s);
    Bytes by_zlib;
    ASSERT_EQ(ZlibVerdict(z, &by_zlib), Z_STREAM_END);
    const Outcome o = DecodeAll(z);
    EXPECT_EQ(o.status, Status::Done) << Name(o.status);
    EXPECT_TRUE(o.out == c.data);
    EXPECT_TRUE(o.out == by_zlib);
  }
}

// Deflate64 entries written by other tools (Windows' and .NET's compressors
// among them) in the shared peer corpus: every entry a peer archiver accepts
// decodes to its recorded size and CRC-32.
TEST(Deflate64Peers, DecodesEveryEntryPeersAccept) {
  const fs::path peers = fs::path(TL_SOURCE_DIR) / ".." / "shared" / "fixtures" / "peers";
  if (!fs::exists(peers / "CRCS.tsv")) GTEST_SKIP() << "no peer corpus at " << peers;
  std::map<std::string, bool> accepted;  // archive -> some peer verified it
  {
    std::ifstream m(peers / "MANIFEST.tsv");
    for (std::string line; std::getline(m, line);) {
      std::vector<std::string> col;
      for (size_t a = 0, b; a <= line.size(); a = b + 1) {
        b = std::min(line.find('\t', a), line.size());
        col.push_back(line.substr(a, b - a));
      }
      if (col.size() > 6) accepted[col[0]] = col[6] != "none" && col[6] != "verified_by";
    }
  }
  std::ifstream crcs(peers / "CRCS.tsv");
  int checked = 0;
  for (std::string line; std::getline(crcs, line);) {
    std::vector<std::string> col;
    for (size_t a = 0, b; a <= line.size(); a = b + 1) {
      b = std::min(line.find('\t', a), line.size());
      col.push_back(line.substr(a, b - a));
    }
    if (col.size() < 7 || col[2] != "9" || !accepted[col[0]]) continue;
    SCOPED_TRACE(col[0] + " : " + col[1]);
    // Names in the list are decoded to UTF-8; the archive holds the stored
    // bytes. Size and CRC-32 identify the entry just as well.
    const auto entries = ReadZip(peers / col[0]);
    const uint32_t crc = static_cast<uint32_t>(std::stoul(col[6], nullptr, 16));
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) {
      return e.second.method == 9 && e.second.crc == crc && e.second.size == std::stoull(col[5]);
    });
    ASSERT_NE(it, entries.end());
    const Outcome o = DecodeAll(it->second.raw);
    EXPECT_EQ(o.status, Status::Done) << Name(o.status);
    EXPECT_EQ(o.out.size(), std::stoull(col[5]));
    EXPECT_EQ(Crc(o.out), crc);
    ++checked;
  }
  EXPECT_GE(checked, 5);
}

}  // namespace
