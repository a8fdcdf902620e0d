// Archives made at test time by real archivers: Info-ZIP zip (also with -P
// from standard input, so entries carry data descriptors), 7-Zip Deflate64,
// bsdtar with traditional encryption, Python's zipfile.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine_test_util.h"

using namespace tl::unzip;
using namespace tl::test;

namespace {

// Runs `command -v` through the shell, so a missing tool makes its tests skip instead of fail.
bool Have(const char* tool) {
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Starts every command in /tmp so it never depends on the test runner's working directory; the
// result is std::system's raw status, which callers compare with 0.
int Sh(const std::string& cmd) { return std::system(("cd /tmp && " + cmd).c_str()); }

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Text with repeats far apart (beyond 32 KB) and a long run, so Deflate64's
// distance and length codes are exercised.
std::string Content(size_t n, unsigned seed) {
  // Builds a block of about 40,000 pseudo-random letters (a linear congruential step, taking bits
  // 16 and up), with a newline after every 61st letter, then repeats block plus a 70,000-byte run
  // of 'z'.
  std::string s;
  std::string block;
  unsigned x = seed;
  for (int i = 0; i < 40000; ++i) {
    x = x * 1103515245u + 12345u;
    block += static_cast<char>('a' + (x >> 16) % 26);
    // i is 0, 61, ... 39,955, which gives 656 newlines; the block is 40,656 bytes, so each period
    // is 110,656. For n = 300,000 the loop stops at 331,968 bytes and resize cuts it to 300,000.
    if (i % 61 == 0) block += '\n';
  }
  while (s.size() < n) s += block + std::string(70000, 'z');
  s.resize(n);
  return s;
}

struct Case {
  const char* name;
  const char* tool;
  const char* command;  // {src} {zip} are replaced; run inside {src}
  const char* password;
  uint32_t method;
};

class ArchiversTest : public ::testing::TestWithParam<Case> {};

TEST_P(ArchiversTest, ExtractsEveryEntryWithMatchingContent) {
  const Case& c = GetParam();
  if (!Have(c.tool)) GTEST_SKIP() << c.tool << " not installed";
  TempDir t;
  fs::path src = t / "src";
  // Covers a large text, nested folders, a binary file and an empty entry, so each writer emits
  // several kinds of entry.
  std::map<std::string, std::string> files = {
      {"big.txt", Content(300000, 1)},
      {"sub/small.txt", "small file\n"},
      {"sub/deeper/data.bin", Content(70000, 2)},
      {"empty.txt", ""},
  };
  for (auto& [n, d] : files) WriteFile(src / n, d);
  fs::path zip = t / "a.zip";
  std::string cmd = c.command;
  // Replaces every occurrence of each placeholder, not just the first.
  for (auto [key, val] : {std::pair<std::string, std::string>{"{src}", Quote(src)}, {"{zip}", Quote(zip)}}) {
    for (size_t p; (p = cmd.find(key)) != std::string::npos;) cmd.replace(p, key.size(), val);
  }
  // Sh first enters /tmp, then this enters src, so the archivers store relative names such as
  // sub/small.txt.
  ASSERT_EQ(Sh("cd " + Quote(src) + " && " + cmd + " >/dev/null 2>&1"), 0) << cmd;

  TUnZip z;
  Recorder r;
  r.Attach(z);
  std::vector<uint32_t> methods;
  z.OnBegin = [&](TZipCommon& s, const std::string&, int, bool&) { methods.push_back(s.InflateRec.CompressType); };
  // An empty password string means the archive is not encrypted, and no candidate is set.
  if (*c.password) z.Passwords = {c.password};
  z.SetArchiveFile(Utf8(zip));
  ASSERT_TRUE(IsZipType(z.ArcType()));
  z.SetFileSpec({"*.*"});
  z.SetExtractDir(Utf8(t / "out"));
  z.Extract();
  EXPECT_TRUE(r.errors.empty()) << r.errors.front().code << " " << r.errors.front().file;
  EXPECT_EQ(r.Passed(), static_cast<int>(r.ends.size()));
  for (auto& [n, d] : files) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ReadFile(t / "out" / n), d);
  }
  EXPECT_NE(std::find(methods.begin(), methods.end(), c.method), methods.end());

  // Verifying stores nothing and passes the same entries.
  Recorder v;
  v.Attach(z);
  z.ExtractToVerify();
  EXPECT_TRUE(v.errors.empty());
  EXPECT_EQ(v.Passed(), r.Passed());
}

// The last field is the ZIP method number: 0 Stored, 8 Deflate, 9 Deflate64.
const Case kCases[] = {
    {"InfoZipDeflate", "zip", "zip -qr {zip} .", "", 8},
    {"InfoZipStored", "zip", "zip -qr0 {zip} .", "", 0},
    {"InfoZipTraditional", "zip", "zip -qr -P secret {zip} .", "secret", 8},
    {"SevenZipDeflate64", "7z", "7z a -tzip -mm=Deflate64 {zip} .", "", 9},
    {"SevenZipDeflate64Encrypted", "7z", "7z a -tzip -mm=Deflate64 -mem=ZipCrypto -psecret {zip} .", "secret", 9},
    {"BsdtarTraditional", "bsdtar",
     "bsdtar --format zip --options zip:encryption=traditional --passphrase secret -cf {zip} .", "secret", 8},
    {"PythonZipfile", "python3",
     "python3 -c \"import zipfile,os,sys; z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED);"
     "[z.write(os.path.join(d,f),os.path.relpath(os.path.join(d,f))) for d,_,fs in os.walk('.') for f in fs]\" {zip}",
     "", 8},
};

INSTANTIATE_TEST_SUITE_P(Archivers, ArchiversTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// zip -P reading standard input: the entry carries a data descriptor, zero
// sizes and CRC in its local header, and a check byte from its DOS time.
TEST(InfoZipStdin, EncryptedEntryWithDataDescriptorOpensAndVerifies) {
  if (!Have("zip")) GTEST_SKIP();
  TempDir t;
  std::string data = Content(100000, 3);
  WriteFile(t / "in.txt", data);
  // Reading from standard input ('-'), zip cannot seek back, so it names the entry "-" and writes
  // a data descriptor.
  ASSERT_EQ(Sh("zip -q -P pw " + Quote(t / "s.zip") + " - < " + Quote(t / "in.txt")), 0);
  std::string raw = ReadFile(t / "s.zip");
  ASSERT_GE(raw.size(), 30u);
  // Bit 3 of the general-purpose flag, at offset 6 of the first local header, marks a data
  // descriptor.
  ASSERT_TRUE(Le16(reinterpret_cast<const uint8_t*>(raw.data()) + 6) & 8) << "no data descriptor";
  TUnZip z;
  Recorder r;
  r.Attach(z);
  z.SetPassword("pw");
  z.SetArchiveFile(Utf8(t / "s.zip"));
  z.SetFileSpec({"*.*"});
  z.SetExtractDir(Utf8(t / "out"));
  EXPECT_EQ(z.Extract(), 1);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(ReadFile(t / "out" / "-"), data);
}

}  // namespace

namespace {

// A split set made by zip -s: entries spread over name.z01, name.z02, ...
// and the directory in name.zip; volumes are found by name or through
// OnNextVolume.
TEST(SplitSet, ExtractsAcrossVolumesAndAsksForMissingOnes) {
  if (!Have("zip")) GTEST_SKIP();
  TempDir t;
  std::string big = Content(300000, 5);
  std::string bin(200000, '\0');
  // Multiplicative hashing of the index gives bytes with little repetition, so this file spans
  // several 64 KB volumes.
  for (size_t i = 0; i < bin.size(); ++i) bin[i] = static_cast<char>((i * 2654435761u) >> 13);
  WriteFile(t / "src" / "big.txt", big);
  WriteFile(t / "src" / "bin.dat", bin);
  // -s 64k splits the output into set.z01, ... and a final set.zip that holds the central
  // directory.
  ASSERT_EQ(Sh("cd " + Quote(t / "src") + " && zip -q -s 64k -r ../set.zip . >/dev/null 2>&1"), 0);
  ASSERT_TRUE(fs::exists(t / "set.z01"));

  auto run = [&](TUnZip& z, Recorder& r, const fs::path& out) {
    r.Attach(z);
    z.SetArchiveFile(Utf8(t / "set.zip"));
    EXPECT_EQ(z.ArcType(), atZipMV);
    z.SetFileSpec({"*.*"});
    z.SetExtractDir(Utf8(out));
    return z.Extract();
  };
  {
    TUnZip z;
    Recorder r;
    // Both entries extract when every volume sits beside set.zip.
    EXPECT_EQ(run(z, r, t / "out1"), 2);
    EXPECT_TRUE(r.errors.empty()) << r.errors.front().code;
    EXPECT_EQ(ReadFile(t / "out1" / "big.txt"), big);
    EXPECT_EQ(ReadFile(t / "out1" / "bin.dat"), bin);
  }
  fs::create_directories(t / "elsewhere");
  // Moving the first volume away makes the plain run fail with 25281, as no OnNextVolume handler
  // is set.
  fs::rename(t / "set.z01", t / "elsewhere" / "set.z01");
  {
    TUnZip z;
    Recorder r;
    run(z, r, t / "out2");
    EXPECT_GE(r.Count(25281), 1);
  }
  {
    TUnZip z;
    Recorder r;
    std::vector<int> asked;
    // The handler points to the moved volume; the test expects it to be asked exactly once, for
    // volume 1.
    z.OnNextVolume = [&](TZipCommon&, std::string& name, int number, bool&) {
      asked.push_back(number);
      name = Utf8(t / "elsewhere" / "set.z01");
    };
    EXPECT_EQ(run(z, r, t / "out3"), 2);
    EXPECT_EQ(asked, std::vector<int>{1});
    EXPECT_EQ(ReadFile(t / "out3" / "bin.dat"), bin);
  }
}

}  // namespace
