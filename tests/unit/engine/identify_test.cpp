// Identification edge cases and name decoding, on small hand-built archives.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "engine_test_util.h"

using namespace tl::unzip;
using namespace tl::test;

namespace {

struct Kind {
  const char* what;
  std::string bytes;
  const char* fileName;
  TArcType type;
};

// Builds a minimal ustar archive holding file.txt with the four bytes "abc\n": a 512-byte header,
// one data block padded with 508 zeros, then two zero blocks (1024 bytes) as the end marker, 2048
// bytes in all.
std::string Tar() {
  std::string h(512, '\0');
  std::string name = "file.txt";
  h.replace(0, name.size(), name);
  h.replace(100, 7, "0000644");
  // The size field is octal 4, matching the four data bytes appended at the end.
  h.replace(124, 11, "00000000004");
  h[156] = '0';
  h.replace(257, 5, "ustar");
  unsigned sum = 0;
  // Tar checksums sum every header byte with the eight checksum bytes counted as spaces, since the
  // field cannot hold its own value while it is being computed.
  for (int i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
  char chk[8];
  std::snprintf(chk, sizeof chk, "%06o", sum);
  // Six octal digits and a NUL go into the checksum field; its eighth byte stays as the zero the
  // header was filled with.
  h.replace(148, 7, std::string(chk, 6) + '\0');
  return h + "abc\n" + std::string(508 + 1024, '\0');
}

TEST(Identify, KindsBySignature) {
  ZEntry e;
  e.name = "a.txt";
  e.data = "hello";
  const std::string zip = BuildZip({e});
  // The 19- and 20-byte cases bracket the shortest input the engine takes as a zip. The zip and
  // jar cases share bytes, so only the file name's extension, here in upper case, tells them
  // apart.
  const Kind kinds[] = {
      {"19 bytes", std::string("PK\x03\x04") + std::string(15, 'x'), "a.zip", atNA},
      {"20 bytes starting PK", std::string("PK\x03\x04") + std::string(16, 'x'), "a.zip", atZip},
      {"zip", zip, "a.zip", atZip},
      {"jar", zip, "a.JAR", atJar},
      {"tar", Tar(), "a.tar", atTar},
      {"gzip", std::string("\x1F\x8B\x08\x00", 4) + std::string(60, '\0'), "a.gz", atGZip},
      {"7z", std::string("7z\xBC\xAF\x27\x1C", 6) + std::string(60, '\0'), "a.7z", at7Zip},
      {"rar", "Rar!\x1A\x07\x00" + std::string(60, '\0'), "a.rar", atRar},
      {"bzip2", "BZh91AY&SY" + std::string(60, '\0'), "a.bz2", atBz2},
      {"uuencode", "some text\nbegin 644 x.bin\nM86)C\n`\nend\n", "a.uue", atUUE},
      {"cab", "MSCF" + std::string(60, '\0'), "a.cab", atCab},
      {"text", "just some words in a file, nothing else\n", "a.txt", atNA},
  };
  TempDir t;
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.what);
    // Each case writes its own file in the shared folder and a fresh TUnZip identifies it, so no
    // state passes between cases.
    WriteFile(t / k.fileName, k.bytes);
    TUnZip z;
    z.SetArchiveFile(Utf8(t / k.fileName));
    // The type's name is printed so a failure shows what was found rather than a bare enum value.
    EXPECT_EQ(z.ArcType(), k.type) << ArcTypeName(z.ArcType());
  }
}

// Opens an archive with a Recorder attached and, through OnBegin, collects the name the engine
// decoded for each entry, in the order the entries begin.
class Extractor {
 public:
  explicit Extractor(const fs::path& archive) {
    r.Attach(z);
    z.SetArchiveFile(Utf8(archive));
    z.SetFileSpec({"*.*"});
    z.OnBegin = [this](TZipCommon& s, const std::string&, int, bool&) { names.push_back(s.GetActualFileName()); };
  }
  int Verify() { return z.ExtractToVerify(); }
  TUnZip z;
  Recorder r;
  std::vector<std::string> names;
};

// Three entries of 1000, 1001 and 1002 bytes of 'a', 'b' and 'c', so each differs from the others
// in both size and contents.
std::vector<ZEntry> ThreeFiles() {
  std::vector<ZEntry> v(3);
  for (int i = 0; i < 3; ++i) {
    v[i].name = "f" + std::to_string(i) + ".txt";
    v[i].data = std::string(1000 + i, static_cast<char>('a' + i));
  }
  return v;
}

TEST(Identify, EndRecordOnlyGivesLocalModeAndNoEntry) {
  TempDir t;
  // With no entries, the archive is only its end record.
  WriteFile(t / "e.zip", BuildZip({}));
  Extractor x(t / "e.zip");
  EXPECT_EQ(x.z.ArcType(), atZip);
  EXPECT_EQ(x.z.HeaderTypeState, THeaderTypeState::Of({htLocal}));
  EXPECT_EQ(x.Verify(), 0);
  EXPECT_TRUE(x.r.ends.empty());
  // The run still reports elapsed time once, even though no entry began or ended.
  EXPECT_EQ(x.r.elapsed, 1);
  EXPECT_TRUE(x.r.errors.empty()) << "an empty archive is no damaged one";
}

TEST(Identify, CommentLongerThan32KBStillFindsTheDirectory) {
  TempDir t;
  // 65535 is the largest length the end record's 16-bit comment field allows. Both lengths put the
  // record more than 32 KB from the file's end.
  for (size_t len : {40000, 65535}) {
    SCOPED_TRACE(len);
    ZOptions o;
    o.comment = std::string(len, 'c');
    WriteFile(t / "c.zip", BuildZip(ThreeFiles(), o));
    Extractor x(t / "c.zip");
    EXPECT_EQ(x.z.HeaderTypeState, THeaderTypeState::Of({htLocal, htCentral, htEnding}));
    EXPECT_EQ(x.Verify(), 3);
    EXPECT_EQ(x.r.Passed(), 3);
    EXPECT_TRUE(x.r.errors.empty());
  }
}

TEST(Identify, CommentWithinTheWindowStillFindsTheDirectory) {
  TempDir t;
  ZOptions o;
  // 32000 bytes keep the end record within the last 32 KB, the counterpart to the longer comments
  // above.
  o.comment = std::string(32000, 'c');
  WriteFile(t / "c.zip", BuildZip(ThreeFiles(), o));
  Extractor x(t / "c.zip");
  EXPECT_EQ(x.z.HeaderTypeState, THeaderTypeState::Of({htLocal, htCentral, htEnding}));
  EXPECT_EQ(x.Verify(), 3);
}

TEST(Identify, Zip64EndRecordsAreFound) {
  TempDir t;
  ZOptions o;
  o.zip64End = true;
  WriteFile(t / "z.zip", BuildZip(ThreeFiles(), o));
  Extractor x(t / "z.zip");
  EXPECT_TRUE(x.z.HeaderTypeState.Has(htLocator));
  EXPECT_TRUE(x.z.HeaderTypeState.Has(htEnding64));
  EXPECT_EQ(x.Verify(), 3);
  EXPECT_EQ(x.r.Passed(), 3);
}

TEST(Identify, VariantEndRecordPlainAndEnciphered) {
  TempDir t;
  for (bool enc : {false, true}) {
    SCOPED_TRACE(enc);
    ZOptions o;
    o.variantEnd = true;
    o.encipherHeaders = enc;
    o.prefix = std::string(100, 'j');  // the variant's stored offset is not position-relative
    WriteFile(t / "v.zip", BuildZip(ThreeFiles(), o));
    Extractor x(t / "v.zip");
    EXPECT_TRUE(IsZipType(x.z.ArcType()));
    // The variant record's entry count is read into EndZipHeader64, in both the plain and
    // enciphered runs.
    EXPECT_EQ(x.z.EndZipHeader64.TotalEntries, 3u);
    EXPECT_EQ(x.Verify(), 3);
    EXPECT_EQ(x.r.Passed(), 3);
  }
}

TEST(Identify, EncipheredHeadersNeedTheHeaderKeys) {
  TempDir t;
  ZOptions o;
  o.encipherHeaders = true;
  WriteFile(t / "h.zip", BuildZip(ThreeFiles(), o));
  {
    Extractor x(t / "h.zip");
    EXPECT_EQ(x.z.ArcType(), atZip);
    EXPECT_EQ(x.Verify(), 3);
    EXPECT_EQ(x.r.Passed(), 3);
    EXPECT_EQ(x.names, (std::vector<std::string>{"f0.txt", "f1.txt", "f2.txt"}));
  }
  // Other header keys read other headers: nothing usable is found. (A new
  // extractor resets the process-wide seeds, so they are set after it.)
  {
    TUnZip z;
    Recorder r;
    r.Attach(z);
    // Keys 1, 2, 3 differ from the defaults, so the headers decipher to bytes that match no entry.
    z.SeedHeaderKeys.SetKeys(1, 2, 3);
    z.SetArchiveFile(Utf8(t / "h.zip"));
    z.SetFileSpec({"*.*"});
    z.ExtractToVerify();
    EXPECT_EQ(r.Passed(), 0);
    // Reset before the scope ends, because the seeds outlive z and would otherwise carry into
    // later tests.
    z.SeedHeaderKeys.SetDefaultKeys();
  }
}

TEST(Identify, LongNameKeepsItsFirst511BytesAndTheDataIsFound) {
  TempDir t;
  ZEntry e;
  for (int i = 0; i < 60; ++i) e.name += "folder" + std::to_string(i % 10) + "/";
  // Sixty eight-byte folder segments make 480 bytes; 116 'n' bytes and ".txt" bring the name to
  // 600.
  e.name += std::string(600 - e.name.size() - 4, 'n') + ".txt";
  ASSERT_EQ(e.name.size(), 600u);
  e.data = "long name data";
  ZEntry f;
  f.name = "after.txt";
  f.data = "next entry";
  WriteFile(t / "l.zip", BuildZip({e, f}));
  Extractor x(t / "l.zip");
  EXPECT_EQ(x.Verify(), 2);
  EXPECT_EQ(x.r.Passed(), 2);
  ASSERT_EQ(x.names.size(), 2u);
  // The kept 511 bytes are the 480 folder bytes and 31 'n's, so ".txt" is lost. after.txt is still
  // read, showing the cut does not throw off where the next entry is found.
  std::string expected = e.name.substr(0, 511);
  std::replace(expected.begin(), expected.end(), '/', '\\');
  EXPECT_EQ(x.names[0], expected);
  EXPECT_EQ(x.names[1], "after.txt");
}

TEST(Names, DecodingByMakerAndBytes) {
  struct Case {
    const char* what;
    std::string raw;
    uint16_t madeBy;
    std::string extra;
    std::string expected;
  };
  std::string upath;
  Put16(upath, 0x7075);
  std::string uname = "uni\xC3\xA9.txt";
  // The block size counts the version byte, the four CRC bytes and the 9-byte name: 5 + 9 = 14.
  Put16(upath, static_cast<uint32_t>(5 + uname.size()));
  upath += '\x01';
  Put32(upath, 0xDEADBEEF);  // wrong name CRC: the block still wins
  upath += uname;
  // The madeBy high byte names the host: 0x00 for the MS-DOS cases and 0x03 for Unix. A raw name
  // that is not UTF-8 is decoded by the code page that host implies, and every case must land on
  // the expected UTF-8 name.
  const Case cases[] = {
      {"UTF-8 from MS-DOS without the flag", "caf\xC3\xA9.txt", 0x0014, "", "caf\xC3\xA9.txt"},
      {"OEM from MS-DOS", "caf\x82.txt", 0x0014, "", "caf\xC3\xA9.txt"},
      {"ANSI from Unix", "caf\xE9.txt", 0x0314, "", "caf\xC3\xA9.txt"},
      {"slashes become backslashes", "a/b/c.txt", 0x0314, "", "a\\b\\c.txt"},
      {"Unicode Path block", "plain.txt", 0x0314, upath, "uni\xC3\xA9.txt"},
  };
  TempDir t;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZEntry e;
    e.name = c.raw;
    e.data = "x";
    e.madeBy = c.madeBy;
    e.centralExtra = c.extra;
    // The same extra goes into both headers, so the result does not depend on which one the engine
    // reads.
    e.localExtra = c.extra;
    WriteFile(t / "n.zip", BuildZip({e}));
    Extractor x(t / "n.zip");
    // Only the decoded names are checked here; the verify count is ignored.
    x.Verify();
    ASSERT_EQ(x.names.size(), 1u);
    EXPECT_EQ(x.names[0], c.expected);
  }
}

}  // namespace

namespace {

// Cyrillic OEM (866) and ANSI (1251) names decode as on a Russian Windows
// and land on disk under their Unicode names. The POSIX seam takes the code
// pages by name; on Windows they are the system's own (under Wine,
// LC_ALL=ru_RU.UTF-8 gives ANSI 1251 and OEM 866).
TEST(Names, CyrillicCodePages) {
#ifdef _WIN32
  if (GetACP() != 1251 || GetOEMCP() != 866) GTEST_SKIP() << "needs ANSI 1251 and OEM 866";
#else
  // The POSIX build reads its code pages from these variables. The overwrite flag keeps values
  // already in the environment from deciding the result.
  setenv("TL_OEM_CODEPAGE", "CP866", 1);
  setenv("TL_ANSI_CODEPAGE", "CP1251", 1);
#endif
  TempDir t;
  ZEntry dos{"\x8F\xE0\xA8\xA2\xA5\xE2.txt", "x"};  // OEM 866
  ZEntry unx{"\xCF\xF0\xE8\xE2\xE5\xF2/\xC4\xE0.txt", "y"};  // ANSI 1251, in a folder
  unx.madeBy = 0x0314;
  WriteFile(t / "c.zip", BuildZip({dos, unx}));
  TUnZip z;
  std::vector<std::string> names;
  z.OnBegin = [&](TZipCommon& s, const std::string&, int, bool&) { names.push_back(s.GetActualFileName()); };
  z.SetArchiveFile(Utf8(t / "c.zip"));
  z.SetFileSpec({"*.*"});
  // The archive is extracted to disk rather than only verified, so the decoded names are also
  // checked as real paths.
  z.SetExtractDir(Utf8(t / "out"));
  const int extracted = z.Extract();
#ifndef _WIN32
  // Unset right after Extract, so later tests in the process do not run with these code pages.
  unsetenv("TL_OEM_CODEPAGE");
  unsetenv("TL_ANSI_CODEPAGE");
#endif
  const std::string privet = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // Привет
  const std::string da = "\xD0\x94\xD0\xB0";                                          // Да
  // The reported name uses a backslash between folder and file, while on disk the same entry
  // becomes a folder and a file, read back with "/".
  EXPECT_EQ(names, (std::vector<std::string>{privet + ".txt", privet + "\\" + da + ".txt"}));
  EXPECT_EQ(extracted, 2);
  EXPECT_EQ(ReadFile(t / ("out/" + privet + ".txt")), "x");
  EXPECT_EQ(ReadFile(t / ("out/" + privet + "/" + da + ".txt")), "y");
}

}  // namespace
