// Tests of the PPMd (variant I) decoder.
//
// Streams come from Debian's python3-ppmd, written during the test from data
// of several kinds and sizes, with every restoration method this decoder
// takes and model memory small enough that the model fills up and is
// restarted or cut back many times. Headers for the refusals are made by
// hand; damaged and cut streams are made from the real ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine_test_util.h"
#include "unzip/ppmd/ppmd.h"

namespace fs = std::filesystem;
using tl::ppmd::Decode;
using tl::ppmd::Header;
using tl::ppmd::Io;
using tl::ppmd::Status;
using tl::test::ReadFile;
using tl::test::TempDir;
using tl::test::WriteFile;

namespace {

const char* Name(Status s) {
  switch (s) {
    case Status::Done: return "Done";
    case Status::DataError: return "DataError";
    case Status::InputEnded: return "InputEnded";
    case Status::WriteShort: return "WriteShort";
    case Status::Cancelled: return "Cancelled";
    case Status::BadHeader: return "BadHeader";
    case Status::Unsupported: return "Unsupported";
    case Status::OverMemoryCap: return "OverMemoryCap";
    case Status::OutOfMemory: return "OutOfMemory";
  }
  return "?";
}

struct Outcome {
  Status status;
  std::string out;
  std::vector<size_t> writes;
  std::vector<uint64_t> progress;
  Header header;
  size_t largestRead = 0;
};

struct Options {
  size_t chunk = 1 << 20;                // most bytes handed over per read
  uint64_t size = UINT64_MAX;            // bytes asked for
  uint32_t capMB = tl::ppmd::kMaxMemoryMB;
  size_t writeLimit = SIZE_MAX;          // the output stores this many bytes, then fewer
  uint64_t cancelAfter = UINT64_MAX;     // progress sets the cancel flag past this many bytes
};

Outcome DecodeWith(const std::string& in, const Options& o = {}) {
  Outcome r;
  size_t pos = 0;
  bool cancel = false;
  Io io;
  io.read = [&](uint8_t* buf, size_t n) {
    r.largestRead = std::max(r.largestRead, n);
    const size_t k = std::min({n, o.chunk, in.size() - pos});
    std::memcpy(buf, in.data() + pos, k);
    pos += k;
    return k;
  };
  io.write = [&](const uint8_t* buf, size_t n) {
    r.writes.push_back(n);
    const size_t k = std::min(n, o.writeLimit - std::min(o.writeLimit, r.out.size()));
    r.out.append(reinterpret_cast<const char*>(buf), k);
    return k;
  };
  io.progress = [&](uint64_t w) {
    r.progress.push_back(w);
    if (w >= o.cancelAfter) cancel = true;
  };
  io.cancel = &cancel;
  r.status = Decode(io, o.size, o.capMB, &r.header);
  return r;
}

// Deterministic test data.
struct Rng {
  uint64_t s;
  uint32_t Next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(s >> 33);
  }
};

const std::vector<std::string>& Words() {
  static const std::vector<std::string> words = [] {
    Rng r{7};
    std::vector<std::string> w(3000);
    for (std::string& word : w)
      for (unsigned k = 0, len = 2 + r.Next() % 9; k < len; ++k) word += static_cast<char>('a' + r.Next() % 26);
    return w;
  }();
  return words;
}

std::string Text(size_t n, uint64_t seed) {
  Rng r{seed};
  const std::vector<std::string>& words = Words();
  std::string s;
  while (s.size() < n) {
    s += words[r.Next() % words.size()];
    s += r.Next() % 13 ? ' ' : '\n';
  }
  s.resize(n);
  return s;
}

std::string Random(size_t n, uint64_t seed) {
  Rng r{seed};
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(r.Next());
  return s;
}

// Records of mixed kinds: little-endian counters, text, runs and noise; all
// 256 byte values occur.
std::string Mixed(size_t n, uint64_t seed) {
  Rng r{seed};
  std::string s;
  for (uint32_t i = 0; s.size() < n; ++i) {
    s.append(reinterpret_cast<const char*>(&i), 4);
    s += Text(8 + r.Next() % 40, i);
    s.append(r.Next() % 30, static_cast<char>(r.Next()));
    s += Random(r.Next() % 12, i);
  }
  s.resize(n);
  return s;
}

struct Case {
  const char* name;
  std::string (*make)(size_t, uint64_t);
  size_t size;
  unsigned order, memoryMB, restore;
};

std::string Zeros(size_t n, uint64_t) { return std::string(n, '\0'); }

// Sizes around the decoder's 32 KB buffers; 1 MB models fed over a megabyte
// (many restarts and cut-offs); every order from the smallest to the largest.
const Case kCases[] = {
    {"empty", Text, 0, 6, 16, 0},
    {"one_byte", Text, 1, 2, 1, 0},
    {"text_32767", Text, 32767, 8, 1, 0},
    {"text_32768", Text, 32768, 8, 1, 1},
    {"text_32769", Text, 32769, 8, 1, 0},
    {"text_o2_cutoff", Text, 200000, 2, 1, 1},
    {"text_o16_16mb", Text, 200000, 16, 16, 0},
    {"text_o8_restart_1mb", Text, 400000, 8, 1, 0},
    {"text_o8_cutoff_1mb", Text, 400000, 8, 1, 1},
    {"text_o16_cutoff_1mb", Text, 400000, 16, 1, 1},
    {"mixed_o6_cutoff_1mb", Mixed, 300000, 6, 1, 1},
    {"mixed_o4_restart_2mb", Mixed, 300000, 4, 2, 0},
    {"random_o4", Random, 70000, 4, 2, 0},
    {"zeros_o16", Zeros, 100000, 16, 1, 1},
};

class PpmdStreams : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::string(TL_PPMD_PYTHON).empty()) return;
    dir_ = new TempDir;
    std::string manifest;
    for (const Case& c : kCases) {
      WriteFile(*dir_ / (std::string(c.name) + ".raw"), c.make(c.size, c.size + c.order));
      manifest += (*dir_ / (std::string(c.name) + ".raw")).string() + " " +
                  (*dir_ / (std::string(c.name) + ".ppmd")).string() + " " + std::to_string(c.order) + " " +
                  std::to_string(c.memoryMB) + " " + std::to_string(c.restore) + "\n";
    }
    WriteFile(*dir_ / "manifest", manifest);
    const std::string cmd = std::string(TL_PPMD_PYTHON) + " '" + TL_PPMD_STREAM_WRITER + "' '" +
                            (*dir_ / "manifest").string() + "'";
    made_ = std::system(cmd.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (std::string(TL_PPMD_PYTHON).empty()) GTEST_SKIP() << "no python3 with the ppmd module (python3-ppmd)";
    ASSERT_TRUE(made_) << "python3-ppmd could not write the streams";
  }
  static std::string Raw(const Case& c) { return ReadFile(*dir_ / (std::string(c.name) + ".raw")); }
  static std::string Stream(const Case& c) { return ReadFile(*dir_ / (std::string(c.name) + ".ppmd")); }
  static const Case& Named(const char* name) {
    for (const Case& c : kCases)
      if (std::strcmp(c.name, name) == 0) return c;
    std::abort();
  }

  static TempDir* dir_;
  static bool made_;
};
TempDir* PpmdStreams::dir_ = nullptr;
bool PpmdStreams::made_ = false;

TEST_F(PpmdStreams, EveryStreamDecodesToItsData) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string raw = Raw(c);
    ASSERT_EQ(raw.size(), c.size);
    // Up to the end mark, and to the exact size (the end mark then stays unread).
    for (uint64_t size : {UINT64_MAX, static_cast<uint64_t>(c.size)}) {
      Options o;
      o.size = size;
      const Outcome r = DecodeWith(Stream(c), o);
      EXPECT_EQ(r.status, Status::Done) << Name(r.status);
      EXPECT_EQ(r.out.size(), raw.size());
      EXPECT_TRUE(r.out == raw);
      EXPECT_EQ(r.header.order, c.order);
      EXPECT_EQ(r.header.memoryMB, c.memoryMB);
      EXPECT_EQ(r.header.restoreMethod, c.restore);
      EXPECT_LE(r.largestRead, tl::ppmd::kInputChunk);
    }
  }
}

TEST_F(PpmdStreams, InputInTinyChunksGivesTheSameBytes) {
  const Case& c = Named("text_o8_cutoff_1mb");
  Options o;
  o.chunk = 1;
  const Outcome r = DecodeWith(Stream(c), o);
  EXPECT_EQ(r.status, Status::Done) << Name(r.status);
  EXPECT_TRUE(r.out == Raw(c));
}

TEST_F(PpmdStreams, OutputComesIn32KBlocksWithRisingProgress) {
  const Case& c = Named("text_32769");
  const Outcome r = DecodeWith(Stream(c));
  ASSERT_EQ(r.status, Status::Done);
  EXPECT_EQ(r.writes, (std::vector<size_t>{32768, 1}));
  EXPECT_EQ(r.progress, (std::vector<uint64_t>{32768, 32769}));
  // An empty stream writes nothing.
  const Outcome e = DecodeWith(Stream(Named("empty")));
  EXPECT_EQ(e.status, Status::Done);
  EXPECT_TRUE(e.writes.empty());
}

TEST_F(PpmdStreams, StopsAtTheAskedSize) {
  const Case& c = Named("text_o16_16mb");
  Options o;
  o.size = 1000;
  const Outcome r = DecodeWith(Stream(c), o);
  EXPECT_EQ(r.status, Status::Done);
  EXPECT_EQ(r.out, Raw(c).substr(0, 1000));
}

TEST_F(PpmdStreams, CutStreamsEndWithAnErrorAndOnlyTrueBytes) {
  for (const char* name : {"text_o8_cutoff_1mb", "mixed_o6_cutoff_1mb", "random_o4", "one_byte"}) {
    const Case& c = Named(name);
    const std::string stream = Stream(c), raw = Raw(c);
    for (size_t keep : {size_t{0}, size_t{1}, size_t{2}, size_t{5}, stream.size() / 3, stream.size() - 1}) {
      SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(keep));
      const Outcome r = DecodeWith(stream.substr(0, keep));
      EXPECT_NE(r.status, Status::Done) << Name(r.status);
      EXPECT_EQ(r.status, keep < 2 ? Status::BadHeader : Status::InputEnded) << Name(r.status);
      EXPECT_LE(r.out.size(), raw.size());
      EXPECT_EQ(r.out, raw.substr(0, r.out.size()));
    }
  }
}

TEST_F(PpmdStreams, DamagedStreamsNeverPassAsTheirData) {
  for (const char* name : {"text_o8_cutoff_1mb", "mixed_o4_restart_2mb", "zeros_o16"}) {
    const Case& c = Named(name);
    const std::string stream = Stream(c), raw = Raw(c);
    // Not in the last bytes: the range coder's final bytes are not all read
    // when decoding stops at the entry's size.
    for (size_t at : {size_t{2}, size_t{3}, size_t{10}, stream.size() / 2, stream.size() * 9 / 10}) {
      for (uint8_t mask : {0x01, 0xFF}) {
        SCOPED_TRACE(std::string(name) + " at " + std::to_string(at) + " mask " + std::to_string(mask));
        std::string bad = stream;
        bad[at] = static_cast<char>(bad[at] ^ mask);
        Options o;
        o.size = raw.size();
        const Outcome r = DecodeWith(bad, o);
        // Either the decoder notices, or the bytes differ (the CRC's job).
        EXPECT_TRUE(r.status != Status::Done || r.out != raw) << Name(r.status);
        EXPECT_LE(r.out.size(), raw.size());
      }
    }
  }
}

TEST_F(PpmdStreams, ShortWriteStopsDecoding) {
  const Case& c = Named("text_o8_restart_1mb");
  Options o;
  o.writeLimit = 40000;
  const Outcome r = DecodeWith(Stream(c), o);
  EXPECT_EQ(r.status, Status::WriteShort);
  EXPECT_EQ(r.writes.size(), 2u);  // the second block came back short; nothing after it
  EXPECT_EQ(r.out, Raw(c).substr(0, 40000));
}

TEST_F(PpmdStreams, CancelFromProgressStopsBeforeTheNextSymbol) {
  const Case& c = Named("text_o8_restart_1mb");
  Options o;
  o.cancelAfter = 65536;
  const Outcome r = DecodeWith(Stream(c), o);
  EXPECT_EQ(r.status, Status::Cancelled);
  EXPECT_EQ(r.out.size(), 65536u);
  EXPECT_EQ(r.out, Raw(c).substr(0, 65536));
}

// Headers: every refusal, and the memory cap (asked by the caller) checked
// before anything is allocated.
TEST(PpmdHeader, RefusalsAreReportedWithTheHeader) {
  struct H {
    std::string bytes;
    Status status;
    unsigned order, memoryMB, restore;
    uint32_t capMB;
  } cases[] = {
      {"", Status::BadHeader, 0, 0, 0, 256},
      {std::string("\x05", 1), Status::BadHeader, 0, 0, 0, 256},
      {std::string("\x00\x00", 2), Status::BadHeader, 1, 1, 0, 256},                // order 1
      {std::string("\x0F\x20", 2), Status::Unsupported, 16, 1, 2, 256},             // freeze
      {std::string("\x0F\xF0", 2), Status::Unsupported, 16, 1, 15, 256},            // no such method
      {std::string("\xFF\x0F", 2), Status::OverMemoryCap, 16, 256, 0, 255},          // 256 MB, cap 255
      {std::string("\x35\x01", 2), Status::OverMemoryCap, 6, 20, 0, 16},             // 20 MB, cap 16
      {std::string("\x35\x01", 2), Status::InputEnded, 6, 20, 0, 20},               // taken; no symbols follow
      {std::string("\x05\x00\xFF\xFF\xFF\xFF", 6), Status::DataError, 6, 1, 0, 256},  // no encoder starts so
  };
  for (const H& h : cases) {
    SCOPED_TRACE(::testing::PrintToString(h.bytes));
    Options o;
    o.capMB = h.capMB;
    const Outcome r = DecodeWith(h.bytes, o);
    EXPECT_EQ(r.status, h.status) << Name(r.status);
    EXPECT_EQ(r.header.order, h.order);
    EXPECT_EQ(r.header.memoryMB, h.memoryMB);
    EXPECT_EQ(r.header.restoreMethod, h.restore);
    EXPECT_TRUE(r.out.empty());
  }
}

TEST(PpmdHeader, FieldsAreReadLittleEndian) {
  const Header h = tl::ppmd::ParseHeader(0x1FF7);
  EXPECT_EQ(h.order, 8u);
  EXPECT_EQ(h.memoryMB, 256u);
  EXPECT_EQ(h.restoreMethod, 1u);
}

// Inputs the fuzz target found troublesome stay decodable without fault.
TEST(PpmdRegressions, FuzzFindingsDecodeWithoutFault) {
  const fs::path dir(TL_PPMD_REGRESSIONS);
  if (!fs::exists(dir)) GTEST_SKIP() << "no regression inputs";
  for (const auto& e : fs::directory_iterator(dir)) {
    SCOPED_TRACE(e.path().filename().string());
    Options o;
    o.size = 1 << 20;
    o.capMB = 16;
    const Outcome r = DecodeWith(ReadFile(e.path()), o);
    EXPECT_LE(r.out.size(), size_t{1} << 20);
  }
}

}  // namespace
