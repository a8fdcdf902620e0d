// The component's information and hooks: entry accessors and totals, the
// archive comment, the encryption method judged from `Encrypted`, progress
// targets a host rebinds, the drive-information service of split and
// spanned sets, the operations no extraction uses, and AsciiTranslation.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine_test_util.h"
#include "platform/platform.h"

using namespace tl::unzip;
using namespace tl::test;

namespace {

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

int InDir(const TempDir& t, const std::string& cmd) {
  return std::system(("cd '" + t.path().string() + "' && " + cmd + " >/dev/null 2>&1").c_str());
}

// What OnBegin sees of each entry.
struct Seen {
  std::string name;
  int ratio;
  double date;
  uint32_t ext;
  uint16_t inter, madeBy, minVersion, method;
  uint8_t os;
  std::string methodName;
  int64_t length;
};

TEST(EntryInformation, AccessorsDescribeTheEntryReadLast) {
  if (!Have("python3")) GTEST_SKIP() << "python3 not installed";
  TempDir t;
  WriteFile(t / "mk.py",
            "import zipfile\n"
            "with zipfile.ZipFile('i.zip', 'w') as z:\n"
            "    a = zipfile.ZipInfo('text.txt', (2022, 3, 4, 5, 6, 8))\n"
            "    a.create_system = 3; a.create_version = 30; a.extract_version = 20\n"
            "    a.external_attr = 0o100640 << 16; a.internal_attr = 1\n"
            "    a.compress_type = zipfile.ZIP_DEFLATED\n"
            "    z.writestr(a, 'abc' * 4000)\n"
            "    b = zipfile.ZipInfo('raw.bin', (2021, 1, 2, 3, 4, 6))\n"
            "    b.create_system = 0; b.external_attr = 0x21; b.compress_type = zipfile.ZIP_STORED\n"
            "    z.writestr(b, bytes(range(256)) * 4)\n");
  ASSERT_EQ(InDir(t, "python3 mk.py"), 0);
  TUnZip z;
  std::vector<Seen> seen;
  z.OnBegin = [&](TZipCommon& s, const std::string&, int, bool& extract) {
    extract = false;
    seen.push_back({s.GetActualFileName(), s.Ratio(), s.Date(), s.ExternalAttr(), s.InternalAttr(), s.VersionMadeBy(),
                    s.MinVersion(), s.wCompressionMethod(), s.OSMadeBy(), s.sCompressionMethod(), s.LengthOfFile()});
  };
  z.SetArchiveFile(Utf8(t / "i.zip"));
  z.SetFileSpec({"*.*"});
  z.ExtractToVerify();
  ASSERT_EQ(seen.size(), 2u);
  const int64_t length = static_cast<int64_t>(fs::file_size(t / "i.zip"));
  EXPECT_GE(seen[0].ratio, 95);  // 12,000 bytes of "abc" deflate to a few dozen
  EXPECT_EQ(seen[0].date, z.DosDateTimeToDateTime((42u << 25) | (3u << 21) | (4u << 16) | (5u << 11) | (6u << 5) | 4u));
  EXPECT_EQ(seen[0].ext, 0100640u << 16);
  EXPECT_EQ(seen[0].inter, 1);
  EXPECT_EQ(seen[0].madeBy, 0x031E);
  EXPECT_EQ(seen[0].os, 3);
  EXPECT_EQ(seen[0].minVersion, 20);
  EXPECT_EQ(seen[0].method, 8);
  EXPECT_EQ(seen[0].methodName, "Deflated");
  EXPECT_EQ(seen[0].length, length);
  EXPECT_EQ(seen[1].ratio, 0);  // stored
  EXPECT_EQ(seen[1].ext, 0x21u);
  EXPECT_EQ(seen[1].os, 0);
  EXPECT_EQ(seen[1].methodName, "Stored");
  // Over both entries: 13,024 bytes, of which the stored 1,024 saved nothing.
  EXPECT_EQ(z.TotalUnpackedSize(), 13024);
  EXPECT_GT(z.TotalRatio(), 80);
  EXPECT_LT(z.TotalRatio(), 95);
}

// The encryption method as `Encrypted` and the extra fields read last give
// it, with PKWARE's strong AES named (the directory walk calls those
// unsupported).
TEST(EntryInformation, EncryptionMethodFromEncrypted) {
  struct Case {
    bool encrypted;
    uint16_t headId, vendorVersion, format, algId;
    uint8_t strength;
    TEncryptionMethod expected;
  };
  const Case cases[] = {
      {false, 0, 0, 0, 0, 0, emNone},
      {true, 0, 0, 0, 0, 0, emZip_V2},
      {true, 0x9901, 1, 0, 0, 1, emAes1_128},
      {true, 0x9901, 2, 0, 0, 3, emAes2_256},
      {true, 0x9901, 3, 0, 0, 3, emUnsupported},
      {true, 0x0017, 0, 2, 0x660E, 0, emPkAes2_128},
      {true, 0x0017, 0, 2, 0x6610, 0, emPkAes2_256},
      {true, 0x0017, 0, 2, 0x6603, 0, emUnsupported},  // 3DES
      {true, 0x0017, 0, 1, 0x6610, 0, emUnsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.expected));
    TUnZip z;
    z.Encrypted = c.encrypted;
    z.AesHeader.ExtendedFieldHdr.HeadId = c.headId;
    z.AesHeader.VendorVersion = c.vendorVersion;
    z.AesHeader.Strength = c.strength;
    z.PkAesHeader.Format = c.format;
    z.PkAesHeader.AlgId = c.algId;
    EXPECT_EQ(z.TZipCommon::GetEncryptionMethod(), c.expected);
  }
}

TEST(EntryInformation, EncryptionMethodOfRealArchives) {
  struct Case {
    const char* tool;
    const char* command;
    bool aes;
  };
  const Case cases[] = {
      {"zip", "zip -q -P pw e.zip f.txt", false},
      {"7z", "7z a -tzip -ppw -mem=AES256 e.zip f.txt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    if (!Have(c.tool)) continue;
    TempDir t;
    WriteFile(t / "f.txt", std::string(5000, 'q'));
    ASSERT_EQ(InDir(t, c.command), 0);
    TUnZip z;
    z.SetPassword("pw");
    TEncryptionMethod m = emNone;
    z.OnEnd = [&](TZipCommon& s, const std::string&, bool pass) {
      EXPECT_TRUE(pass);
      m = s.GetEncryptionMethod();
    };
    z.SetArchiveFile(Utf8(t / "e.zip"));
    z.SetFileSpec({"*.*"});
    EXPECT_EQ(z.ExtractToVerify(), 1);
    if (c.aes)
      EXPECT_TRUE(m == emAes1_256 || m == emAes2_256) << m;
    else
      EXPECT_EQ(m, emZip_V2);
  }
}

// The archive comment reaches the host's stream with the end record's place;
// tlunzip -l shows it.
TEST(ArchiveComment, IsCopiedToMainCommentStream) {
  if (!Have("python3")) GTEST_SKIP() << "python3 not installed";
  struct Case {
    const char* comment;  // Python bytes literal
    std::string expected;
  };
  const Case cases[] = {
      {"b'Release 4.0 of the viewer'", "Release 4.0 of the viewer"},
      {"b''", ""},
      {"b'x' * 40000", std::string(40000, 'x')},  // longer than 32 KB: the end record is still found
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    TempDir t;
    WriteFile(t / "mk.py", std::string("import zipfile\nwith zipfile.ZipFile('c.zip', 'w') as z:\n"
                                       "    z.writestr('a.txt', 'alpha')\n    z.comment = ") +
                               c.comment + "\n");
    ASSERT_EQ(InDir(t, "python3 mk.py"), 0);
    const std::string zip = ReadFile(t / "c.zip");
    TUnZip z;
    TCommentStream comment;
    z.MainCommentStream = &comment;
    z.SetArchiveFile(Utf8(t / "c.zip"));
    const std::string got(comment.Data().begin(), comment.Data().end());
    EXPECT_EQ(got, c.expected);
    const int64_t end = static_cast<int64_t>(zip.size() - 22 - c.expected.size());
    EXPECT_EQ(comment.EndDirOffset, end);
    EXPECT_EQ(comment.EndHeadSignAtr, kSigEnd);
    EXPECT_EQ(zip.substr(static_cast<size_t>(comment.CentralDirOffset), 4), "PK\x01\x02");
  }
}

// A host may point the progress figures and the write-off of entries that
// are not decoded somewhere else; the component then calls its target.
TEST(ProgressTargets, HostRebindsDoProgressAndAdjustProgressProc) {
  TempDir t;
  WriteFile(t / "p.zip", BuildZip({ZEntry{"big.txt", std::string(100000, 'p')}, ZEntry{"skip.txt", "skipped"}}));
  TUnZip z;
  int onProgress = 0;
  std::vector<int> byArchive;
  std::vector<std::string> writtenOff;
  z.OnProgress = [&](TZipCommon&, uint8_t, uint8_t) { ++onProgress; };
  z.DoProgress = [&](uint8_t, uint8_t a) { byArchive.push_back(a); };
  z.AdjustProgressProc = [&](const TInflateRec& ir) { writtenOff.push_back(std::to_string(ir.UnpackedSize)); };
  z.OnBegin = [](TZipCommon& s, const std::string&, int, bool& extract) {
    extract = s.GetActualFileName() != "skip.txt";
  };
  z.SetArchiveFile(Utf8(t / "p.zip"));
  z.SetFileSpec({"*.*"});
  EXPECT_EQ(z.ExtractToVerify(), 1);
  EXPECT_EQ(onProgress, 0);  // ProgressProc was not the target
  ASSERT_FALSE(byArchive.empty());
  EXPECT_EQ(writtenOff, std::vector<std::string>{"7"});
}

// The drive of a split or spanned set: a drive that does not answer is
// waited for through OnDiskInDrvErr (25170 without a handler, 25361 when the
// handler gives up); a volume that cannot be read goes to the host's
// Retry/Cancel box. A pretend drive stands in for the system.
TEST(DiskManager, WaitsForTheDriveAndAsksRetryOrCancel) {
  struct Case {
    const char* what;
    int silentAnswers;     // times the drive does not answer
    int unreadable;        // times the volume cannot be read
    int handlerRetries;    // -1: no OnDiskInDrvErr; else retries it grants
    bool retryBox;         // the host's box answers Retry
    bool ok;
    int report;            // the one report expected (0: none)
  };
  const Case cases[] = {
      {"ready", 0, 0, -1, false, true, 0},
      {"no medium, no handler", 1, 0, -1, false, false, 25170},
      {"medium after two waits", 2, 0, 5, false, true, 0},
      {"handler gives up", 3, 0, 1, false, false, 25361},
      {"unreadable once, Retry", 0, 1, -1, true, true, 0},
      {"unreadable, Cancel", 0, 1, -1, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TUnZip z;
    Recorder r;
    r.Attach(z);
    int silent = c.silentAnswers, unreadable = c.unreadable, asked = 0;
    std::vector<std::string> boxes;
    z.DiskManager.Drive.root = [](const std::string&) { return std::string("a:\\"); };
    z.DiskManager.Drive.answers = [&](const std::string& root) {
      EXPECT_EQ(root, "a:\\");
      return silent-- <= 0;
    };
    z.DiskManager.Drive.query = [&](const std::string&) {
      tl::platform::DriveInfo d;
      d.ok = unreadable-- <= 0;
      d.error = "The device is not ready.";
      d.label = "PKBACK# 003";
      d.serial = 0x1234ABCD;
      d.removable = true;
      d.totalBytes = 1457664;
      d.fileSystem = "FAT";
      return d;
    };
    if (c.handlerRetries >= 0)
      z.OnDiskInDrvErr = [&](TZipCommon&, bool& abort) { abort = ++asked > c.handlerRetries; };
    tl::platform::SetHostHooks({nullptr, nullptr, [&](const std::string& text) {
                                  boxes.push_back(text);
                                  return c.retryBox && boxes.size() == 1;
                                }});
    EXPECT_EQ(z.DiskManager.GetDriveInfo("a:\\set.zip"), c.ok);
    tl::platform::SetHostHooks({});
    if (c.report) {
      ASSERT_EQ(r.errors.size(), 1u);
      EXPECT_EQ(r.errors[0].code, c.report);
      EXPECT_EQ(r.errors[0].file, "a:\\");
    } else {
      EXPECT_TRUE(r.errors.empty());
    }
    if (c.unreadable) {
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(boxes[0], "A:\\is not accessible\n\nThe device is not ready.");
    }
    if (c.ok) {
      EXPECT_EQ(z.DiskManager.VolumeNumber, 3);
      EXPECT_EQ(z.DiskManager.SerialNumber, "1234ABCD");
      EXPECT_TRUE(z.DiskManager.Floppy);
      EXPECT_EQ(z.DiskManager.FileSystemName, "FAT");
    }
  }
}

// Extracting a split set asks the disk manager first: a drive that does not
// answer stops the run before anything else happens.
TEST(DiskManager, ASplitSetOnADriveThatDoesNotAnswerIsNotOpened) {
  TempDir t;
  WriteFile(t / "set.zip", BuildZip({ZEntry{"a.txt", "alpha"}}));
  TUnZip z;
  Recorder r;
  r.Attach(z);
  z.DiskManager.Drive.root = [](const std::string&) { return std::string("B:\\"); };
  z.DiskManager.Drive.answers = [](const std::string&) { return false; };
  z.SetArchiveFile(Utf8(t / "set.zip"));
  z.SetArcType(atZipMV);
  z.SetFileSpec({"*.*"});
  EXPECT_EQ(z.ExtractToVerify(), 0);
  EXPECT_EQ(r.Count(25170), 1);
  EXPECT_EQ(r.activations, 0);
}

// The system's own drives: the drive of an existing file answers and its
// volume is read; on Windows a drive letter with nothing behind it does not
// answer, which without OnDiskInDrvErr is 25170 "is not accessible".
TEST(DiskManager, TheSystemsDrives) {
  TempDir t;
  WriteFile(t / "a.zip", "x");
  TUnZip z;
  Recorder r;
  r.Attach(z);
  EXPECT_TRUE(z.DiskManager.GetDriveInfo(Utf8(t / "a.zip")));
  EXPECT_TRUE(r.errors.empty());
  if (tl::platform::DriveRoot(Utf8(t / "a.zip")).empty()) return;  // no drive letters on this system
  for (char letter = 'Y'; letter >= 'M'; --letter) {
    const std::string root = std::string(1, letter) + ":\\";
    if (fs::exists(root)) continue;
    EXPECT_FALSE(tl::platform::DriveAnswers(root));
    EXPECT_FALSE(z.DiskManager.GetDriveInfo(root + "set.zip"));
    EXPECT_EQ(r.Count(25170), 1);
    return;
  }
}

// The operations of the component family that an extraction does not use
// answer their fixed values; AsciiTranslation is cleared by every ZIP run.
TEST(FamilySlots, UnusedOperationsAndAsciiTranslation) {
  TempDir t;
  WriteFile(t / "n.zip", BuildZip({ZEntry{"lines.txt", "one\ntwo\n"}}));
  TUnZip z;
  Recorder r;
  r.Attach(z);
  EXPECT_EQ(z.CustomSizeType(), stBytes);
  EXPECT_EQ(z.PartType(), ptNoSplit);
  EXPECT_EQ(z.PartSize(), 65536);
  EXPECT_TRUE(z.VolumeSizeNames().empty());
  EXPECT_EQ(z.GetVolumeSizeInBytesStr(), "");
  uint8_t b[4] = {1, 2, 3, 4};
  EXPECT_EQ(z.CompressWriteBlock(nullptr, b, false, 32, 4, dtData), 0);
  z.ExcludedExtensions = {".tmp"};
  z.ClearExcludedExtensions();
  EXPECT_TRUE(z.ExcludedExtensions.empty());
  std::string volume = "set.z01";
  EXPECT_FALSE(z.RequestNextVolume(volume, 1));
  ASSERT_EQ(r.Count(25281), 1);
  EXPECT_EQ(r.errors[0].ext, "OnNextVolume");

  z.SetArchiveFile(Utf8(t / "n.zip"));
  z.SetFileSpec({"*.*"});
  z.SetExtractDir(Utf8(t / "out"));
  z.AsciiTranslation = true;
  EXPECT_EQ(z.Extract(), 1);
  EXPECT_FALSE(z.AsciiTranslation);
  EXPECT_EQ(ReadFile(t / "out" / "lines.txt"), "one\ntwo\n");
}

// Names kept by the memory and temporary containers are cut at 255 bytes,
// never inside a UTF-8 character.
TEST(ResultContainers, LongNamesAreCutOnACharacterBoundary) {
  TempDir t;
  std::string name;
  for (int i = 0; i < 130; ++i) name += "\xC3\xA9";  // 260 bytes
  ZEntry e{name, "data"};
  e.madeBy = 0x0314;
  WriteFile(t / "m.zip", BuildZip({e}));
  TUnZip z;
  TDecompMemoryStream mem;
  z.SetArchiveFile(Utf8(t / "m.zip"));
  z.SetFileSpec({"*.*"});
  EXPECT_EQ(z.ExtractToMemoryStream(&mem), 1);
  ASSERT_EQ(mem.Count(), 1);
  EXPECT_EQ(mem.GetFileName(0), name.substr(0, 254));
}

}  // namespace
