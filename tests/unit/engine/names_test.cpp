// Entry names: stored bytes without the UTF-8 flag decode one byte to one
// character of the code page the maker's system chooses (CP437 for MS-DOS,
// CP1252 otherwise here); folders that begin with dots keep their names;
// two entries whose names decode alike are never merged into one file.
// Archives come from Python's zipfile (raw names and maker systems) and
// Info-ZIP zip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

#include "engine_test_util.h"

using namespace tl::unzip;
using namespace tl::test;

namespace {

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string h;
  for (unsigned char c : s) {
    h += d[c >> 4];
    h += d[c & 15];
  }
  return h;
}

struct RawEntry {
  std::string stored;  // the name's bytes as stored, no UTF-8 flag
  int system;          // maker: 0 MS-DOS, 3 Unix
  std::string data;
};

// Writes `entries` with Python's zipfile, names stored byte for byte.
bool PythonZip(const TempDir& t, const std::string& zip, const std::vector<RawEntry>& entries) {
  WriteFile(t / "raw.py",
            "import sys, zipfile\n"
            "class Raw(zipfile.ZipInfo):\n"
            "    def _encodeFilenameFlags(self):\n"
            "        return self.raw, self.flag_bits & ~0x800\n"
            "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "    for spec in sys.argv[2:]:\n"
            "        name, system, data = spec.split(':')\n"
            "        zi = Raw(bytes.fromhex(name).decode('latin-1'), (2024, 5, 6, 7, 8, 10))\n"
            "        zi.raw = bytes.fromhex(name)\n"
            "        zi.create_system = int(system)\n"
            "        zi.compress_type = zipfile.ZIP_DEFLATED\n"
            "        z.writestr(zi, bytes.fromhex(data))\n");
  std::string cmd = "cd '" + t.path().string() + "' && python3 raw.py '" + zip + "'";
  for (const RawEntry& e : entries) cmd += " " + Hex(e.stored) + ":" + std::to_string(e.system) + ":" + Hex(e.data);
  return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
}

std::string DecodeCentral(const std::string& raw, int system) {
  TCentral c;
  c.VersionMadeBy = static_cast<uint16_t>(system << 8 | 20);
  return THeaderBase::DecodeUTF8Str(atZip, &c, false, ufNone, false, raw);
}

struct NameCase {
  const char* stored;
  int system;
  const char* decoded;  // UTF-8
};

// CP1252 leaves 0x81, 0x8D, 0x8F, 0x90 and 0x9D undefined; Windows gives
// them U+0081 and so on, and so do we.
const NameCase kNames[] = {
    {"x_\x81.txt", 3, "x_\xC2\x81.txt"},
    {"x-\x81.txt", 3, "x-\xC2\x81.txt"},
    {"a\x8D\x8F\x90\x9D.txt", 3, "a\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D.txt"},
    {"caf\xE9.txt", 3, "caf\xC3\xA9.txt"},                  // CP1252 0xE9 = e acute
    {"\x80uro.txt", 3, "\xE2\x82\xACuro.txt"},              // CP1252 0x80 = euro sign
    {"Stra\xE1" "e.txt", 0, "Stra\xC3\x9F" "e.txt"},        // CP437 0xE1 = sharp s
    {"\x82t\x82.txt", 0, "\xC3\xA9t\xC3\xA9.txt"},          // CP437 0x82 = e acute
    {"\xD0\xBF\xD1\x80.txt", 0, "\xD0\xBF\xD1\x80.txt"},    // well-formed UTF-8 wins
    {"dir/sub/plain.txt", 3, "dir\\sub\\plain.txt"},
};

TEST(EntryNames, EveryStoredByteBecomesOneCharacter) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(DecodeCentral(c.stored, c.system), c.decoded);
  }
}

TEST(EntryNames, RawNamesFromZipfileExtractAsDecoded) {
  if (!Have("python3")) GTEST_SKIP() << "python3 not installed";
  TempDir t;
  std::vector<RawEntry> entries;
  for (const NameCase& c : kNames) entries.push_back({c.stored, c.system, std::string("data of ") + c.decoded});
  ASSERT_TRUE(PythonZip(t, "names.zip", entries));
  TUnZip z;
  Recorder r;
  r.Attach(z);
  z.SetArchiveFile(Utf8(t / "names.zip"));
  z.SetFileSpec({"*.*"});
  z.SetExtractDir(Utf8(t / "out"));
  EXPECT_EQ(z.Extract(), static_cast<int>(std::size(kNames)));
  EXPECT_TRUE(r.errors.empty()) << r.errors.front().code << " " << r.errors.front().file;
  for (const NameCase& c : kNames) {
    std::string rel = c.decoded;
    std::replace(rel.begin(), rel.end(), '\\', '/');
    EXPECT_EQ(ReadFile(t / "out" / rel), std::string("data of ") + c.decoded) << rel;
  }
}

// Info-ZIP zip keeps the bytes of Linux file names as they are.
TEST(EntryNames, ZipOfFilesNamedWithUndefinedBytesKeepsThemApart) {
  if (!Have("zip")) GTEST_SKIP() << "zip not installed";
  TempDir t;
  WriteFile(t / "src" / "x_\x81.txt", "underscore");
  WriteFile(t / "src" / "x-\x81.txt", "hyphen");
  ASSERT_EQ(std::system(("cd '" + (t / "src").string() + "' && LC_ALL=C zip -q ../u.zip * >/dev/null 2>&1").c_str()), 0);
  TUnZip z;
  Recorder r;
  r.Attach(z);
  z.SetArchiveFile(Utf8(t / "u.zip"));
  z.SetFileSpec({"*.*"});
  z.SetExtractDir(Utf8(t / "out"));
  EXPECT_EQ(z.Extract(), 2);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(ReadFile(t / "out" / "x_\xC2\x81.txt"), "underscore");
  EXPECT_EQ(ReadFile(t / "out" / "x-\xC2\x81.txt"), "hyphen");
}

// Two different stored names that give one output name: the second entry is
// reported and not written over the first; an entry stored twice under the
// same name (an archive that was updated) still replaces the earlier copy.
TEST(EntryNames, NamesThatDecodeAlikeAreReportedNotMerged) {
  if (!Have("python3")) GTEST_SKIP() << "python3 not installed";
  TempDir t;
  ASSERT_TRUE(PythonZip(t, "clash.zip",
                        {{"caf\xE9.txt", 3, "made on Unix"},
                         {"caf\x82.txt", 0, "made on MS-DOS"},
                         {"a/b.txt", 3, "slash"},
                         {"a\\b.txt", 3, "backslash"},
                         {"same.txt", 3, "old"},
                         {"same.txt", 3, "new"}}));
  TUnZip z;
  Recorder r;
  r.Attach(z);
  z.SetArchiveFile(Utf8(t / "clash.zip"));
  z.SetFileSpec({"*.*"});
  z.SetExtractDir(Utf8(t / "out"));
  EXPECT_EQ(z.Extract(), 4);
  ASSERT_EQ(r.Count(25235), 2);
  EXPECT_EQ(r.errors[0].file, "caf\xC3\xA9.txt");
  EXPECT_NE(r.errors[0].ext.find("same name"), std::string::npos) << r.errors[0].ext;
  EXPECT_EQ(ReadFile(t / "out" / "caf\xC3\xA9.txt"), "made on Unix");
  EXPECT_EQ(ReadFile(t / "out" / "a" / "b.txt"), "slash");
  EXPECT_EQ(ReadFile(t / "out" / "same.txt"), "new");
  EXPECT_EQ(r.Passed(), 4);
}

// A name ends at its first NUL byte: what follows it is neither shown nor
// written, and the entry lands under the name before it.
TEST(EntryNames, NameEndsAtItsFirstNulByte) {
  if (!Have("python3")) GTEST_SKIP() << "python3 not installed";
  TempDir t;
  ASSERT_TRUE(PythonZip(t, "nul.zip", {{std::string("a.txt\0../../evil.txt", 20), 3, "before the nul"}}));
  TUnZip z;
  Recorder r;
  r.Attach(z);
  z.SetArchiveFile(Utf8(t / "nul.zip"));
  z.SetFileSpec({"*.*"});
  z.SetExtractDir(Utf8(t / "out" / "deep"));
  EXPECT_EQ(z.Extract(), 1);
  EXPECT_TRUE(r.errors.empty());
  ASSERT_EQ(r.ends.size(), 1u);
  EXPECT_EQ(r.ends[0].first.find('\0'), std::string::npos);
  const std::string& name = r.ends[0].first;
  EXPECT_EQ(name.substr(name.size() - 6), "\\a.txt");
  EXPECT_EQ(ReadFile(t / "out" / "deep" / "a.txt"), "before the nul");
  EXPECT_FALSE(fs::exists(t / "evil.txt"));
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(t / "out"), fs::recursive_directory_iterator()), 2);
}

// Folders whose names begin with dots are kept; one leading "." or ".."
// step is dropped and deeper parent steps are refused, as before.
TEST(EntryNames, DotFoldersKeepTheirNames) {
  if (!Have("zip")) GTEST_SKIP() << "zip not installed";
  TempDir t;
  const std::vector<std::pair<std::string, std::string>> files = {
      {".github/workflows/ci.yml", "ci"}, {"..hidden/x", "hidden"}, {".a/.b/c", "dots"}, {"..../four", "four"}};
  for (const auto& f : files) WriteFile(t / "src" / f.first, f.second);
  ASSERT_EQ(std::system(("cd '" + (t / "src").string() + "' && zip -qr ../d.zip . >/dev/null 2>&1").c_str()), 0);
  TUnZip z;
  Recorder r;
  r.Attach(z);
  z.SetArchiveFile(Utf8(t / "d.zip"));
  z.SetFileSpec({"*.*"});
  z.SetExtractDir(Utf8(t / "out"));
  z.Extract();
  EXPECT_EQ(ReadFile(t / "out" / ".github" / "workflows" / "ci.yml"), "ci");
  EXPECT_EQ(ReadFile(t / "out" / "..hidden" / "x"), "hidden");
  EXPECT_EQ(ReadFile(t / "out" / ".a" / ".b" / "c"), "dots");
  // "...." reads as a parent step on Windows: refused (its folder entry and
  // its file), never renamed.
  EXPECT_EQ(r.Count(25235), 2);
  EXPECT_FALSE(fs::exists(t / "out" / "four"));
  EXPECT_FALSE(fs::exists(t / "out" / "github"));
  EXPECT_FALSE(fs::exists(t / "out" / "hidden"));
}

}  // namespace
