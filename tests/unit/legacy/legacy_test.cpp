// The legacy decoders (Shrink, Reduce, Implode) on streams written here bit
// by bit, and BZip2 and the legacy methods through the extractor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "engine_test_util.h"
#include "platform/platform.h"
#include "unzip/bzip2.h"
#include "unzip/legacy/implode.h"
#include "unzip/legacy/reduce.h"
#include "unzip/legacy/shrink.h"

using namespace tl::unzip;
using namespace tl::test;
using tl::legacy::Status;

namespace {

// ------------------------------------------------------------ stream helpers

// Bits least significant first, as all three formats store them.
struct BitWriter {
  std::string out;
  uint32_t acc = 0;
  int n = 0;
  BitWriter& Put(uint32_t v, int bits) {
    for (int i = 0; i < bits; ++i) {
      acc |= ((v >> i) & 1u) << n;
      if (++n == 8) {
        out += static_cast<char>(acc);
        acc = 0;
        n = 0;
      }
    }
    return *this;
  }
  // A Shannon-Fano code: `len` bits, most significant first, each inverted.
  BitWriter& Code(uint32_t code, int len) {
    for (int i = len - 1; i >= 0; --i) Put(((code >> i) & 1u) ^ 1u, 1);
    return *this;
  }
  std::string Bytes() const { return n ? out + static_cast<char>(acc) : out; }
};

struct Decoded {
  Status status;
  std::string out;
};

// Runs a decoder over `in`, handing it at most `chunk` bytes per read.
template <typename F>
Decoded Run(const std::string& in, F decode, size_t chunk = 32768) {
  Decoded d;
  size_t pos = 0;
  tl::legacy::Io io;
  io.read = [&](uint8_t* buf, size_t n) {
    const size_t k = std::min({n, chunk, in.size() - pos});
    std::memcpy(buf, in.data() + pos, k);
    pos += k;
    return k;
  };
  io.write = [&](const uint8_t* buf, size_t n) {
    d.out.append(reinterpret_cast<const char*>(buf), n);
    return n;
  };
  d.status = decode(io);
  return d;
}

Decoded Shrink(const std::string& in) {
  return Run(in, [](const tl::legacy::Io& io) { return tl::legacy::shrink::Decode(io); });
}
Decoded Reduce(const std::string& in, int factor, uint64_t size) {
  return Run(in, [&](const tl::legacy::Io& io) { return tl::legacy::reduce::Decode(io, factor, size); });
}
Decoded Implode(const std::string& in, bool big, bool lit, uint64_t size) {
  return Run(in, [&](const tl::legacy::Io& io) { return tl::legacy::implode::Decode(io, big, lit, size); });
}

// Shrink codes: -1 stands for "256, 1" (one bit wider), -2 for "256, 2" (partial clear).
std::string ShrinkStream(const std::vector<int>& codes) {
  BitWriter w;
  int size = 9;
  for (int c : codes) {
    if (c == -1) {
      w.Put(256, size).Put(1, size);
      ++size;
    } else if (c == -2) {
      w.Put(256, size).Put(2, size);
    } else {
      w.Put(static_cast<uint32_t>(c), size);
    }
  }
  return w.Bytes();
}

// ------------------------------------------------------------ Shrink

TEST(Shrink, DecodesCodesAndReusesClearedCodesFromTheLowest) {
  // a b c define 257 "ab" and 258 "bc"; the clear frees both (leaves), so
  // "cd" becomes 257, then come 258 "dc" and 259 "cdd"; 260 is read before
  // it is defined: the previous string plus its own first byte, "dcd".
  auto d = Shrink(ShrinkStream({'a', 'b', 'c', -2, 'd', 257, 258, 260}));
  EXPECT_EQ(d.status, Status::Done);
  EXPECT_EQ(d.out, "abcd" "cd" "dc" "dcd");
  // Only leaves go: 257 "ab" keeps its child 259 "aba"; 258 "ba" and 259 are
  // freed, so 259 is not the next code to be defined (258 is).
  d = Shrink(ShrinkStream({'a', 'b', 257, 257, -2, 259}));
  EXPECT_EQ(d.status, Status::BadBlock);
  EXPECT_EQ(d.out, "ababab");
  d = Shrink(ShrinkStream({'a', 'b', 257, 257, -2, 257, 258}));
  EXPECT_EQ(d.status, Status::Done);
  EXPECT_EQ(d.out, "ababab" "ab" "aba");
}

TEST(Shrink, WiderCodesAfterTheIncrementControl) {
  auto d = Shrink(ShrinkStream({'x', -1, 'y', 257, 258, -1, 'z', 259}));
  EXPECT_EQ(d.status, Status::Done);
  EXPECT_EQ(d.out, "xy" "xy" "yx" "z" "xyy");
}

TEST(Shrink, ErrorPaths) {
  struct Case {
    const char* what;
    std::string stream;
    Status status;
    std::string out;
  } cases[] = {
      {"no first code", "", Status::BadBlock, ""},
      {"eight bits only", "a", Status::BadBlock, ""},
      {"first code not a byte", ShrinkStream({300}), Status::BadBlock, ""},
      {"control code 3", BitWriter().Put('a', 9).Put(256, 9).Put(3, 9).Bytes(), Status::BadBlock, "a"},
      {"fourteen-bit codes", ShrinkStream({'a', -1, -1, -1, -1, -1}), Status::BadBlock, "a"},
      {"undefined code that is not the next one", ShrinkStream({'a', 'b', 300}), Status::BadBlock, "ab"},
      {"undefined code when the previous one was freed", ShrinkStream({'a', 257, -2, 258}), Status::BadBlock, "aaa"},
      // The clear frees 257 ("aa"), the code just read; "b" then defines 257
      // as an extension of itself, and the chain never reaches a byte.
      {"self-referencing chain", ShrinkStream({'a', 257, -2, 'b', 257}), Status::StackOverflow, "aaab"},
      {"stream ends inside a control pair", BitWriter().Put('a', 9).Put(256, 9).Bytes(), Status::Done, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = Shrink(c.stream);
    EXPECT_EQ(d.status, c.status);
    EXPECT_EQ(d.out, c.out);
  }
}

// ------------------------------------------------------------ Reduce

// Follower sets: `sets[b]` for byte b (all others empty), written 255 down to 0.
BitWriter ReduceHeader(const std::map<int, std::string>& sets = {}) {
  BitWriter w;
  for (int b = 255; b >= 0; --b) {
    auto it = sets.find(b);
    const std::string s = it == sets.end() ? "" : it->second;
    w.Put(static_cast<uint32_t>(s.size()), 6);
    for (unsigned char ch : s) w.Put(ch, 8);
  }
  return w;
}

TEST(Reduce, FactorFourMatchReachesAFullWindowBack) {
  std::string data;
  for (int i = 0; i < 4096; ++i) data += static_cast<char>((i * 7) % 251);
  BitWriter w = ReduceHeader();
  for (unsigned char ch : data) {
    w.Put(ch, 8);
    if (ch == 144) w.Put(0, 8);  // a literal 144 is escaped as 144, 0
  }
  // 144, V = 0xF2 (distance high 15, length 2 -> 5 bytes), 255: distance 4096.
  w.Put(144, 8).Put(0xF2, 8).Put(255, 8);
  const std::string expected = data + data.substr(0, 5);
  auto d = Reduce(w.Bytes(), 4, expected.size());
  EXPECT_EQ(d.status, Status::Done);
  EXPECT_EQ(d.out, expected);
}

TEST(Reduce, FollowersEscapesAndLongLengths) {
  // After 'a' the set {'b','c','d'} (2-bit index); bytes after 0 and 'b'... are raw.
  BitWriter w = ReduceHeader({{'a', "bcd"}});
  w.Put('a', 8);                        // set of 0 is empty: 8 raw bits
  w.Put(0, 1).Put(2, 2);                // follower 2 of 'a': 'd'
  w.Put(144, 8).Put(0, 8);              // escaped 144
  // Factor 1: L = 0x7F. V = 0x7F -> length 127 + next byte (3) = 130, +3 copies;
  // distance = (V >> 7) * 256 + 1 + 1 = 2: repeats "d\x90".
  w.Put(144, 8).Put(0x7F, 8).Put(3, 8).Put(1, 8);
  std::string expected = "ad\x90";
  for (int i = 0; i < 133; ++i) expected += expected[expected.size() - 2];
  auto d = Reduce(w.Bytes(), 1, expected.size());
  EXPECT_EQ(d.status, Status::Done);
  EXPECT_EQ(d.out, expected);
  // The same stream stops at a smaller size, also inside a match.
  d = Reduce(w.Bytes(), 1, 10);
  EXPECT_EQ(d.out, expected.substr(0, 10));
}

TEST(Reduce, BadSetsAndShortInput) {
  BitWriter tooMany;
  tooMany.Put(33, 6);
  for (int i = 0; i < 33; ++i) tooMany.Put('x', 8);
  const std::string full = ReduceHeader().Put('q', 8).Put('r', 8).Bytes();
  struct Case {
    const char* what;
    std::string stream;
    Status status;
    std::string out;
  } cases[] = {
      {"33 followers", tooMany.Bytes() + std::string(400, '\0'), Status::BadTables, ""},
      {"63 followers", BitWriter().Put(63, 6).Bytes() + std::string(400, '\0'), Status::BadTables, ""},
      {"no input", "", Status::BadTables, ""},
      {"input ends inside the sets", std::string(100, '\0'), Status::BadTables, ""},
      {"input ends before the size", full, Status::InputEnded, "qr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = Reduce(c.stream, 2, 1000);
    EXPECT_EQ(d.status, c.status);
    EXPECT_EQ(d.out, c.out);
  }
}

// ------------------------------------------------------------ Implode

// A tree of n codes, all `len` bits long (n = 2^len makes it complete).
std::string FlatTree(int n, int len) {
  std::string t;
  t += static_cast<char>((n + 15) / 16 - 1);
  for (int left = n; left > 0; left -= 16) t += static_cast<char>(((std::min(left, 16) - 1) << 4) | (len - 1));
  return t;
}

// Whole-byte tree descriptions go first; symbols follow, bits LSB first.
std::string ImplodeStream(const std::string& trees, const BitWriter& body) { return trees + body.Bytes(); }

TEST(Implode, FourKilobytesTwoTreesWithMatchesBeforeTheStart) {
  const std::string trees = FlatTree(64, 6) + FlatTree(64, 6);
  BitWriter w;
  // Match before any output: distance (0 << 6) + 4 + 1 = 5, length code 1 + 2.
  w.Put(0, 1).Put(4, 6).Code(0, 6).Code(1, 6);
  w.Put(1, 1).Put('a', 8).Put(1, 1).Put('b', 8);
  // Distance 2, length code 2 + 2 = 4.
  w.Put(0, 1).Put(1, 6).Code(0, 6).Code(2, 6);
  // Length code 63 with 8 extra bits: 63 + 10 + 2 = 75; distance (1 << 6) + 0 + 1 = 65.
  w.Put(0, 1).Put(0, 6).Code(1, 6).Code(63, 6).Put(10, 8);
  std::string expected = std::string(3, '\0') + "ab" + "abab";
  for (int i = 0; i < 75; ++i) expected += expected.size() >= 65 ? expected[expected.size() - 65] : '\0';
  auto d = Implode(ImplodeStream(trees, w), false, false, expected.size());
  EXPECT_EQ(d.status, Status::Done);
  EXPECT_EQ(d.out, expected);
}

TEST(Implode, EightKilobytesThreeTrees) {
  const std::string trees = FlatTree(256, 8) + FlatTree(64, 6) + FlatTree(64, 6);
  BitWriter w;
  for (char c : std::string("xyz")) w.Put(1, 1).Code(static_cast<unsigned char>(c), 8);
  // Distance (0 << 7) + 2 + 1 = 3, length code 0 + 3.
  w.Put(0, 1).Put(2, 7).Code(0, 6).Code(0, 6);
  auto d = Implode(ImplodeStream(trees, w), true, true, 6);
  EXPECT_EQ(d.status, Status::Done);
  EXPECT_EQ(d.out, "xyzxyz");
}

TEST(Implode, BadTreesAndData) {
  const std::string good = FlatTree(64, 6);
  // 63 codes of 6 bits and one of 7: incomplete; the 7-bit code 1111111 is a gap.
  std::string inc;
  inc += '\x04';
  inc += static_cast<char>((15 << 4) | 5);
  inc += static_cast<char>((15 << 4) | 5);
  inc += static_cast<char>((15 << 4) | 5);
  inc += static_cast<char>((14 << 4) | 5);
  inc += static_cast<char>((0 << 4) | 6);
  BitWriter gap;
  gap.Put(0, 1).Put(0, 6).Code(0x7F, 7).Put(0, 16);
  struct Case {
    const char* what;
    std::string stream;
    Status status;
  } cases[] = {
      {"no input", "", Status::BadTables},
      {"runs add up to 63", std::string("\x03\xF5\xF5\xF5\xE5") + good, Status::BadTables},
      {"runs add up to 65", std::string("\x04") + std::string(4, static_cast<char>(0xF5)) + std::string(1, '\0'),
       Status::BadTables},
      {"over-subscribed: 64 codes of 5 bits", FlatTree(64, 5) + good, Status::BadTables},
      {"tree cut short", good.substr(0, 3), Status::BadTables},
      {"second tree missing", good, Status::BadTables},
      {"a distance code in the gap of an incomplete tree", good + inc + gap.Bytes(), Status::DataError},
      {"input ends inside a match", good + good + BitWriter().Put(0, 1).Put(0, 6).Bytes(), Status::InputEnded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Implode(c.stream, false, false, 100).status, c.status);
  }
}

// A cancel from the progress handler (after the first 32 KB written) stops
// each decoder at its next byte or symbol.
TEST(LegacyDecoders, CancelFromProgressStopsAfterTheFirstWrite) {
  std::string data(70000, 'k');
  BitWriter reduce = ReduceHeader();
  BitWriter implode;
  for (char c : data) {
    reduce.Put(static_cast<unsigned char>(c), 8);
    implode.Put(1, 1).Put(static_cast<unsigned char>(c), 8);
  }
  const std::string flat = FlatTree(64, 6);
  const std::string shrink = ShrinkStream(std::vector<int>(70000, 'k'));
  struct Case {
    const char* what;
    std::function<Status(const tl::legacy::Io&)> decode;
    std::string stream;
  } cases[] = {
      {"shrink", [](const tl::legacy::Io& io) { return tl::legacy::shrink::Decode(io); }, shrink},
      {"reduce", [](const tl::legacy::Io& io) { return tl::legacy::reduce::Decode(io, 3, 70000); }, reduce.Bytes()},
      {"implode", [](const tl::legacy::Io& io) { return tl::legacy::implode::Decode(io, false, false, 70000); },
       flat + flat + implode.Bytes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool cancel = false;
    std::string out;
    size_t pos = 0;
    tl::legacy::Io io;
    io.read = [&](uint8_t* buf, size_t n) {
      const size_t k = std::min(n, c.stream.size() - pos);
      std::memcpy(buf, c.stream.data() + pos, k);
      pos += k;
      return k;
    };
    io.write = [&](const uint8_t* buf, size_t n) {
      out.append(reinterpret_cast<const char*>(buf), n);
      return n;
    };
    io.progress = [&](uint64_t) { cancel = true; };
    io.cancel = &cancel;
    EXPECT_EQ(c.decode(io), Status::Cancelled);
    EXPECT_EQ(out, data.substr(0, 32768));
  }
}

// ------------------------------------------------------------ through the extractor

struct Extracted {
  Recorder r;
  std::vector<std::string> modal;
  std::map<std::string, std::string> files;
};

Extracted ExtractArchive(const fs::path& zip, const std::string& password = "") {
  Extracted e;
  TempDir out;
  tl::platform::SetHostHooks({nullptr, [&](const std::string& s) { e.modal.push_back(s); }});
  TUnZip z;
  e.r.Attach(z);
  if (!password.empty()) z.SetPassword(password);
  z.SetArchiveFile(Utf8(zip));
  z.SetFileSpec({"*.*"});
  z.SetExtractDir(Utf8(out.path()));
  z.Extract();
  tl::platform::SetHostHooks({});
  for (const std::string& f : ListTree(out.path()))
    if (f.back() != '/') e.files[f] = ReadFile(out.path() / fs::u8path(f));
  return e;
}

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

std::string Sample(size_t n) {
  std::string s;
  unsigned x = 7;
  while (s.size() < n) {
    x = x * 1103515245u + 12345u;
    s += (x >> 20) % 9 == 0 ? std::string("the same words again and again ") : std::string(1, 'a' + (x >> 16) % 26);
  }
  s.resize(n);
  return s;
}

TEST(BZip2, ArchivesFromZipAnd7zExtract) {
  struct Tool {
    const char* tool;
    const char* cmd;  // %s: archive, then the input files
    const char* password;
  } tools[] = {
      {"zip", "zip -q -Z bzip2 %s big.txt empty.txt small.txt", ""},
      {"zip", "zip -q -Z bzip2 -P secret %s big.txt empty.txt small.txt", "secret"},
      {"7z", "7z a -tzip -mm=BZip2 %s big.txt empty.txt small.txt >/dev/null", ""},
  };
  int ran = 0;
  for (const Tool& t : tools) {
    if (!Have(t.tool)) continue;
    SCOPED_TRACE(t.cmd);
    TempDir dir;
    const std::map<std::string, std::string> content = {
        {"big.txt", Sample(1 << 20)}, {"empty.txt", ""}, {"small.txt", "bz"}};
    for (auto& [name, data] : content) WriteFile(dir / name, data);
    char cmd[256];
    std::snprintf(cmd, sizeof cmd, t.cmd, "t.zip");
    ASSERT_EQ(std::system(("cd '" + dir.path().string() + "' && " + cmd).c_str()), 0);
    Extracted e = ExtractArchive(dir / "t.zip", t.password);
    EXPECT_EQ(e.r.Passed(), 3);
    EXPECT_TRUE(e.r.errors.empty());
    EXPECT_TRUE(e.modal.empty());
    EXPECT_EQ(e.files, content);
    ++ran;
  }
  if (ran == 0) GTEST_SKIP() << "neither zip nor 7z installed";
}

TEST(BZip2, DamagedDataFailsTheCheckWithoutAMessageBox) {
  if (!Have("zip")) GTEST_SKIP() << "zip not installed";
  TempDir dir;
  WriteFile(dir / "a.txt", Sample(200000));
  ASSERT_EQ(std::system(("cd '" + dir.path().string() + "' && zip -q -Z bzip2 t.zip a.txt").c_str()), 0);
  std::string zip = ReadFile(dir / "t.zip");
  const size_t data = 30 + 5;  // local header + "a.txt"
  for (size_t i = data + 2000; i < data + 2010; ++i) zip[i] = static_cast<char>(zip[i] ^ 0x5A);
  WriteFile(dir / "bad.zip", zip);
  Extracted e = ExtractArchive(dir / "bad.zip");
  EXPECT_EQ(e.r.Passed(), 0);
  EXPECT_EQ(e.r.Count(25151), 1);
  EXPECT_EQ(e.r.errors.size(), 1u);
  EXPECT_TRUE(e.modal.empty());
}

// The stream itself, over a damaged stream the BZip2 fuzzer found: the damage
// is flagged whatever the read size, input is never read past the entry, and
// the stream takes no writes and no backward seeks.
TEST(BZip2, StreamFlagsDamageAndStaysInsideTheEntry) {
  const std::string raw = ReadFile(fs::path(TL_LEGACY_REGRESSIONS) / "fuzz_bzip2" / "damaged-block-partial-output.bin").substr(1);
  ASSERT_GT(raw.size(), 4000u);
  for (int64_t chunk : {int64_t{16384}, int64_t{2}}) {
    SCOPED_TRACE(chunk);
    TUnZip owner;
    TMemoryStream32 source;
    source.Write(raw.data(), static_cast<int64_t>(raw.size()));
    source.Write("trailing bytes of the next record", 33);
    source.Seek(0, soBeginning);
    int progress = 0;
    TBzDecompressStream bz(owner, source, static_cast<int64_t>(raw.size()), 0, false, [&](uint8_t, uint8_t) { ++progress; });
    std::vector<uint8_t> buf(static_cast<size_t>(chunk));
    int64_t total = 0;
    for (int64_t n; (n = bz.Read(buf.data(), chunk)) > 0;) total += n;
    EXPECT_TRUE(bz.CrcError);
    EXPECT_TRUE(bz.FreeLib);
    EXPECT_GT(total, 190000);
    EXPECT_LE(bz.Max_in, static_cast<int64_t>(raw.size()));
    EXPECT_LE(source.Position(), static_cast<int64_t>(raw.size()));
    EXPECT_GT(progress, 1);
    EXPECT_EQ(bz.Read(buf.data(), chunk), 0);
    EXPECT_THROW(bz.Write("x", 1), std::runtime_error);
    EXPECT_THROW(bz.Seek(0, soBeginning), std::runtime_error);
  }
}

// Hand-built entries: the statuses become the extractor's reports.
TEST(LegacyMethods, ReportsThroughTheExtractor) {
  const std::string reduced = ReduceHeader().Put('h', 8).Put('i', 8).Bytes();
  BitWriter tooMany;
  tooMany.Put(40, 6);
  struct Case {
    const char* what;
    ZEntry entry;
    std::vector<int> codes;  // OnError codes in order
    std::string written;
    bool modal;
    bool file = true;  // an output file is made
  } cases[] = {
      {"reduced, encrypted", {"r.txt", "hi", 5, "pw"}, {}, "hi", false},
      {"shrunk", {"s.txt", "abcdcddcdcd", 1}, {}, "abcdcddcdcd", false},
      {"reduced, 40 followers", {"r.txt", "hi", 3}, {25116, 25151}, "", true},
      {"shrunk, bad control code", {"s.txt", "ab", 1}, {25116, 25151}, "a", true},
      {"shrunk, stack overflow", {"s.txt", "aaabb", 1}, {25305, 25151}, "aaab", true},
      {"imploded, bad trees", {"i.txt", "x", 6}, {25151}, "", false},
      {"method 7", {"m.txt", "x", 7}, {25326}, "", false, false},
  };
  cases[0].entry.rawCompressed = reduced;
  cases[1].entry.rawCompressed = ShrinkStream({'a', 'b', 'c', -2, 'd', 257, 258, 260});
  cases[2].entry.rawCompressed = tooMany.Bytes() + std::string(300, '\0');
  cases[3].entry.rawCompressed = BitWriter().Put('a', 9).Put(256, 9).Put(7, 9).Bytes();
  cases[4].entry.rawCompressed = ShrinkStream({'a', 257, -2, 'b', 257});
  cases[5].entry.rawCompressed = std::string("\x01\x02\x03", 3);
  cases[6].entry.rawCompressed = "x";
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "t.zip", BuildZip({c.entry}));
    Extracted e = ExtractArchive(dir / "t.zip", c.entry.password);
    std::vector<int> codes;
    for (auto& err : e.r.errors) codes.push_back(err.code);
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(e.r.Passed(), c.codes.empty() ? 1 : 0);
    EXPECT_EQ(e.modal.size(), c.modal ? 1u : 0u);
    ASSERT_EQ(e.files.size(), c.file ? 1u : 0u);
    if (c.file) EXPECT_EQ(e.files.begin()->second, c.written);
  }
}

}  // namespace
