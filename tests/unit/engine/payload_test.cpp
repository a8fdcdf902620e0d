// The installer's road: a payload-shaped archive, identified, walked through
// its directory, opened from the password list and checked entry by entry.
#include <gtest/gtest.h>

#include "engine_test_util.h"

using namespace tl::unzip;
using namespace tl::test;

namespace {

class PayloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    entries_ = PayloadEntries();
    archive_ = dir_ / "Setup_files.zip";
    WriteFile(archive_, BuildZip(entries_));
  }
  void ExpectFilesExtracted(const fs::path& out, size_t upto = SIZE_MAX) {
    size_t files = 0;
    for (const ZEntry& e : entries_) {
      if (e.name.back() == '/') continue;
      if (files++ >= upto) break;
      SCOPED_TRACE(e.name);
      ASSERT_TRUE(fs::exists(out / fs::u8path(e.name)));
      EXPECT_EQ(ReadFile(out / fs::u8path(e.name)), e.data);
    }
  }
  TempDir dir_;
  std::vector<ZEntry> entries_;
  fs::path archive_;
};

TEST_F(PayloadTest, IdentifiedAsPlainZipWithDirectory) {
  TUnZip z;
  z.SetArchiveFile(Utf8(archive_));
  EXPECT_EQ(z.ArcType(), atZip);
  EXPECT_EQ(z.HeaderTypeState, THeaderTypeState::Of({htLocal, htCentral, htEnding}));
  EXPECT_EQ(z.ZipSFX_OffsetAdjustment, 0u);
  EXPECT_EQ(z.fOffsetStart, static_cast<int64_t>(z.EndZipHeader.CentralDirOffset));
  EXPECT_GT(z.fOffsetStart, 0);
}

TEST_F(PayloadTest, ExtractsCompletelyFromThePasswordList) {
  TUnZip z;
  Recorder r;
  r.Attach(z);
  int newPasswords = 0;
  z.OnGetNewPassword = [&](TZipCommon&, bool&) { ++newPasswords; };
  z.Passwords = {kPayloadPassword};
  z.SetArchiveFile(Utf8(archive_));
  z.SetFileSpec({"*.*"});
  z.SetExtractDir(Utf8(dir_ / "base"));
  EXPECT_EQ(z.Extract(), 8);
  EXPECT_TRUE(r.errors.empty()) << r.errors.front().code;
  EXPECT_EQ(r.ends.size(), 10u);
  EXPECT_EQ(r.Passed(), 10);
  // The list is searched once; every later file opens with the same password.
  EXPECT_EQ(newPasswords, 1);
  EXPECT_EQ(z.Password(), kPayloadPassword);
  EXPECT_EQ(r.activations, 1);
  EXPECT_EQ(r.elapsed, 1);
  EXPECT_EQ(r.deactivations, 1);
  ASSERT_FALSE(r.progress.empty());
  EXPECT_EQ(r.progress.back().second, 100);
  ExpectFilesExtracted(dir_ / "base");
}

TEST_F(PayloadTest, CutBeforeItsDirectoryExtractsInLocalHeaderMode) {
  ZOptions o;
  o.cutBeforeCentral = true;
  WriteFile(archive_, BuildZip(entries_, o));
  TUnZip z;
  Recorder r;
  r.Attach(z);
  z.Passwords = {kPayloadPassword};
  z.SetArchiveFile(Utf8(archive_));
  EXPECT_EQ(z.ArcType(), atZip);
  EXPECT_EQ(z.HeaderTypeState, THeaderTypeState::Of({htLocal}));
  EXPECT_EQ(z.fOffsetStart, 0);
  z.SetFileSpec({"*.*"});
  z.SetExtractDir(Utf8(dir_ / "base"));
  // The walk ends at the first entry followed by a data descriptor: the
  // first directory entry and the first file.
  EXPECT_EQ(z.Extract(), 1);
  EXPECT_EQ(r.ends.size(), 2u);
  EXPECT_EQ(r.Passed(), 2);
  ExpectFilesExtracted(dir_ / "base", 1);
  EXPECT_FALSE(fs::exists(dir_ / "base" / "Telvoria PDF Viewer" / "libmupdf.dll"));
}

// Data in front of the archive: a short text header, a few hundred bytes of
// junk, and an executable stub. The first is the case the offset correction
// by the found-versus-recorded difference exists for.
TEST_F(PayloadTest, ExtractsBehindPrefixedData) {
  struct Case {
    const char* what;
    std::string prefix;
    TArcType type;
  };
  std::string stub = "MZ" + std::string(19998, '\x01');
  const Case cases[] = {
      {"text header", "Content-Type: application/zip\r\n\r\n", atZip},
      {"junk", std::string(300, '\x7F'), atZip},
      {"executable stub", stub, atZipExe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZOptions o;
    o.prefix = c.prefix;
    WriteFile(archive_, BuildZip(entries_, o));
    TUnZip z;
    Recorder r;
    r.Attach(z);
    z.Passwords = {kPayloadPassword};
    z.SetArchiveFile(Utf8(archive_));
    EXPECT_EQ(z.ArcType(), c.type);
    z.SetFileSpec({"*.*"});
    fs::path out = dir_ / (std::string("out_") + std::to_string(c.prefix.size()));
    z.SetExtractDir(Utf8(out));
    EXPECT_EQ(z.Extract(), 8);
    EXPECT_EQ(r.Passed(), 10);
    EXPECT_EQ(r.Count(25115), 0);
    ExpectFilesExtracted(out);
  }
}

TEST_F(PayloadTest, WithoutAPasswordEveryFileFailsAndOnlyTheFirstAsks) {
  TUnZip z;
  Recorder r;
  r.Attach(z);
  int failedEvents = 0;
  z.OnPasswordFailed = [&](TZipCommon&, const std::string&, bool&) { ++failedEvents; };
  z.SetArchiveFile(Utf8(archive_));
  z.SetFileSpec({"*.*"});
  z.SetExtractDir(Utf8(dir_ / "base"));
  EXPECT_EQ(z.Extract(), 0);
  EXPECT_EQ(r.Count(25281), 1);
  EXPECT_EQ(r.Count(25151), 8);
  EXPECT_EQ(failedEvents, 1);
  EXPECT_EQ(r.Passed(), 2);  // the directory entries
  // No output file is created for an entry whose password failed.
  EXPECT_FALSE(fs::exists(dir_ / "base" / "Telvoria PDF Viewer" / "readme.txt"));
}

}  // namespace
