// LZMA (14), XZ (95), Zstandard (93) and PPMd (98) entries: 7-Zip writes LZMA
// (with and without the end marker, also inside WinZip AES), XZ and PPMd (orders
// 2, 8 and 16, 1 MB models that fill up and restart, also inside WinZip AES); the zstd tool
// compresses the Zstandard entries, which the test's own writer puts in a
// ZIP (no archiver here writes them). Every route (files, verify, memory,
// local headers only, a split set), sizes around the buffers, damaged,
// cut and refused streams, a wrong password and cancellation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "engine_test_util.h"
#include "unzip/methods.h"

using namespace tl::unzip;
using namespace tl::test;

namespace {

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

int InDir(const fs::path& dir, const std::string& cmd) {
  return std::system(("cd '" + dir.string() + "' && " + cmd + " >/dev/null 2>&1").c_str());
}

uint16_t Le16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}
uint32_t Le32(const std::string& s, size_t at) { return Le16(s, at) | static_cast<uint32_t>(Le16(s, at + 2)) << 16; }

// Text with repeats far apart, so long matches cross every buffer boundary.
std::string Text(size_t n, uint32_t seed) {
  static const char* const w[] = {"lzma ", "stream ", "window ", "entry ", "zip ", "block ", "\n", "match "};
  std::string block;
  while (block.size() < 90000) {
    seed = seed * 1103515245u + 12345u;
    block += w[(seed >> 16) % 8];
    block += std::to_string((seed >> 8) % 10000);
  }
  std::string s;
  while (s.size() < n) s += block;
  s.resize(n);
  return s;
}

std::string Noise(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (char& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 23);
  }
  return s;
}

// Sizes around the 32 KB blocks and the 64 KB windows, nothing, a few MB.
const std::map<std::string, std::string>& Files() {
  static const std::map<std::string, std::string> files = {
      {"empty.txt", ""},
      {"one.txt", "1"},
      {"t65535.txt", Text(65535, 1)},
      {"t65536.txt", Text(65536, 2)},
      {"t65537.txt", Text(65537, 3)},
      {"big.txt", Text(3 << 20, 4)},
      {"sub/noise.bin", Noise(200000, 5)},
  };
  return files;
}

constexpr const char* kPassword = "Lzma-Pass 9";

struct Writer {
  const char* name;
  uint16_t method;    // of every entry with data
  const char* tool;   // needed on the PATH
  const char* options;  // 7z's; empty: zstd and the test's own container
  bool aes;
  bool endMarker;     // general-purpose bit 1
};

const Writer kWriters[] = {
    {"lzma_end_marker", 14, "7z", "-mm=LZMA", false, true},
    {"lzma_no_end_marker", 14, "7z", "-mm=LZMA:eos=off", false, false},
    {"xz", 95, "7z", "-mm=XZ", false, false},
    {"zstd", 93, "zstd", "", false, false},
    {"aes_lzma", 14, "7z", "-mm=LZMA -mem=AES256", true, true},
    {"aes_xz", 95, "7z", "-mm=XZ -mem=AES256", true, false},
    {"ppmd_o2_1mb", 98, "7z", "-mm=PPMd:o=2:mem=1m", false, false},
    {"ppmd_o8_16mb", 98, "7z", "-mm=PPMd:o=8:mem=16m", false, false},
    {"ppmd_o16_1mb", 98, "7z", "-mm=PPMd:o=16:mem=1m", false, false},
    {"aes_ppmd", 98, "7z", "-mm=PPMd -mem=AES256", true, false},
};

// Writes the files under dir/src and the archive dir/a.zip.
bool MakeArchive(const Writer& w, const fs::path& dir) {
  std::vector<ZEntry> entries;
  for (const auto& [name, data] : Files()) {
    WriteFile(dir / "src" / name, data);
    if (std::string(w.tool) != "zstd") continue;
    if (InDir(dir / "src", "zstd -q -f " + name + " -o ../z.zst") != 0) return false;
    ZEntry e{name, data};
    e.method = 93;
    e.rawCompressed = ReadFile(dir / "z.zst");
    entries.push_back(e);
  }
  if (!entries.empty()) {
    WriteFile(dir / "a.zip", BuildZip(entries));
    return true;
  }
  std::string cmd = std::string("7z a -tzip ") + w.options + (w.aes ? std::string(" -p'") + kPassword + "'" : "") +
                    " ../a.zip .";
  return InDir(dir / "src", cmd) == 0;
}

// The archive's entries from its directory: name -> (method, flags).
std::map<std::string, std::pair<uint16_t, uint16_t>> Directory(const std::string& zip) {
  std::map<std::string, std::pair<uint16_t, uint16_t>> out;
  const size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) return out;
  size_t c = Le32(zip, end + 16);
  for (uint16_t i = 0, n = Le16(zip, end + 10); i < n && c + 46 <= zip.size(); ++i) {
    const uint16_t nameLen = Le16(zip, c + 28);
    out[zip.substr(c + 46, nameLen)] = {Le16(zip, c + 10), Le16(zip, c + 8)};
    c += 46 + nameLen + Le16(zip, c + 30) + Le16(zip, c + 32);
  }
  return out;
}

void Open(TUnZip& z, Recorder& r, const fs::path& zip, bool aes) {
  r.Attach(z);
  if (aes) z.SetPassword(kPassword);
  z.SetArchiveFile(Utf8(zip));
  z.SetFileSpec({"*.*"});
}

class ExtraMethods : public ::testing::TestWithParam<Writer> {
 protected:
  void SetUp() override {
    const Writer& w = GetParam();
    if (!CompressionMethodDecoded(w.method)) GTEST_SKIP() << "built without the extra methods";
    if (!Have(w.tool)) GTEST_SKIP() << w.tool << " not installed";
    const bool made = MakeArchive(w, t_.path());
    // XZ inside ZIP came late to 7-Zip; an older 7z refuses -mm=XZ.
    if (!made && w.method == 95) GTEST_SKIP() << "this 7z does not write XZ into a ZIP";
    ASSERT_TRUE(made);
  }
  // Every file extracted under out, byte for byte.
  void ExpectFiles(const fs::path& out) {
    for (const auto& [name, data] : Files()) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(fs::exists(out / fs::u8path(name)));
      EXPECT_TRUE(ReadFile(out / fs::u8path(name)) == data);
    }
  }
  TempDir t_;
};

TEST_P(ExtraMethods, WriterUsedTheMethod) {
  const Writer& w = GetParam();
  int withData = 0;
  for (const auto& [name, entry] : Directory(ReadFile(t_ / "a.zip"))) {
    // 7-Zip stores what does not shrink (the noise, the tiny files).
    if (name.back() == '/' || name.find(".txt") == std::string::npos || Files().at(name).size() < 1000) continue;
    SCOPED_TRACE(name);
    ++withData;
    const uint16_t method = w.aes ? 99 : w.method;
    EXPECT_EQ(entry.first, method);
    EXPECT_EQ((entry.second & 2) != 0, w.endMarker);
  }
  EXPECT_EQ(withData, 4);
}

TEST_P(ExtraMethods, ExtractsToFilesVerifiesAndFillsMemory) {
  const Writer& w = GetParam();
  {
    TUnZip z;
    Recorder r;
    Open(z, r, t_ / "a.zip", w.aes);
    z.SetExtractDir(Utf8(t_ / "out"));
    EXPECT_EQ(z.Extract(), static_cast<int>(Files().size()));
    EXPECT_TRUE(r.errors.empty()) << r.errors.front().code << " " << r.errors.front().file << " " << r.errors.front().ext;
    ExpectFiles(t_ / "out");
  }
  {
    TUnZip z;
    Recorder r;
    Open(z, r, t_ / "a.zip", w.aes);
    EXPECT_EQ(z.ExtractToVerify(), static_cast<int>(Files().size()));
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.Passed(), static_cast<int>(r.ends.size()));
    EXPECT_GE(r.ends.size(), Files().size());
    // The archive figure rises with the bytes written and ends at 100 %.
    ASSERT_GT(r.progress.size(), 10u);
    for (size_t i = 1; i < r.progress.size(); ++i) EXPECT_GE(r.progress[i].second, r.progress[i - 1].second) << i;
    EXPECT_EQ(r.progress.back().second, 100);
  }
  {
    TUnZip z;
    Recorder r;
    Open(z, r, t_ / "a.zip", w.aes);
    TDecompMemoryStream ms;
    z.ExtractToMemoryStream(&ms);
    EXPECT_TRUE(r.errors.empty());
    std::map<std::string, std::string> got;
    for (int i = 0; i < ms.Count(); ++i)
      got[ms.GetFileName(i)] = std::string(ms.Data().begin() + ms.GetFileOffset(i),
                                           ms.Data().begin() + ms.GetFileOffset(i) + ms.GetFileSize(i));
    EXPECT_TRUE(got["big.txt"] == Files().at("big.txt"));
    EXPECT_TRUE(got["t65537.txt"] == Files().at("t65537.txt"));
    TMemoryStream32 one;
    EXPECT_EQ(z.ExtractToAnyStream("sub\\noise.bin", &one), 1);
    EXPECT_TRUE(std::string(one.Data().begin(), one.Data().end()) == Files().at("sub/noise.bin"));
  }
}

// Without the directory the local headers lead the way.
TEST_P(ExtraMethods, ExtractsFromLocalHeadersAlone) {
  const Writer& w = GetParam();
  const std::string zip = ReadFile(t_ / "a.zip");
  const size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  ASSERT_NE(end, std::string::npos);
  WriteFile(t_ / "local.zip", zip.substr(0, Le32(zip, end + 16)));
  TUnZip z;
  Recorder r;
  Open(z, r, t_ / "local.zip", w.aes);
  z.SetExtractDir(Utf8(t_ / "out"));
  EXPECT_EQ(z.Extract(), static_cast<int>(Files().size()));
  EXPECT_EQ(r.Count(25252), static_cast<int>(r.errors.size()));  // only: no directory
  EXPECT_EQ(r.Passed(), static_cast<int>(r.ends.size()));
  ExpectFiles(t_ / "out");
}

// Info-ZIP splits the archive into 64 KB volumes; the big entries' data run
// over several of them.
TEST_P(ExtraMethods, ExtractsFromASplitSet) {
  const Writer& w = GetParam();
  if (!Have("zip")) GTEST_SKIP() << "zip not installed";
  ASSERT_EQ(InDir(t_.path(), "zip a.zip --out set.zip -s 64k"), 0);
  ASSERT_TRUE(fs::exists(t_ / "set.z02"));
  TUnZip z;
  Recorder r;
  Open(z, r, t_ / "set.zip", w.aes);
  z.SetExtractDir(Utf8(t_ / "out"));
  EXPECT_EQ(z.Extract(), static_cast<int>(Files().size()));
  EXPECT_TRUE(r.errors.empty()) << r.errors.front().code << " " << r.errors.front().file;
  ExpectFiles(t_ / "out");
}

// Cancelling from the progress event stops the big entry within a block.
TEST_P(ExtraMethods, CancelStopsMidEntry) {
  const Writer& w = GetParam();
  TUnZip z;
  Recorder r;
  Open(z, r, t_ / "a.zip", w.aes);
  z.SetFileSpec({"big.txt"});
  int events = 0;
  z.OnProgress = [&](TZipCommon& s, uint8_t, uint8_t) {
    if (++events == 3) s.SetCancel(true);
  };
  z.SetExtractDir(Utf8(t_ / "out"));
  z.Extract();
  EXPECT_LE(events, 4);
  ASSERT_EQ(r.ends.size(), 1u);
  EXPECT_FALSE(r.ends[0].second);
  EXPECT_GE(r.Count(25361), 1);
  // The cut file is removed, under its own name and any other.
  EXPECT_FALSE(fs::exists(t_ / "out" / "big.txt"));
  EXPECT_TRUE(ListTree(t_ / "out").empty());
}

// A wrong password opens nothing and passes nothing.
TEST_P(ExtraMethods, WrongPasswordPassesNothing) {
  const Writer& w = GetParam();
  if (!w.aes) GTEST_SKIP() << "not encrypted";
  TUnZip z;
  Recorder r;
  Open(z, r, t_ / "a.zip", false);
  z.SetPassword("not the password");
  z.ExtractToVerify();
  EXPECT_GE(r.Count(25151), 6);
  for (const auto& [name, pass] : r.ends)
    if (name != "empty.txt" && name.back() != '\\') EXPECT_FALSE(pass) << name;
}

INSTANTIATE_TEST_SUITE_P(Writers, ExtraMethods, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ bad streams

// One writer's compressed stream of a file, taken out of its archive.
std::string StreamOf(const Writer& w, const std::string& data, fs::path dir) {
  WriteFile(dir / "src" / "f.txt", data);
  if (std::string(w.tool) == "zstd") {
    // From standard input: no content size in the frame, a window descriptor.
    InDir(dir / "src", "zstd -q -f -o ../f.zst < f.txt");
    return ReadFile(dir / "f.zst");
  }
  InDir(dir / "src", std::string("7z a -tzip ") + w.options + " ../f.zip f.txt");
  const std::string zip = ReadFile(dir / "f.zip");
  const size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) return "";
  const size_t c = Le32(zip, end + 16);
  const size_t local = Le32(zip, c + 42);
  return zip.substr(local + 30 + Le16(zip, local + 26) + Le16(zip, local + 28), Le32(zip, c + 20));
}

struct Damage {
  const char* name;
  int writer;  // index in kWriters
  void (*apply)(std::string& stream, std::string& data, uint16_t& flags);
  int report;  // besides 25151; 0 for none
  bool prefixWritten;  // the output is a non-empty prefix of the file
};

uint32_t Crc32(const std::string& s, size_t from, size_t n) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data() + from), static_cast<uInt>(n)));
}

const Damage kDamages[] = {
    {"lzma_flipped", 0, [](std::string& s, std::string&, uint16_t&) { s[s.size() / 2] ^= 0x55; }, 0, false},
    {"lzma_cut_in_half", 0, [](std::string& s, std::string&, uint16_t&) { s.resize(s.size() / 2); }, 0, true},
    {"lzma_no_marker_cut", 1, [](std::string& s, std::string&, uint16_t&) { s.resize(s.size() / 2); }, 0, true},
    {"lzma_header_cut", 0, [](std::string& s, std::string&, uint16_t&) { s.resize(6); }, 25146, false},
    {"lzma_properties_size_6", 0, [](std::string& s, std::string&, uint16_t&) { s[2] = 6; }, 25146, false},
    {"lzma_properties_byte", 0, [](std::string& s, std::string&, uint16_t&) { s[4] = static_cast<char>(225); }, 25146,
     false},
    {"lzma_lc_lp_8", 0, [](std::string& s, std::string&, uint16_t&) { s[4] = static_cast<char>((2 * 5 + 4) * 9 + 4); },
     25326, false},
    {"lzma_dictionary_1_gib", 0, [](std::string& s, std::string&, uint16_t&) { s[8] = 0x40; }, 25246, false},
    {"xz_flipped", 2, [](std::string& s, std::string&, uint16_t&) { s[s.size() / 2] ^= 0x55; }, 0, false},
    {"xz_cut_in_half", 2, [](std::string& s, std::string&, uint16_t&) { s.resize(s.size() / 2); }, 0, true},
    {"xz_index_cut", 2, [](std::string& s, std::string&, uint16_t&) { s.resize(s.size() - 8); }, 0, false},
    {"xz_longer_than_declared", 2, [](std::string&, std::string& d, uint16_t&) { d.resize(d.size() - 1000); }, 0,
     false},
    {"xz_dictionary_4_gib", 2,
     [](std::string& s, std::string&, uint16_t&) {
       // The block header: size, flags, filter 0x21 (LZMA2), 1 property
       // byte (the dictionary), padding, CRC-32.
       const size_t h = 12, len = (static_cast<uint8_t>(s[h]) + 1) * 4;
       s[h + 4] = 40;
       const uint32_t crc = Crc32(s, h, len - 4);
       for (int i = 0; i < 4; ++i) s[h + len - 4 + i] = static_cast<char>(crc >> (8 * i));
     },
     25246, false},
    {"zstd_flipped", 3, [](std::string& s, std::string&, uint16_t&) { s[s.size() / 2] ^= 0x55; }, 0, false},
    // Its first block holds nearly all of the stream: cut in the last ones.
    {"zstd_cut_short", 3, [](std::string& s, std::string&, uint16_t&) { s.resize(s.size() - 64); }, 0, true},
    {"zstd_longer_than_declared", 3, [](std::string&, std::string& d, uint16_t&) { d.resize(d.size() - 1000); }, 0,
     false},
    {"zstd_window_2_pow_31", 3,
     [](std::string& s, std::string&, uint16_t&) {
       // Frame header descriptor without the single-segment flag: the window
       // descriptor follows it (exponent 31 - 10).
       if ((s[4] & 0x20) == 0) s[5] = static_cast<char>(21 << 3);
     },
     25246, false},
    // PPMd: two header bytes (order - 1, memory in MB - 1, restoration
    // method), then the range coder's bytes.
    {"ppmd_flipped", 7, [](std::string& s, std::string&, uint16_t&) { s[s.size() / 2] ^= 0x55; }, 0, false},
    {"ppmd_cut_in_half", 7, [](std::string& s, std::string&, uint16_t&) { s.resize(s.size() / 2); }, 0, true},
    {"ppmd_no_first_symbol", 7, [](std::string& s, std::string&, uint16_t&) { s.replace(2, 4, "\xFF\xFF\xFF\xFF"); },
     0, false},
    {"ppmd_header_cut", 7, [](std::string& s, std::string&, uint16_t&) { s.resize(1); }, 25146, false},
    {"ppmd_order_1", 7, [](std::string& s, std::string&, uint16_t&) { s[0] = static_cast<char>(s[0] & 0xF0); }, 25146,
     false},
    {"ppmd_freeze", 7, [](std::string& s, std::string&, uint16_t&) { s[1] = static_cast<char>((s[1] & 0x0F) | 0x20); },
     25326, false},
    {"ppmd_restoration_15", 7, [](std::string& s, std::string&, uint16_t&) { s[1] = static_cast<char>(s[1] | 0xF0); },
     25326, false},
};

class BadStreams : public ::testing::TestWithParam<Damage> {};

// The damaged entry fails (and says why where a header is refused), the
// bytes decoded before the fault stay written, the next entry extracts.
TEST_P(BadStreams, FailTheEntryAndTheNextOneExtracts) {
  const Damage& d = GetParam();
  const Writer& w = kWriters[d.writer];
  if (!CompressionMethodDecoded(w.method)) GTEST_SKIP() << "built without the extra methods";
  if (!Have(w.tool)) GTEST_SKIP() << w.tool << " not installed";
  TempDir t;
  const std::string original = Text(1 << 20, 7);
  std::string stream = StreamOf(w, original, t.path());
  if (stream.empty() && w.method == 95) GTEST_SKIP() << "this 7z does not write XZ into a ZIP";
  ASSERT_GT(stream.size(), 100u);
  std::string declared = original;
  uint16_t flags = w.endMarker ? 2 : 0;
  d.apply(stream, declared, flags);
  ZEntry bad{"bad.txt", declared};
  bad.method = w.method;
  bad.flags = flags;
  bad.rawCompressed = stream;
  WriteFile(t / "d.zip", BuildZip({bad, ZEntry{"after.txt", "after"}}));
  TUnZip z;
  Recorder r;
  r.Attach(z);
  z.SetArchiveFile(Utf8(t / "d.zip"));
  z.SetFileSpec({"*.*"});
  z.SetExtractDir(Utf8(t / "out"));
  EXPECT_EQ(z.Extract(), 2);
  ASSERT_EQ(r.ends.size(), 2u);
  EXPECT_FALSE(r.ends[0].second);
  EXPECT_TRUE(r.ends[1].second);
  EXPECT_EQ(r.Count(25151), 1);
  if (d.report) EXPECT_EQ(r.Count(d.report), 1);
  EXPECT_EQ(r.errors.size(), d.report ? 2u : 1u) << r.errors.front().code;
  EXPECT_EQ(ReadFile(t / "out" / "after.txt"), "after");
  const std::string out = ReadFile(t / "out" / "bad.txt");
  EXPECT_LE(out.size(), declared.size());
  if (d.prefixWritten) {
    EXPECT_GT(out.size(), 0u);
    EXPECT_TRUE(original.compare(0, out.size(), out) == 0);
  }
}

// The failing verdict does not lean on the stored CRC: an entry that stores
// 0 fails as well.
TEST_P(BadStreams, FailAlsoWithAStoredCrcOfZero) {
  const Damage& d = GetParam();
  const Writer& w = kWriters[d.writer];
  if (!CompressionMethodDecoded(w.method)) GTEST_SKIP() << "built without the extra methods";
  if (!Have(w.tool)) GTEST_SKIP() << w.tool << " not installed";
  TempDir t;
  const std::string original = Text(1 << 20, 7);
  std::string stream = StreamOf(w, original, t.path());
  if (stream.empty() && w.method == 95) GTEST_SKIP() << "this 7z does not write XZ into a ZIP";
  ASSERT_GT(stream.size(), 100u);
  std::string declared = original;
  uint16_t flags = w.endMarker ? 2 : 0;
  d.apply(stream, declared, flags);
  ZEntry bad{"bad.txt", declared};
  bad.method = w.method;
  bad.flags = flags;
  bad.rawCompressed = stream;
  bad.forceCrc = 0;
  WriteFile(t / "d.zip", BuildZip({bad}));
  TUnZip z;
  Recorder r;
  r.Attach(z);
  z.SetArchiveFile(Utf8(t / "d.zip"));
  z.SetFileSpec({"*.*"});
  z.ExtractToVerify();
  ASSERT_EQ(r.ends.size(), 1u);
  EXPECT_FALSE(r.ends[0].second);
}

INSTANTIATE_TEST_SUITE_P(Table, BadStreams, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
