// Output side: path rules, names that would leave the extraction folder,
// existing files, attributes and dates.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

#include "engine_test_util.h"
#include "platform/platform.h"

using namespace tl::unzip;
using namespace tl::test;

namespace {

std::string Slashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// The engine's path of a folder, with '\' and a trailing one.
std::string EngineDir(const fs::path& p) {
  TUnZip z;
  z.SetExtractDir(Utf8(p));
  return z.ExtractDir();
}

TEST(OutputPath, StoredNamesLandBelowTheExtractionFolder) {
  struct Case {
    std::string stored;
    bool useStoredDirs;
    std::string expected;  // below ExtractDir
  };
  const Case cases[] = {
      {"Telvoria PDF Viewer\\Language\\English.txt", true, "Telvoria PDF Viewer\\Language\\English.txt"},
      {"Telvoria PDF Viewer\\", true, "Telvoria PDF Viewer\\"},
      {"..\\x.txt", true, "x.txt"},
      {".\\x\\y.txt", true, "x\\y.txt"},
      {".github\\workflows\\ci.yml", true, ".github\\workflows\\ci.yml"},
      {"..hidden\\x", true, "..hidden\\x"},
      {".\\.config\\a", true, ".config\\a"},
      {"\\abs\\a.txt", true, "abs\\a.txt"},
      {"C:\\temp\\a.txt", true, "temp\\a.txt"},
      {"C:a.txt", true, "a.txt"},
      {"a\\b.txt", false, "b.txt"},
      {"c\\b.txt", false, "b.txt"},
  };
  TempDir t;
  const std::string base = EngineDir(t.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    TUnZip z;
    z.SetExtractDir(Utf8(t.path()));
    z.UseStoredDirs = c.useStoredDirs;
    z.SetFileName(c.stored);
    EXPECT_EQ(z.FileName(), base + c.expected);
  }
}

// Names that would still leave ExtractDir after the path rules are refused
// with 25235 and the run goes on; no file appears outside the folder.
TEST(OutputPath, HostileNamesAreRefusedAndNothingLeavesTheFolder) {
  const char* hostile[] = {
      "../../escape1.txt", "..\\..\\escape2.txt", "a/../../escape3.txt", "a\\..\\..\\..\\escape4.txt",
      "ok/.../escape5.txt", "CON",  "nul.txt", "sub/COM1.log", "aux", "LPT9.txt", "file.txt:stream",
      "dir/x:y", "a/.. /escape6.txt",
  };
  const char* harmless[] = {"/abs/root.txt", "C:/drive/d.txt", "//server/share/unc.txt", "../one-up.txt",
                            "plain.txt"};
  std::vector<ZEntry> entries;
  for (const char* n : hostile) entries.push_back(ZEntry{n, std::string("bad:") + n});
  for (const char* n : harmless) entries.push_back(ZEntry{n, std::string("ok:") + n});
  // A symlink entry (Unix mode 0120777) whose target leaves the folder is
  // refused (reported with the hostile names); the later entry below its
  // name is written as a plain file in a plain folder.
  ZEntry link{"link", "../../../../etc/passwd"};
  link.madeBy = 0x0314;
  link.extAttr = 0120777u << 16;
  entries.push_back(link);
  ZEntry through{"link/owned.txt", "through the link"};
  entries.push_back(through);

  TempDir t;
  WriteFile(t / "evil.zip", BuildZip(entries));
  fs::create_directories(t / "box" / "out");
  TUnZip z;
  Recorder r;
  r.Attach(z);
  z.SetArchiveFile(Utf8(t / "evil.zip"));
  z.SetFileSpec({"*.*"});
  z.SetExtractDir(Utf8(t / "box" / "out"));
  z.Extract();
  EXPECT_EQ(r.Count(25235), static_cast<int>(std::size(hostile)) + 1);
  for (const auto& e : fs::directory_iterator(t / "box")) EXPECT_EQ(e.path().filename(), "out");
  std::vector<std::string> tree = ListTree(t / "box" / "out");
  for (const std::string& f : tree) {
    SCOPED_TRACE(f);
    EXPECT_EQ(f.find("escape"), std::string::npos);
    EXPECT_EQ(f.find(':'), std::string::npos);
  }
  EXPECT_EQ(ReadFile(t / "box" / "out" / "abs" / "root.txt"), "ok:/abs/root.txt");
  EXPECT_EQ(ReadFile(t / "box" / "out" / "drive" / "d.txt"), "ok:C:/drive/d.txt");
  EXPECT_EQ(ReadFile(t / "box" / "out" / "server" / "share" / "unc.txt"), "ok://server/share/unc.txt");
  EXPECT_EQ(ReadFile(t / "box" / "out" / "one-up.txt"), "ok:../one-up.txt");
  EXPECT_FALSE(fs::is_symlink(t / "box" / "out" / "link"));
  EXPECT_EQ(ReadFile(t / "box" / "out" / "link" / "owned.txt"), "through the link");
}

class ExistingFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEntry e{"f.txt", "new contents"};
    WriteFile(t / "a.zip", BuildZip({e}));
    WriteFile(t / "out" / "f.txt", "old");
    z.SetArchiveFile(Utf8(t / "a.zip"));
    z.SetFileSpec({"*.*"});
    z.SetExtractDir(Utf8(t / "out"));
    r.Attach(z);
  }
  TempDir t;
  TUnZip z;
  Recorder r;
};

TEST_F(ExistingFile, IsReplacedByDefault) {
  EXPECT_EQ(z.Extract(), 1);
  EXPECT_EQ(ReadFile(t / "out" / "f.txt"), "new contents");
}

// The new file takes the old one's place only once it passed: a failed
// entry leaves the old file as it was, and nothing under another name.
TEST(ExistingFileReplaced, OnlyByAnEntryThatPassed) {
  for (bool passes : {true, false}) {
    SCOPED_TRACE(passes ? "passes" : "fails");
    TempDir t;
    ZEntry e{"f.txt", "new contents"};
    if (!passes) e.forceCrc = 0x12345678;
    WriteFile(t / "a.zip", BuildZip({e}));
    WriteFile(t / "out" / "f.txt", "old");
    TUnZip z;
    Recorder r;
    r.Attach(z);
    z.SetArchiveFile(Utf8(t / "a.zip"));
    z.SetFileSpec({"*.*"});
    z.SetExtractDir(Utf8(t / "out"));
    z.Extract();
    EXPECT_EQ(ReadFile(t / "out" / "f.txt"), passes ? "new contents" : "old");
    EXPECT_EQ(r.Passed(), passes ? 1 : 0);
    EXPECT_EQ(ListTree(t / "out"), std::vector<std::string>{"f.txt"});
  }
}

TEST_F(ExistingFile, IsKeptWithSkip) {
  z.OverwriteMode = omSkip;
  EXPECT_EQ(z.Extract(), 0);
  EXPECT_EQ(ReadFile(t / "out" / "f.txt"), "old");
}

TEST_F(ExistingFile, ReadOnlyFailsWith25215AndStays) {
  tl::platform::SetAttributes(Utf8(t / "out" / "f.txt"), tl::platform::kAttrReadOnly);
  EXPECT_EQ(z.Extract(), 0);
  EXPECT_EQ(r.Count(25215), 1);
  EXPECT_EQ(r.Count(25151), 1);
  EXPECT_EQ(ReadFile(t / "out" / "f.txt"), "old");
}

TEST_F(ExistingFile, ConfirmWithoutHandlerReports25281AndSkips) {
  z.ConfirmOverwrites = true;
  EXPECT_EQ(z.Extract(), 0);
  EXPECT_EQ(r.Count(25281), 1);
  EXPECT_EQ(z.OverwriteMode, omSkip);
  EXPECT_EQ(ReadFile(t / "out" / "f.txt"), "old");
}

TEST_F(ExistingFile, ConfirmWithBareNewNameWritesBesideIt) {
  z.ConfirmOverwrites = true;
  std::vector<std::string> asked;
  z.OnFileExists = [&](TZipCommon&, const std::string& name, std::string& newName, TOverwriteMode&) {
    asked.push_back(Slashes(name));
    newName = asked.size() == 1 ? "g.txt" : "h.txt";
  };
  WriteFile(t / "out" / "g.txt", "also old");
  EXPECT_EQ(z.Extract(), 1);
  ASSERT_EQ(asked.size(), 2u);  // g.txt existed too
  EXPECT_EQ(ReadFile(t / "out" / "h.txt"), "new contents");
  EXPECT_EQ(ReadFile(t / "out" / "g.txt"), "also old");
  EXPECT_EQ(ReadFile(t / "out" / "f.txt"), "old");
}

TEST(Output, DirectoryEntriesCreateNothingByDefault) {
  TempDir t;
  ZEntry d{"empty/", ""};
  d.method = 0;
  d.extAttr = 0x10;
  WriteFile(t / "d.zip", BuildZip({d}));
  for (bool create : {false, true}) {
    TUnZip z;
    Recorder r;
    r.Attach(z);
    z.CreateStoredDirs = create;
    z.SetArchiveFile(Utf8(t / "d.zip"));
    z.SetFileSpec({"*.*"});
    z.SetExtractDir(Utf8(t / "out"));
    EXPECT_EQ(z.Extract(), 0);
    EXPECT_EQ(r.Passed(), 1);
    EXPECT_EQ(fs::exists(t / "out" / "empty"), create);
  }
}

TEST(Output, DatesAndReadOnlyAttributeAreRestored) {
  TempDir t;
  ZEntry a{"ro.txt", "read only"};
  a.extAttr = 0x21;
  a.dosTime = (45u << 25) | (3u << 21) | (15u << 16) | (10u << 11) | (20u << 5) | 15u;  // 2025-03-15 10:20:30
  ZEntry b{"rw.txt", "normal"};
  b.dosTime = (44u << 25) | (1u << 21) | (2u << 16);
  WriteFile(t / "a.zip", BuildZip({a, b}));
  TUnZip z;
  z.SetArchiveFile(Utf8(t / "a.zip"));
  z.SetFileSpec({"*.*"});
  z.SetExtractDir(Utf8(t / "out"));
  EXPECT_EQ(z.Extract(), 2);
  EXPECT_TRUE(tl::platform::GetAttributes(Utf8(t / "out" / "ro.txt")) & tl::platform::kAttrReadOnly);
  EXPECT_FALSE(tl::platform::GetAttributes(Utf8(t / "out" / "rw.txt")) & tl::platform::kAttrReadOnly);
  auto when = [](const fs::path& p) {
    auto ft = fs::last_write_time(p);
    return std::chrono::duration_cast<std::chrono::seconds>(ft.time_since_epoch()).count();
  };
  // DOS dates are local time, so compare the two files rather than absolute
  // values: 2025-03-15 is more than a year after 2024-01-02.
  EXPECT_GT(when(t / "out" / "ro.txt"), when(t / "out" / "rw.txt") + 365LL * 86400);
}

TEST(Output, CrcMismatchLeavesTheFileAndReports25151) {
  TempDir t;
  ZEntry e{"bad.txt", "contents"};
  e.forceCrc = 0x12345678;
  WriteFile(t / "a.zip", BuildZip({e}));
  TUnZip z;
  Recorder r;
  r.Attach(z);
  z.SetArchiveFile(Utf8(t / "a.zip"));
  z.SetFileSpec({"*.*"});
  z.SetExtractDir(Utf8(t / "out"));
  z.Extract();
  ASSERT_EQ(r.ends.size(), 1u);
  EXPECT_FALSE(r.ends[0].second);
  EXPECT_EQ(r.Count(25151), 1);
  EXPECT_EQ(ReadFile(t / "out" / "bad.txt"), "contents");
}

TEST(Output, PointerRouteStopsAtTheCallersBlock) {
  TempDir t;
  ZEntry e{"s.txt", std::string(5000, 's')};
  e.method = 0;
  WriteFile(t / "a.zip", BuildZip({e}));
  TUnZip z;
  Recorder r;
  r.Attach(z);
  z.SetArchiveFile(Utf8(t / "a.zip"));
  std::vector<char> block(1000, '\0');
  block.push_back('#');
  z.ExtractToPointer("s.txt", block.data(), 1000);
  EXPECT_EQ(block.back(), '#');
  EXPECT_GE(r.Count(25136), 1);
  std::vector<char> whole(5000);
  Recorder r2;
  r2.Attach(z);
  EXPECT_EQ(z.ExtractToPointer("s.txt", whole.data(), 5000), 1);
  EXPECT_EQ(std::string(whole.begin(), whole.end()), e.data);
  EXPECT_TRUE(r2.errors.empty());
}

TEST(Output, MemoryStreamRecordsEachEntry) {
  TempDir t;
  WriteFile(t / "a.zip", BuildZip({ZEntry{"a.txt", "alpha"}, ZEntry{"b.txt", "beta!"}}));
  TUnZip z;
  z.SetArchiveFile(Utf8(t / "a.zip"));
  z.SetFileSpec({"*.*"});
  TDecompMemoryStream ms;
  EXPECT_EQ(z.ExtractToMemoryStream(&ms), 2);
  ASSERT_EQ(ms.Count(), 2);
  EXPECT_EQ(ms.GetFileName(1), "b.txt");
  EXPECT_EQ(ms.GetFileOffset(1), 5);
  EXPECT_EQ(ms.GetFileSize(1), 5);
  EXPECT_EQ(std::string(ms.Data().begin(), ms.Data().end()), "alphabeta!");
  EXPECT_EQ(z.FileSpec(), std::vector<std::string>{"*.*"});
  TMemoryStream32 one;
  EXPECT_EQ(z.ExtractToAnyStream("b.txt", &one), 1);
  EXPECT_EQ(std::string(one.Data().begin(), one.Data().end()), "beta!");
  EXPECT_EQ(z.FileSpec(), std::vector<std::string>{"*.*"});
}

}  // namespace

namespace {

// Paths longer than 260 characters (folders and file) are written.
TEST(Output, LongOutputPathsAreWritten) {
  TempDir t;
  std::string name;
  for (int i = 0; i < 14; ++i) name += "folder_with_a_long_name_" + std::to_string(i) + "/";
  name += "file.txt";
  ASSERT_GT(name.size(), 300u);
  WriteFile(t / "l.zip", BuildZip({ZEntry{name, "deep"}}));
  TUnZip z;
  Recorder r;
  r.Attach(z);
  z.SetArchiveFile(Utf8(t / "l.zip"));
  z.SetFileSpec({"*.*"});
  z.SetExtractDir(Utf8(t / "out"));
  EXPECT_EQ(z.Extract(), 1);
  EXPECT_TRUE(r.errors.empty()) << r.errors.front().code;
  EXPECT_EQ(r.Passed(), 1);
  EXPECT_TRUE(tl::platform::FileExists(z.FileName()));
}

// An extraction folder longer than the system's classic path limit: the
// run's writability probe makes a temporary file in it first (on Windows
// the system's temporary-name call once wrote past a fixed buffer there).
TEST(Output, VeryLongExtractionFolderIsProbedAndWritten) {
  TempDir t;
  std::string folder = Utf8(t / "out");
  for (int i = 0; folder.size() <= 420; ++i)
    folder += "/a_folder_name_of_some_length_" + std::to_string(i);
  ASSERT_TRUE(tl::platform::CreateDirs(folder));
  WriteFile(t / "a.zip", BuildZip({ZEntry{"a.txt", "alpha"}}));
  TUnZip z;
  Recorder r;
  r.Attach(z);
  z.SetArchiveFile(Utf8(t / "a.zip"));
  z.SetFileSpec({"*.*"});
  z.SetExtractDir(folder);
  EXPECT_EQ(z.Extract(), 1);
  EXPECT_TRUE(r.errors.empty()) << r.errors.front().code;
  EXPECT_TRUE(tl::platform::FileExists(z.FileName()));
  std::string probe = tl::platform::CreateTempFileIn(folder, "tlp");
  ASSERT_FALSE(probe.empty());
  EXPECT_TRUE(tl::platform::RemoveFile(probe));
  std::replace(probe.begin(), probe.end(), '\\', '/');
  std::replace(folder.begin(), folder.end(), '\\', '/');
  EXPECT_EQ(probe.substr(0, folder.size() + 1), folder + "/") << probe;
}

}  // namespace

namespace {

// A destination that cannot be written: 25150 when it is set, then the run's
// folder check reports 25281 without an OnLimitedUser handler, or takes the
// folder the handler offers.
TEST(Output, UnwritableDestinationAndOnLimitedUser) {
  TempDir t;
  WriteFile(t / "a.zip", BuildZip({ZEntry{"a.txt", "alpha"}}));
  WriteFile(t / "plain_file", "x");
  const fs::path bad = t / "plain_file" / "sub";
  {
    TUnZip z;
    Recorder r;
    r.Attach(z);
    z.SetArchiveFile(Utf8(t / "a.zip"));
    z.SetFileSpec({"*.*"});
    z.SetExtractDir(Utf8(bad));
    EXPECT_EQ(r.Count(25150), 1);
    EXPECT_EQ(z.Extract(), 0);
    EXPECT_EQ(r.Count(25281), 1);
    EXPECT_EQ(r.errors.back().ext, "OnLimitedUser/Permissions");
    EXPECT_EQ(r.elapsed, 1);
    EXPECT_EQ(r.deactivations, 1);
  }
  {
    TUnZip z;
    Recorder r;
    r.Attach(z);
    fs::create_directories(t / "instead");
    int asked = 0;
    z.OnLimitedUser = [&](TZipCommon&, const std::string&, std::string& userDir, bool&) {
      userDir = Utf8(t / "instead");
      ++asked;
    };
    z.SetArchiveFile(Utf8(t / "a.zip"));
    z.SetFileSpec({"*.*"});
    z.SetExtractDir(Utf8(bad));
    EXPECT_EQ(z.Extract(), 1);
    EXPECT_EQ(r.Count(25235), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ReadFile(t / "instead" / "a.txt"), "alpha");
  }
  {
    // A handler that offers nothing usable is not asked for ever.
    TUnZip z;
    Recorder r;
    r.Attach(z);
    z.OnLimitedUser = [&](TZipCommon&, const std::string&, std::string&, bool&) {};
    z.SetArchiveFile(Utf8(t / "a.zip"));
    z.SetFileSpec({"*.*"});
    z.SetExtractDir(Utf8(bad));
    EXPECT_EQ(z.Extract(), 0);
    EXPECT_EQ(r.Count(25158), 2);
  }
#ifndef _WIN32
  if (fs::is_directory("/proc")) {
    // A handler that keeps offering one existing folder that refuses writing
    // (not even root writes into Linux's /proc) is asked twice, then the run
    // stops.
    TUnZip z;
    Recorder r;
    r.Attach(z);
    int asked = 0;
    z.OnLimitedUser = [&](TZipCommon&, const std::string&, std::string& userDir, bool&) {
      userDir = "/proc";
      ++asked;
    };
    z.SetArchiveFile(Utf8(t / "a.zip"));
    z.SetFileSpec({"*.*"});
    z.SetExtractDir(Utf8(bad));
    EXPECT_EQ(z.Extract(), 0);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(r.Count(25279), 1);
  }
#endif
}

}  // namespace

namespace {

// A DOS date or time that is not in the calendar is refused as Windows
// refuses it: the file keeps the time it was written at, on every system.
// (mktime would have moved day 0 to the month before and month 13 into the
// next year.) Python's zipfile writes such dates as given.
TEST(Output, InvalidDosDatesAreNotMovedToAnotherDay) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not installed";
  struct Case {
    const char* name;
    const char* dateTime;  // Python tuple
    bool valid;
  };
  const Case cases[] = {
      {"zero.txt", "(1980, 0, 0, 0, 0, 0)", false},     {"month13.txt", "(2000, 13, 5, 10, 0, 0)", false},
      {"feb30.txt", "(2023, 2, 30, 12, 0, 0)", false},  {"hour24.txt", "(2020, 5, 5, 24, 0, 0)", false},
      {"minute60.txt", "(2020, 5, 5, 1, 60, 0)", false}, {"leap.txt", "(2024, 2, 29, 23, 59, 58)", true},
      {"plain.txt", "(2021, 6, 15, 10, 20, 30)", true},
  };
  TempDir t;
  std::string py = "import zipfile\nwith zipfile.ZipFile('d.zip', 'w') as z:\n";
  for (const Case& c : cases)
    py += std::string("    z.writestr(zipfile.ZipInfo('") + c.name + "', " + c.dateTime + "), 'x')\n";
  WriteFile(t / "d.py", py);
  ASSERT_EQ(std::system(("cd '" + t.path().string() + "' && python3 d.py").c_str()), 0);
  TUnZip z;
  Recorder r;
  r.Attach(z);
  z.SetArchiveFile(Utf8(t / "d.zip"));
  z.SetFileSpec({"*.*"});
  z.SetExtractDir(Utf8(t / "out"));
  const std::time_t before = std::time(nullptr) - 60;
  EXPECT_EQ(z.Extract(), static_cast<int>(std::size(cases)));
  EXPECT_TRUE(r.errors.empty());
  auto written = [&](const char* name) {
    struct stat st {};
    EXPECT_EQ(::stat((t / "out" / name).string().c_str(), &st), 0) << name;
    return st.st_mtime;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(written(c.name) >= before, !c.valid);
  }
  // The valid ones carry their own date, read as local time.
  std::tm want{};
  want.tm_year = 2021 - 1900;
  want.tm_mon = 6 - 1;
  want.tm_mday = 15;
  want.tm_hour = 10;
  want.tm_min = 20;
  want.tm_sec = 30;
  want.tm_isdst = -1;
  EXPECT_EQ(written("plain.txt"), std::mktime(&want));
}

}  // namespace
