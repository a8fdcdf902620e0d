// Tests of the raw inflaters (unzip/inflate.h).
//
// Every inflater the build has decodes the same table of streams, fed in
// pieces of several sizes into outputs of several sizes, as the engine feeds
// it: streams zlib's deflate writes at test time (every block type, the
// window's far end, data after the stream), the same streams cut short, and
// damaged streams built bit by bit, one per error path. zlib's inflate is
// the control: an inflater must reach the same verdict on every stream,
// since a cut or damaged stream taken for a whole one would be reported as
// an intact entry.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "unzip/crc32.h"
#include "unzip/inflate.h"

using tl::unzip::InflaterKind;
using tl::unzip::RawInflater;
using Bytes = std::vector<uint8_t>;

namespace {

const char* KindName(InflaterKind k) { return k == InflaterKind::isal ? "isal" : "zlib"; }

struct Outcome {
  int result = 0;  // the last Inflate() result
  Bytes out;
  uint64_t total_in = 0;
  size_t resume_at = 0;  // offset of next_in in the whole input at the end
};

// Runs `kind` over `in` the way the engine does: a new piece of at most
// `piece` bytes whenever the input is used up, outputs of at most `room`
// bytes, until the stream ends, an error, or no progress with no input left.
Outcome Inflate(InflaterKind kind, const Bytes& in, size_t piece, size_t room) {
  auto z = tl::unzip::MakeInflater(kind);
  Outcome o;
  Bytes buf(room);
  size_t fed = 0;
  for (;;) {
    if (z->avail_in == 0 && fed < in.size()) {
      const size_t k = std::min(piece, in.size() - fed);
      z->next_in = in.data() + fed;
      z->avail_in = static_cast<uint32_t>(k);
      fed += k;
    }
    z->next_out = buf.data();
    z->avail_out = static_cast<uint32_t>(room);
    o.result = z->Inflate();
    o.out.insert(o.out.end(), buf.data(), buf.data() + (room - z->avail_out));
    if (o.result != tl::unzip::kInflateOk) break;
  }
  o.total_in = z->total_in;
  o.resume_at = z->next_in ? static_cast<size_t>(z->next_in - in.data()) : 0;
  // Calls after the end or an error move nothing.
  const uint32_t avail = z->avail_in;
  z->next_out = buf.data();
  z->avail_out = static_cast<uint32_t>(room);
  const int again = z->Inflate();
  if (o.result == tl::unzip::kInflateStreamEnd) {
    EXPECT_EQ(again, tl::unzip::kInflateStreamEnd);
    EXPECT_EQ(z->avail_in, avail);
    EXPECT_EQ(z->avail_out, room);
  }
  return o;
}

Bytes Deflate(const Bytes& data, int level, int strategy) {
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, level, Z_DEFLATED, -MAX_WBITS, 8, strategy), Z_OK);
  Bytes out(deflateBound(&s, data.size()) + 16);
  s.next_in = const_cast<Bytef*>(data.data());
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// Text-like data with repeats near and at the window's far end (32768).
Bytes Sample(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes d;
  const std::string words[] = {"entry ", "archive ", "deflate ", "window ", "PK\x03\x04", "\n"};
  while (d.size() < size) {
    if (d.size() > 32768 && rng() % 8 == 0) {
      const size_t from = d.size() - 32768 + rng() % 16;
      for (size_t i = 0; i < 40 && d.size() < size; ++i) d.push_back(d[from + i]);
    } else {
      for (char c : words[rng() % 6]) d.push_back(static_cast<uint8_t>(c));
    }
  }
  d.resize(size);
  return d;
}

Bytes Noise(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes d(size);
  for (auto& b : d) b = static_cast<uint8_t>(rng());
  return d;
}

// Bits in Deflate's order: values LSB first, Huffman codes MSB first.
class BitWriter {
 public:
  void Bits(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) Bit((value >> i) & 1);
  }
  void Code(uint32_t code, int n) {
    for (int i = n - 1; i >= 0; --i) Bit((code >> i) & 1);
  }
  Bytes Done() {
    if (used_) out_.push_back(cur_);
    return out_;
  }

 private:
  void Bit(uint32_t b) {
    cur_ |= static_cast<uint8_t>(b << used_);
    if (++used_ == 8) {
      out_.push_back(cur_);
      cur_ = 0;
      used_ = 0;
    }
  }
  Bytes out_;
  uint8_t cur_ = 0;
  int used_ = 0;
};

// A fixed-code block header (final) followed by what `body` writes.
template <typename Body>
Bytes Fixed(Body body) {
  BitWriter w;
  w.Bits(1, 1);
  w.Bits(1, 2);
  body(w);
  return w.Done();
}
// Fixed codes: literal/length 0-143 are 8 bits from 0x30, 256-279 7 bits
// from 0, 280-287 8 bits from 0xC0; distances 5 bits.
void FixedSymbol(BitWriter& w, int sym) {
  if (sym < 144) w.Code(0x30 + sym, 8);
  else if (sym < 256) w.Code(0x190 + sym - 144, 9);
  else if (sym < 280) w.Code(sym - 256, 7);
  else w.Code(0xC0 + sym - 280, 8);
}

struct Damaged {
  const char* name;
  Bytes stream;
};

std::vector<Damaged> DamagedStreams() {
  std::vector<Damaged> v;
  v.push_back({"block type 3", {0x07}});
  v.push_back({"stored length without its complement", {0x01, 0x05, 0x00, 0x00, 0x00, 'a', 'b', 'c', 'd', 'e'}});
  v.push_back({"distance before the first byte", Fixed([](BitWriter& w) {
                 FixedSymbol(w, 257);  // length 3
                 w.Code(0, 5);         // distance 1, nothing written yet
                 FixedSymbol(w, 256);
               })});
  v.push_back({"distance past what was written", Fixed([](BitWriter& w) {
                 FixedSymbol(w, 'a');
                 FixedSymbol(w, 'b');
                 FixedSymbol(w, 257);
                 w.Code(4, 5);  // distance 5 of 2 written
                 w.Bits(0, 1);
                 FixedSymbol(w, 256);
               })});
  v.push_back({"literal/length symbol 286", Fixed([](BitWriter& w) {
                 FixedSymbol(w, 'a');
                 FixedSymbol(w, 286);
                 FixedSymbol(w, 256);
               })});
  v.push_back({"distance symbol 30", Fixed([](BitWriter& w) {
                 FixedSymbol(w, 'a');
                 FixedSymbol(w, 257);
                 w.Code(30, 5);
                 FixedSymbol(w, 256);
               })});
  {  // 287 literal/length codes declared (at most 286)
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(2, 2);
    w.Bits(30, 5);
    w.Bits(0, 5);
    w.Bits(15, 4);
    for (int i = 0; i < 19; ++i) w.Bits(2, 3);
    for (int i = 0; i < 8; ++i) w.Bits(0, 8);
    v.push_back({"too many length codes", w.Done()});
  }
  {  // every code-length code 1 bit long: over-subscribed
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(2, 2);
    w.Bits(0, 5);
    w.Bits(0, 5);
    w.Bits(15, 4);
    for (int i = 0; i < 19; ++i) w.Bits(1, 3);
    for (int i = 0; i < 8; ++i) w.Bits(0, 8);
    v.push_back({"over-subscribed code-length code", w.Done()});
  }
  return v;
}

std::vector<InflaterKind> Kinds() {
  std::vector<InflaterKind> k;
  for (InflaterKind kind : {InflaterKind::zlib, InflaterKind::isal})
    if (tl::unzip::HasInflater(kind)) k.push_back(kind);
  return k;
}

// The engine's pieces (32 KB and the 131070-byte buffer's worth) and the
// awkward ones.
const size_t kPieces[] = {1, 7, 4096, 32768, 1 << 20};
const size_t kRooms[] = {1, 300, 32768};

class Inflaters : public testing::TestWithParam<InflaterKind> {};

// Whole streams, with the bytes of a data descriptor after them: every byte
// out, the stream's exact length in, and the descriptor left unread.
TEST_P(Inflaters, WholeStreamsEndExactly) {
  struct Case {
    const char* name;
    Bytes data;
    int level, strategy;
  };
  const Case cases[] = {
      {"empty", {}, 6, Z_DEFAULT_STRATEGY},
      {"one byte", {'x'}, 6, Z_DEFAULT_STRATEGY},
      {"stored blocks", Noise(70000, 1), 0, Z_DEFAULT_STRATEGY},
      {"fixed codes", Sample(50000, 2), 6, Z_FIXED},
      {"dynamic codes, far matches", Sample(300000, 3), 9, Z_DEFAULT_STRATEGY},
      {"Huffman only", Sample(40000, 4), 6, Z_HUFFMAN_ONLY},
      {"runs", Bytes(100000, 'a'), 9, Z_RLE},
      {"incompressible", Noise(40000, 5), 6, Z_DEFAULT_STRATEGY},
      {"one chunk exactly", Sample(32768, 6), 6, Z_DEFAULT_STRATEGY},
      {"one chunk and a byte", Sample(32769, 7), 6, Z_DEFAULT_STRATEGY},
  };
  const Bytes descriptor = {'P', 'K', 7, 8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 'P', 'K', 1, 2};
  for (const Case& c : cases) {
    Bytes stream = Deflate(c.data, c.level, c.strategy);
    const size_t length = stream.size();
    stream.insert(stream.end(), descriptor.begin(), descriptor.end());
    for (size_t piece : kPieces) {
      for (size_t room : kRooms) {
        if ((room == 1 || piece == 1) && c.data.size() > 40000) continue;  // a call per byte: slow under sanitizers
        SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece) + ", room " + std::to_string(room));
        const Outcome o = Inflate(GetParam(), stream, piece, room);
        EXPECT_EQ(o.result, tl::unzip::kInflateStreamEnd);
        EXPECT_TRUE(o.out == c.data) << o.out.size() << " of " << c.data.size() << " bytes";
        EXPECT_EQ(o.total_in, length);
        // The input goes on at the first byte after the stream.
        EXPECT_EQ(o.resume_at, length);
      }
    }
  }
}

// A stream cut anywhere is never taken for a whole one: the inflater stops
// for want of input, having produced a part of the data and nothing else.
TEST_P(Inflaters, CutStreamsNeverEnd) {
  const Bytes data = Sample(80000, 8);
  for (const auto& [level, strategy] : {std::pair{6, Z_DEFAULT_STRATEGY}, {6, Z_FIXED}, {0, Z_DEFAULT_STRATEGY}}) {
    const Bytes stream = Deflate(data, level, strategy);
    std::vector<size_t> cuts;
    for (size_t k = 0; k < 64 && k < stream.size(); ++k) cuts.push_back(k);  // headers and the first codes
    for (size_t k = 1; k <= 64 && k < stream.size(); ++k) cuts.push_back(stream.size() - k);  // the end
    for (size_t at = 64; at + 64 < stream.size(); at += 997) cuts.push_back(at);
    for (size_t cut : cuts) {
      const Bytes part(stream.begin(), stream.begin() + static_cast<long>(cut));
      for (size_t piece : {size_t{1}, size_t{4096}, size_t{32768}}) {
        if (piece == 1 && cut > 64) continue;  // a call per byte: slow
        SCOPED_TRACE("level " + std::to_string(level) + ", cut at " + std::to_string(cut) + " of " +
                     std::to_string(stream.size()) + ", pieces of " + std::to_string(piece));
        const Outcome o = Inflate(GetParam(), part, piece, 32768);
        ASSERT_EQ(o.result, tl::unzip::kInflateBufError);
        ASSERT_LE(o.out.size(), data.size());
        ASSERT_TRUE(std::equal(o.out.begin(), o.out.end(), data.begin()));
      }
    }
  }
}

// Every error path, with zlib's verdict as the control.
TEST_P(Inflaters, DamagedStreamsAreDataErrors) {
  for (const Damaged& d : DamagedStreams()) {
    SCOPED_TRACE(d.name);
    const Outcome control = Inflate(InflaterKind::zlib, d.stream, 1 << 20, 32768);
    ASSERT_EQ(control.result, tl::unzip::kInflateDataError) << "the case is no damaged stream";
    for (size_t piece : {size_t{1}, size_t{1} << 20}) {
      EXPECT_EQ(Inflate(GetParam(), d.stream, piece, 32768).result, tl::unzip::kInflateDataError);
    }
  }
}

// A fault after many good bytes: every byte before it comes out, whatever
// the room for output, before the error is told (as zlib does), so the
// bytes of an entry that end before the fault are all written.
TEST_P(Inflaters, EveryByteBeforeAFaultComesOut) {
  const Bytes data = Sample(62000, 11);
  z_stream s{};
  ASSERT_EQ(deflateInit2(&s, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes stream(deflateBound(&s, data.size()) + 16);
  s.next_in = const_cast<Bytef*>(data.data());
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = stream.data();
  s.avail_out = static_cast<uInt>(stream.size());
  ASSERT_EQ(deflate(&s, Z_SYNC_FLUSH), Z_OK);  // blocks that are not final, ending on a byte
  stream.resize(s.total_out);
  deflateEnd(&s);
  stream.push_back(0x07);  // then a final block of type 3
  for (size_t room : kRooms) {
    SCOPED_TRACE("room " + std::to_string(room));
    const Outcome control = Inflate(InflaterKind::zlib, stream, 1 << 20, room);
    ASSERT_EQ(control.result, tl::unzip::kInflateDataError);
    ASSERT_TRUE(control.out == data);
    const Outcome o = Inflate(GetParam(), stream, 1 << 20, room);
    EXPECT_EQ(o.result, tl::unzip::kInflateDataError);
    EXPECT_TRUE(o.out == data) << o.out.size() << " of " << data.size() << " bytes";
  }
}

// Arbitrary bytes, and whole streams with one bit flipped: the same verdict
// as zlib's, the same bytes when both decode to the end, and where they
// stop on an error, one output a start of the other.
TEST_P(Inflaters, AgreeWithZlibOnArbitraryInput) {
  const Bytes data = Sample(20000, 9);
  const Bytes stream = Deflate(data, 6, Z_DEFAULT_STRATEGY);
  std::mt19937 rng(10);
  for (int i = 0; i < 600; ++i) {
    Bytes in;
    if (i % 2 == 0) {
      in = Noise(1 + rng() % 400, static_cast<unsigned>(i));
    } else {
      in = stream;
      const size_t bit = rng() % (in.size() * 8);
      in[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    }
    SCOPED_TRACE("input " + std::to_string(i));
    const Outcome control = Inflate(InflaterKind::zlib, in, 1 << 20, 32768);
    const Outcome o = Inflate(GetParam(), in, i % 3 == 0 ? 1 : 4096, 32768);
    if (o.result == tl::unzip::kInflateBufError && control.result == tl::unzip::kInflateDataError) {
      // ISA-L takes a block header whole before it judges it, so on input
      // that ends inside a damaged header it still waits for more; given
      // more, it must reach zlib's verdict.
      Bytes more = in;
      more.resize(in.size() + 1024);
      ASSERT_EQ(Inflate(InflaterKind::zlib, more, 1 << 20, 32768).result, tl::unzip::kInflateDataError);
      ASSERT_EQ(Inflate(GetParam(), more, 4096, 32768).result, tl::unzip::kInflateDataError);
    } else {
      ASSERT_EQ(o.result, control.result);
    }
    if (o.result == tl::unzip::kInflateStreamEnd) {
      ASSERT_TRUE(o.out == control.out);
      ASSERT_EQ(o.total_in, control.total_in);
    } else {
      const size_t n = std::min(o.out.size(), control.out.size());
      ASSERT_TRUE(std::equal(o.out.begin(), o.out.begin() + static_cast<long>(n), control.out.begin()));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryBuiltKind, Inflaters, testing::ValuesIn(Kinds()),
                         [](const testing::TestParamInfo<InflaterKind>& p) { return KindName(p.param); });

// The engine decodes with the inflater the build was configured for
// (TL_INFLATE), and a program can pick zlib's in any build.
TEST(EngineInflater, IsTheBuildsChoice) {
  EXPECT_STREQ(tl::unzip::MakeEngineInflater()->Name(), TL_BUILD_INFLATER);
  EXPECT_STREQ(KindName(tl::unzip::EngineInflaterKind()), TL_BUILD_INFLATER);
  ASSERT_TRUE(tl::unzip::SetEngineInflaterKind(InflaterKind::zlib));
  EXPECT_STREQ(tl::unzip::MakeEngineInflater()->Name(), "zlib");
  const InflaterKind built = std::string(TL_BUILD_INFLATER) == "isal" ? InflaterKind::isal : InflaterKind::zlib;
  ASSERT_TRUE(tl::unzip::SetEngineInflaterKind(built));
  EXPECT_EQ(tl::unzip::SetEngineInflaterKind(InflaterKind::isal), tl::unzip::HasInflater(InflaterKind::isal));
}

// The engine's CRC-32 (ISA-L's in an ISA-L build) agrees with zlib's on
// every length around its block sizes, at every alignment, fed whole or in
// pieces that go on from the previous result.
TEST(Crc32, AgreesWithZlibInWholesAndPieces) {
  std::mt19937 random(7);
  Bytes data(1 << 20);
  for (auto& b : data) b = static_cast<uint8_t>(random());
  for (size_t length : {0, 1, 3, 15, 16, 17, 63, 64, 65, 255, 256, 1000, 4096, 65537, 1 << 20}) {
    for (size_t offset : {0, 1, 7}) {
      if (offset + length > data.size()) continue;
      SCOPED_TRACE(std::to_string(length) + " at " + std::to_string(offset));
      const uint8_t* p = data.data() + offset;
      const uint32_t want = static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(length)));
      EXPECT_EQ(tl::unzip::Crc32(0, p, length), want);
      const size_t cut = length / 3;
      EXPECT_EQ(tl::unzip::Crc32(tl::unzip::Crc32(0, p, cut), p + cut, length - cut), want);
    }
  }
}

}  // namespace
