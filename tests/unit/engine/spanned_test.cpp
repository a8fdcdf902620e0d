// Split sets made by Info-ZIP zip -s (name.z01, name.z02, ..., name.zip) with
// stored, deflated and encrypted entries running over volume ends; a missing
// part, a request cancelled by the host, and spanned sets (one file name on
// every disk, the host swapping the disks) driven through the disk requests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sys/wait.h>

#include "engine_test_util.h"
#include "split_layout.h"

using namespace tl::unzip;
using namespace tl::test;

namespace {

bool HaveZip() { return std::system("command -v zip >/dev/null 2>&1") == 0; }

// Bytes that neither Deflate nor the volume size can line up with.
std::string Noise(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>(seed >> 23);
  }
  return s;
}

// Text that deflates to roughly a third.
std::string Words(size_t n, uint32_t seed) {
  static const char* const w[] = {"volume ", "split ", "entry ", "disk ", "crc ", "deflate ", "stored ", "\n"};
  std::string s;
  while (s.size() < n) {
    seed = seed * 1103515245u + 12345u;
    s += w[(seed >> 16) % 8];
    s += std::to_string((seed >> 8) % 1000);
  }
  s.resize(n);
  return s;
}

struct SplitSet {
  TempDir t;
  std::map<std::string, std::string> files;
  int volumes = 0;  // .z01 .. plus the .zip

  // zip -s 64k with the given options; the entries are added in name order.
  bool Make(const std::map<std::string, std::string>& content, const std::string& options) {
    files = content;
    for (const auto& f : files) WriteFile(t / "src" / f.first, f.second);
    std::string cmd = "cd '" + (t / "src").string() + "' && zip -q -r -s 64k " + options + " ../set.zip . >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return false;
    volumes = 1;
    while (fs::exists(t / VolumeName(volumes))) ++volumes;
    return true;
  }
  static std::string VolumeName(int n) {
    char b[16];
    std::snprintf(b, sizeof b, "set.z%02d", n);
    return b;
  }
  fs::path Last() const { return t / "set.zip"; }
};

const std::map<std::string, std::string> kMixed = {
    {"a_noise.bin", Noise(150000, 1)},   // stored or deflated, runs over two volume ends
    {"b_words.txt", Words(400000, 2)},   // deflated: its stream spans volumes
    {"c_small.txt", "a small one between the big ones\n"},
    {"d_noise.bin", Noise(90000, 3)},
};

struct SetCase {
  const char* name;
  const char* options;
  const char* password;
};

class SplitSets : public ::testing::TestWithParam<SetCase> {};

TEST_P(SplitSets, ExtractEveryEntryAcrossTheVolumes) {
  if (!HaveZip()) GTEST_SKIP() << "zip not installed";
  const SetCase& c = GetParam();
  SplitSet s;
  ASSERT_TRUE(s.Make(kMixed, c.options));
  ASSERT_GE(s.volumes, 5);  // every big entry crosses at least one volume end
  TUnZip z;
  Recorder r;
  r.Attach(z);
  z.SetArchiveFile(Utf8(s.Last()));
  ASSERT_EQ(z.ArcType(), atZipMV);
  if (c.password[0]) z.SetPassword(c.password);
  z.SetFileSpec({"*.*"});
  z.SetExtractDir(Utf8(s.t / "out"));
  EXPECT_EQ(z.Extract(), 4);
  EXPECT_TRUE(r.errors.empty()) << r.errors.front().code << " " << r.errors.front().file;
  EXPECT_EQ(r.Passed(), 4);
  for (const auto& f : s.files) EXPECT_TRUE(ReadFile(s.t / "out" / f.first) == f.second) << f.first;
  // The extractor is reusable: a second run over the same set starts afresh.
  r.ends.clear();
  EXPECT_EQ(z.ExtractToVerify(), 4);
  EXPECT_EQ(r.Passed(), 4);
}

INSTANTIATE_TEST_SUITE_P(ZipS, SplitSets,
                         ::testing::Values(SetCase{"Stored", "-0", ""}, SetCase{"Deflated", "", ""},
                                           SetCase{"Encrypted", "-P Vol-pass", "Vol-pass"},
                                           SetCase{"EncryptedStored", "-0 -P Vol-pass", "Vol-pass"}),
                         [](const auto& i) { return std::string(i.param.name); });

// A part that is not there: the entries that need it fail with a report and
// nothing that needs it passes; asked through OnNextVolume, a host that
// cancels ends the run there.
TEST(SplitSetParts, MissingPartIsReportedAndCancelStopsTheRun) {
  if (!HaveZip()) GTEST_SKIP() << "zip not installed";
  SplitSet s;
  ASSERT_TRUE(s.Make(kMixed, "-0"));
  fs::rename(s.t / "set.z02", s.t / "away.z02");

  struct Run {
    Recorder r;
    std::vector<int> asked;
    int count = 0;
  };
  auto run = [&](bool cancel, Run& out) {
    TUnZip z;
    out.r.Attach(z);
    z.OnNextVolume = [&](TZipCommon&, std::string&, int number, bool& c) {
      out.asked.push_back(number);
      c = cancel;
    };
    z.SetArchiveFile(Utf8(s.Last()));
    z.SetFileSpec({"*.*"});
    z.SetExtractDir(Utf8(s.t / (cancel ? "out-cancel" : "out")));
    out.count = z.Extract();
  };

  Run missing;
  run(false, missing);
  EXPECT_GE(missing.r.Count(25215), 1);
  bool named = false;
  for (auto& e : missing.r.errors) named |= e.code == 25215 && e.file.find("set.z02") != std::string::npos;
  EXPECT_TRUE(named) << "the report names the missing part";
  // a_noise.bin runs from .z01 into .z02: it must not pass.
  for (auto& e : missing.r.ends)
    if (e.first.find("a_noise.bin") != std::string::npos) {
      EXPECT_FALSE(e.second);
    }
  EXPECT_LT(missing.r.Passed(), 4);
  EXPECT_FALSE(missing.asked.empty());
  EXPECT_EQ(missing.asked.front(), 2);

  Run cancelled;
  run(true, cancelled);
  EXPECT_EQ(cancelled.asked, std::vector<int>{2});  // asked once, then the run ends
  EXPECT_GE(cancelled.r.Count(25361), 1);
  EXPECT_EQ(cancelled.r.Count(25361), static_cast<int>(cancelled.r.errors.size()));  // nothing else once cancelled
  EXPECT_EQ(cancelled.r.Passed(), 0);
  EXPECT_EQ(cancelled.r.ends.size(), 1u);  // the entry that was cut short, nothing after it
}

// The command line finds the parts next to the last one (also under another
// case) and reports a missing one with a failing exit code.
TEST(SplitSetParts, CommandLineFindsPartsAndReportsMissingOne) {
  if (!HaveZip()) GTEST_SKIP() << "zip not installed";
  SplitSet s;
  ASSERT_TRUE(s.Make(kMixed, ""));
  fs::rename(s.t / "set.z01", s.t / "SET.Z01");
  auto tl = [&](const std::string& args) {
    std::string cmd = "cd '" + s.t.path().string() + "' && '" + TL_TLUNZIP + "' " + args +
                      " </dev/null >out.txt 2>err.txt";
    int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  };
  EXPECT_EQ(tl("-q -d out set.zip"), 0) << ReadFile(s.t / "err.txt");
  for (const auto& f : s.files) EXPECT_TRUE(ReadFile(s.t / "out" / f.first) == f.second) << f.first;
  // The entries that reach into the third part (which ones depends on the
  // order zip found the files in).
  std::vector<fs::path> parts;
  for (int n = 1; n < s.volumes; ++n) parts.push_back(s.t / SplitSet::VolumeName(n));
  fs::rename(s.t / "SET.Z01", s.t / "set.z01");
  parts.push_back(s.Last());
  const auto layout = Layout::Read(parts, false);
  ASSERT_TRUE(layout);
  const std::vector<std::string> reaching = layout->EntriesIn(2);
  ASSERT_FALSE(reaching.empty());
  fs::rename(s.t / "set.z01", s.t / "SET.Z01");
  fs::remove(s.t / "set.z03");
  EXPECT_NE(tl("-t set.zip"), 0);
  const std::string err = ReadFile(s.t / "err.txt");
  EXPECT_NE(err.find("set.z03: Error opening file"), std::string::npos) << err;
  EXPECT_NE(err.find("set.z03"), std::string::npos) << err;
  const std::string tested = ReadFile(s.t / "out.txt");
  for (const auto& name : reaching) EXPECT_EQ(tested.find("OK: " + name + "\n"), std::string::npos) << name;
}

// A spanned set: every disk carries the archive under one name, so the host
// swaps the file in place when asked for a disk. The extractor must ask for
// the first disk, then each following one, and check that the disk is right.
TEST(SpannedSet, AsksForEachDiskAndReadsEntriesAcrossThem) {
  if (!HaveZip()) GTEST_SKIP() << "zip not installed";
  SplitSet s;
  std::map<std::string, std::string> files;
  // Stored entries smaller than a disk: each one that crosses a disk end
  // leaves a header behind it on the next disk to recognise the disk by.
  for (int i = 0; i < 9; ++i) files["f" + std::to_string(i) + ".bin"] = Noise(23000 + 977 * i, 10 + i);
  ASSERT_TRUE(s.Make(files, "-0"));
  ASSERT_GE(s.volumes, 4);
  std::vector<std::string> disks;
  for (int i = 1; i < s.volumes; ++i) disks.push_back(ReadFile(s.t / SplitSet::VolumeName(i)));
  disks.push_back(ReadFile(s.Last()));
  const fs::path drive = s.t / "drive" / "set.zip";
  auto insert = [&](size_t n) { WriteFile(drive, disks[n - 1]); };

  // 0: every disk given; 1: the host cancels the request for disk 3;
  // 2: the host never puts disk 3 in (answers without a change).
  for (int variant : {0, 1, 2}) {
    insert(disks.size());  // the host opened the last disk
    TUnZip z;
    Recorder r;
    r.Attach(z);
    std::vector<std::string> requests;
    z.OnGetZipLastDisk = [&](TZipCommon&, bool&) {
      requests.push_back("last");
      insert(disks.size());
    };
    z.OnGetZipFirstDisk = [&](TZipCommon&, bool&) {
      requests.push_back("1");
      insert(1);
    };
    z.OnGetZipNextDisk = [&](TZipCommon&, const std::string& n, bool& cancel) {
      requests.push_back(n);
      if (variant != 0 && n == "3") {
        cancel = variant == 1;
        return;
      }
      insert(static_cast<size_t>(std::stoi(n)));
    };
    z.SetArchiveFile(Utf8(drive));
    z.SetArcType(atZipDS);  // what a removable drive labelled "PKBACK# ..." gives
    z.SetFileSpec({"*.*"});
    z.SetExtractDir(Utf8(s.t / "out"));
    z.Extract();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front(), "1");
    if (variant == 0) {
      EXPECT_TRUE(r.errors.empty()) << r.errors.front().code;
      EXPECT_EQ(r.Passed(), 9);
      for (const auto& f : files) EXPECT_TRUE(ReadFile(s.t / "out" / f.first) == f.second) << f.first;
      // Every disk asked for once, in order (the last one again at the end).
      std::vector<std::string> want = {"1"};
      for (size_t n = 2; n <= disks.size(); ++n) want.push_back(std::to_string(n));
      EXPECT_EQ(requests, want);
    } else {
      if (variant == 1) {
        EXPECT_EQ(requests.back(), "3");
        EXPECT_GE(r.Count(25361), 1);
      } else {
        // Asked a bounded number of times, then reported; the entries on
        // later disks fail without the extractor losing its footing.
        EXPECT_GE(r.Count(25215), 1);
        EXPECT_LE(static_cast<int>(requests.size()), 2 + 9 * (TDiskSpannObj::kMaxRequests + 1));
      }
      EXPECT_LT(r.Passed(), 9);
      EXPECT_GT(r.Passed(), 0);
      for (auto& e : r.ends) {
        if (!e.second) continue;
        std::string p = e.first;
        for (char& ch : p)
          if (ch == '\\') ch = '/';
        EXPECT_TRUE(ReadFile(p) == files[fs::path(p).filename().string()]) << p;
      }
    }
  }

  // Without the event for the disk it needs the run ends with a report.
  insert(disks.size());
  TUnZip z;
  Recorder r;
  r.Attach(z);
  z.SetArchiveFile(Utf8(drive));
  z.SetArcType(atZipDS);
  z.SetFileSpec({"*.*"});
  z.ExtractToVerify();
  ASSERT_EQ(r.Count(25281), 1);
  EXPECT_EQ(r.errors.front().ext, "OnGetZipLastDisk");
  EXPECT_EQ(r.Passed(), 0);
}

TEST(SpannedSet, DiskLabelNumbers) {
  const std::pair<const char*, int> cases[] = {
      {"PKBACK# 001", 1}, {"pkback# 012", 12}, {"PKBACK# 7", 7}, {"PKBACK#", 0},
      {"PKBACK# ", 0},    {"PKBACK# 1a", 0},   {"BACKUP 001", 0}, {"PKBACK# 99999", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ZipDiskLabelToNum(c.first), c.second) << c.first;
}

}  // namespace
