// Split sets whose records lie across part boundaries, generated at test time.
//
// Info-ZIP zip -s: the part size stays 64 KB and a stored padding entry in
// front is sized from the set's own layout (made once, measured, made again)
// so that the record aimed at lands on a boundary: a local header, an entry's
// data, a data descriptor (-sp), the central directory (begun in one part and
// ended in the next), the ZIP64 end record (-fz) and the end record. zip
// never cuts a record itself: it ends the part early and begins the next
// with the record, so for those kinds the test asks that a part begins at the
// record (and checks that the directory really runs over). It writes the
// ZIP64 end record, its locator and the end record as one block: where that
// block begins a part, the end records still carry the number of the part
// before. Sets of many entries have a directory over three parts or more.
//
// Byte splits (7-Zip's volumes, name.zip.001, name.zip.002, ...: one archive
// cut at any byte): the cut is put inside each record kind, so that every
// header and end record begins in one volume and ends in the next.
//
// Every intact set extracts byte-identical with nothing reported; damaged
// sets (a part missing, cut short, two swapped) report and never pass.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

#include "engine_test_util.h"
#include "split_layout.h"

using namespace tl::unzip;
using namespace tl::test;

namespace {

bool Have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

int ExitCode(const std::string& cmd) {
  const int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string Noise(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>(seed >> 23);
  }
  return s;
}

std::string Words(size_t n, uint32_t seed) {
  static const char* const w[] = {"part ", "split ", "record ", "boundary ", "crc ", "header ", "\n"};
  std::string s;
  while (s.size() < n) {
    seed = seed * 1103515245u + 12345u;
    s += w[(seed >> 16) % 7];
  }
  s.resize(n);
  return s;
}

// ------------------------------------------------------------------ sets

using Files = std::vector<std::pair<std::string, std::string>>;  // in the order given to zip

struct ZipSet {
  TempDir t;
  Files files;
  std::vector<fs::path> parts;  // .z01, .z02, ..., .zip

  // zip -s 64k with `options`, the files named in order ("-sp" answers the
  // pauses itself).
  bool Make(const Files& content, const std::string& options) {
    files = content;
    for (const auto& entry : fs::directory_iterator(t.path())) fs::remove_all(entry.path());
    std::string names;
    for (const auto& f : files) {
      WriteFile(t / "src" / f.first, f.second);
      names += " '" + f.first + "'";
    }
    // -sp pauses after each part for the next disk: yes answers.
    const bool pauses = options.find("-sp") != std::string::npos;
    if (ExitCode("cd " + Quote(t / "src") + " && " + (pauses ? "yes '' | " : "") + "zip -q -s 64k " + options +
                 " ../set.zip" + names + (pauses ? "" : " </dev/null") + " >/dev/null 2>&1") != 0)
      return false;
    parts.clear();
    for (int n = 1;; ++n) {
      char b[16];
      std::snprintf(b, sizeof b, "set.z%02d", n);
      if (!fs::exists(t / b)) break;
      parts.push_back(t / b);
    }
    parts.push_back(t / "set.zip");
    return fs::exists(parts.back());
  }
  std::optional<Layout> Read() const { return Layout::Read(parts, false); }
};

struct RunResult {
  int count = 0;
  Recorder r;
};

RunResult Extract(const fs::path& archive, const fs::path& out, const std::string& password = "") {
  RunResult res;
  TUnZip z;
  res.r.Attach(z);
  z.SetArchiveFile(Utf8(archive));
  if (!password.empty()) z.SetPassword(password);
  z.SetFileSpec({"*.*"});
  z.SetExtractDir(Utf8(out));
  res.count = z.Extract();
  return res;
}

// Everything extracted, byte for byte, and nothing reported.
void ExpectWhole(const RunResult& res, const fs::path& out, const Files& files, const std::string& what) {
  EXPECT_EQ(res.count, static_cast<int>(files.size())) << what;
  EXPECT_TRUE(res.r.errors.empty()) << what << ": " << res.r.errors.front().code << " " << res.r.errors.front().file
                                    << " " << res.r.errors.front().ext;
  EXPECT_EQ(res.r.Passed(), static_cast<int>(files.size())) << what;
  for (const auto& f : files) EXPECT_TRUE(ReadFile(out / f.first) == f.second) << what << ": " << f.first;
}

// Damaged: something said, fewer entries than the set holds passed, and
// whatever passed is the right bytes.
void ExpectReportedLoss(const RunResult& res, const fs::path& out, const Files& files, const std::string& what) {
  EXPECT_FALSE(res.r.errors.empty()) << what;
  EXPECT_LT(res.r.Passed(), static_cast<int>(files.size())) << what;
  for (const auto& e : res.r.ends) {
    if (!e.second) continue;
    std::string p = e.first;
    for (char& c : p)
      if (c == '\\') c = '/';
    const std::string name = fs::relative(fs::path(p), out).generic_string();
    for (const auto& f : files)
      if (f.first == name) {
        EXPECT_TRUE(ReadFile(p) == f.second) << what << ": " << name;
      }
  }
}

// ------------------------------------------------------------------ zip -s matrix

struct ZipCase {
  const char* name;
  const char* options;
  Kind kind;
  size_t entry;  // for the per-entry kinds, in the order the files are given
  const char* password = "";
};

// The files after the padding entry: noise and text, small and large.
Files Contents(size_t pad) {
  return {{"0pad.bin", Noise(pad, 7)},
          {"1noise.bin", Noise(30000, 1)},
          {"2words.txt", Words(90000, 2)},
          {"3small.txt", "a small one between the big ones\n"},
          {"4noise.bin", Noise(20000, 3)}};
}

class ZipSplitMatrix : public ::testing::TestWithParam<ZipCase> {};

TEST_P(ZipSplitMatrix, RecordOnAPartBoundaryExtractsWhole) {
  if (!Have("zip")) GTEST_SKIP() << "zip not installed";
  const ZipCase& c = GetParam();
  constexpr int64_t kPart = 65536;
  ZipSet s;
  size_t pad = 1000;
  bool placed = false;
  for (int attempt = 0; attempt < 8 && !placed; ++attempt) {
    ASSERT_TRUE(s.Make(Contents(pad), c.options)) << c.name;
    const auto l = s.Read();
    ASSERT_TRUE(l) << c.name << ": the set's layout cannot be read";
    const Span target = l->Of(c.kind, c.entry);
    ASSERT_TRUE(target.Present()) << c.name << ": no " << KindName(c.kind);
    placed = c.kind == Kind::Directory ? l->Crosses(target) : l->Meets(target);
    if (placed) break;
    // Move the record so that the next boundary falls inside it: the padding
    // entry is stored, so everything after it moves by as much as it grows.
    size_t part = 0;
    while (part + 1 < l->partStart.size() && l->partStart[part + 1] <= target.begin) ++part;
    const int64_t length = target.end - target.begin;
    const int64_t into = std::max<int64_t>(1, length / 2);
    int64_t delta = l->partStart[part] + kPart - into - target.begin;
    while (delta < 0) delta += kPart;
    pad += static_cast<size_t>(delta);
  }
  ASSERT_TRUE(placed) << c.name << ": the " << KindName(c.kind) << " could not be put on a boundary";
  const auto res = Extract(s.parts.back(), s.t / "out", c.password);
  ExpectWhole(res, s.t / "out", s.files, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    ZipS, ZipSplitMatrix,
    ::testing::Values(ZipCase{"LocalHeader", "-0", Kind::LocalHeader, 2},
                      ZipCase{"LocalHeaderDeflated", "", Kind::LocalHeader, 3},
                      ZipCase{"Data", "", Kind::Data, 2},
                      ZipCase{"Descriptor", "-0 -sp", Kind::Descriptor, 1},
                      ZipCase{"DescriptorDeflated", "-sp", Kind::Descriptor, 2},
                      ZipCase{"Directory", "-0", Kind::Directory, 0},
                      ZipCase{"DirectoryDeflated", "", Kind::Directory, 0},
                      ZipCase{"DirectoryZip64", "-0 -fz", Kind::Directory, 0},
                      ZipCase{"CentralHeader", "-0", Kind::CentralHeader, 3},
                      ZipCase{"Zip64End", "-0 -fz", Kind::Zip64End, 0},
                      ZipCase{"EndRecord", "-0", Kind::EndRecord, 0},
                      ZipCase{"DirectoryEncrypted", "-0 -P Vol-pass", Kind::Directory, 0, "Vol-pass"}),
    [](const auto& i) { return std::string(i.param.name); });

// Many entries: the directory alone fills three parts or more.
TEST(ZipSplitSets, DirectoryOverThreeParts) {
  if (!Have("zip")) GTEST_SKIP() << "zip not installed";
  for (const char* options : {"", "-fz"}) {
    ZipSet s;
    Files files;
    for (int i = 0; i < 1400; ++i) {
      char name[96];
      std::snprintf(name, sizeof name, "a folder with a long name/entry number %04d with some more words.txt", i);
      files.emplace_back(name, i % 7 == 0 ? Noise(900 + i, static_cast<uint32_t>(i)) : "entry " + std::to_string(i));
    }
    ASSERT_TRUE(s.Make(files, options));
    const auto l = s.Read();
    ASSERT_TRUE(l);
    ASSERT_GE(l->PartsUnder(l->directory), 3) << options;
    const auto res = Extract(s.parts.back(), s.t / "out");
    ExpectWhole(res, s.t / "out", s.files, std::string("many entries ") + options);
  }
}

// A spanned set (one file name on every disk, the host swapping the disks)
// whose directory begins on one disk and ends on the next: the directory's
// first disk is asked for, then the next; each disk is checked by the header
// expected on it.
TEST(ZipSplitSets, SpannedDirectoryOverTwoDisks) {
  if (!Have("zip")) GTEST_SKIP() << "zip not installed";
  ZipSet s;
  Files files;
  for (int i = 0; i < 500; ++i) {
    char name[96];
    std::snprintf(name, sizeof name, "spanned/entry number %04d of a directory over two disks.txt", i);
    files.emplace_back(name, i % 9 == 0 ? Noise(700 + i, static_cast<uint32_t>(i)) : "entry " + std::to_string(i));
  }
  ASSERT_TRUE(s.Make(files, "-0"));
  const auto l = s.Read();
  ASSERT_TRUE(l);
  ASSERT_GE(l->PartsUnder(l->directory), 2);
  std::vector<std::string> disks;
  for (const auto& p : s.parts) disks.push_back(ReadFile(p));
  const fs::path drive = s.t / "drive" / "set.zip";
  auto insert = [&](size_t n) { WriteFile(drive, disks[n - 1]); };
  insert(disks.size());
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
  z.OnGetZipNextDisk = [&](TZipCommon&, const std::string& n, bool&) {
    requests.push_back(n);
    insert(static_cast<size_t>(std::stoi(n)));
  };
  z.SetArchiveFile(Utf8(drive));
  z.SetArcType(atZipDS);
  z.SetFileSpec({"*.*"});
  z.SetExtractDir(Utf8(s.t / "out"));
  EXPECT_EQ(z.Extract(), static_cast<int>(files.size()));
  EXPECT_TRUE(r.errors.empty()) << r.errors.front().code << " " << r.errors.front().ext;
  EXPECT_EQ(r.Passed(), static_cast<int>(files.size()));
  for (const auto& f : files) EXPECT_TRUE(ReadFile(s.t / "out" / f.first) == f.second) << f.first;
  // The directory's disks, then the disks with entries from the first on,
  // each once.
  std::vector<std::string> want;
  const size_t last = disks.size();
  for (size_t n = last - static_cast<size_t>(l->PartsUnder(l->directory)) + 1; n <= last; ++n)
    want.push_back(std::to_string(n));
  for (size_t n = 1; n <= last && !l->EntriesIn(n - 1).empty(); ++n) want.push_back(std::to_string(n));
  EXPECT_EQ(requests, want);
}

// Damaged sets: the entries the damage reaches are reported, never passed,
// and the command line does not say success.
TEST(ZipSplitSets, DamagedSetsReportAndNeverPass) {
  if (!Have("zip")) GTEST_SKIP() << "zip not installed";
  Files files;
  for (int i = 0; i < 700; ++i) {
    char name[80];
    std::snprintf(name, sizeof name, "folder/entry %04d with a name long enough.bin", i);
    files.emplace_back(name, Noise(i % 5 == 0 ? 2500 : 40, static_cast<uint32_t>(i)));
  }
  ZipSet base;
  ASSERT_TRUE(base.Make(files, "-0"));
  const auto l = base.Read();
  ASSERT_TRUE(l);
  ASSERT_GE(base.parts.size(), 5u);
  ASSERT_GE(l->PartsUnder(l->directory), 2);
  // The part the directory begins in.
  size_t dirPart = 0;
  while (dirPart + 1 < l->partStart.size() && l->partStart[dirPart + 1] <= l->directory.begin) ++dirPart;
  ASSERT_LT(dirPart + 1, base.parts.size());

  struct Damage {
    std::string name;
    std::function<void(const std::vector<fs::path>&)> apply;
  };
  auto cut = [](const fs::path& p, int64_t by) { fs::resize_file(p, fs::file_size(p) - static_cast<uintmax_t>(by)); };
  const std::vector<Damage> damages = {
      {"middle part missing", [](const std::vector<fs::path>& p) { fs::remove(p[1]); }},
      {"middle part cut short", [&](const std::vector<fs::path>& p) { cut(p[1], 5000); }},
      {"two parts swapped",
       [](const std::vector<fs::path>& p) {
         fs::rename(p[1], p[1].string() + ".x");
         fs::rename(p[2], p[1]);
         fs::rename(p[1].string() + ".x", p[2]);
       }},
      {"directory's first part missing", [&](const std::vector<fs::path>& p) { fs::remove(p[dirPart]); }},
      {"directory's first part cut short", [&](const std::vector<fs::path>& p) { cut(p[dirPart], 300); }},
  };
  for (const auto& d : damages) {
    TempDir t;
    std::vector<fs::path> parts;
    for (const auto& p : base.parts) {
      fs::copy_file(p, t / p.filename().string());
      parts.push_back(t / p.filename().string());
    }
    d.apply(parts);
    const auto res = Extract(parts.back(), t / "out");
    ExpectReportedLoss(res, t / "out", files, d.name);
    EXPECT_NE(ExitCode("cd " + Quote(t.path()) + " && '" + TL_TLUNZIP + "' -qq -t set.zip </dev/null >/dev/null 2>&1"),
              0)
        << d.name;
  }
}

// The set of the report: 10 files in 11 folders, zip -r -s 64k, the directory
// begun near the end of the second-to-last part. The command line lists and
// tests all 21 entries.
TEST(ZipSplitSets, CommandLineTestsEveryEntryOfADirectoryOverTwoParts) {
  if (!Have("zip")) GTEST_SKIP() << "zip not installed";
  TempDir t;
  size_t last = 20000;
  std::optional<Layout> l;
  std::vector<fs::path> parts;
  for (int attempt = 0; attempt < 8; ++attempt) {
    for (const auto& e : fs::directory_iterator(t.path())) fs::remove_all(e.path());
    for (int i = 0; i < 10; ++i) {
      const std::string folder = "tree/folder" + std::to_string(i);
      WriteFile(t / folder / ("file" + std::to_string(i) + ".bin"), Noise(i == 9 ? last : 60000, 40u + i));
    }
    ASSERT_EQ(ExitCode("cd " + Quote(t.path()) + " && zip -q -r -s 64k ex.zip tree >/dev/null 2>&1"), 0);
    parts.clear();
    for (int n = 1;; ++n) {
      char b[16];
      std::snprintf(b, sizeof b, "ex.z%02d", n);
      if (!fs::exists(t / b)) break;
      parts.push_back(t / b);
    }
    parts.push_back(t / "ex.zip");
    l = Layout::Read(parts, false);
    ASSERT_TRUE(l);
    if (l->Crosses(l->directory)) break;
    // The directory's first half before the boundary: the last file moves it.
    const int64_t boundary = (l->directory.begin / 65536 + 1) * 65536;
    int64_t delta = boundary - (l->directory.end - l->directory.begin) / 2 - l->directory.begin;
    while (delta < 0) delta += 65536;
    last += static_cast<size_t>(delta);
  }
  ASSERT_TRUE(l->Crosses(l->directory));
  ASSERT_EQ(l->entries, 21u);
  const std::string run = "cd " + Quote(t.path()) + " && '" + TL_TLUNZIP + "' ";
  ASSERT_EQ(ExitCode(run + "-t ex.zip </dev/null >test.txt 2>err.txt"), 0) << ReadFile(t / "err.txt");
  const std::string tested = ReadFile(t / "test.txt");
  int ok = 0;
  for (size_t at = tested.find("OK"); at != std::string::npos; at = tested.find("OK", at + 2)) ++ok;
  EXPECT_EQ(ok, 21) << tested;
  ASSERT_EQ(ExitCode(run + "-l ex.zip </dev/null >list.txt 2>err.txt"), 0) << ReadFile(t / "err.txt");
  const std::string listed = ReadFile(t / "list.txt");
  for (int i = 0; i < 10; ++i) {
    EXPECT_NE(listed.find("folder" + std::to_string(i) + "/file" + std::to_string(i) + ".bin"), std::string::npos)
        << listed;
    EXPECT_NE(listed.find("tree/folder" + std::to_string(i) + "/\n"), std::string::npos) << listed;
  }
}

// ------------------------------------------------------------------ byte splits

// name.zip.001, .002, ... of `volume` bytes each, as 7-Zip cuts them.
std::vector<fs::path> CutIntoVolumes(const fs::path& archive, int64_t volume) {
  const std::string bytes = ReadFile(archive);
  std::vector<fs::path> out;
  for (int64_t at = 0, n = 1; at < static_cast<int64_t>(bytes.size()); at += volume, ++n) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%03d", static_cast<int>(n));
    out.push_back(archive.string() + suffix);
    WriteFile(out.back(), bytes.substr(static_cast<size_t>(at), static_cast<size_t>(volume)));
  }
  return out;
}

struct ByteCase {
  const char* name;
  const char* make;  // shell command run in src/, writing ../x.zip
  Kind kind;
  size_t entry;
};

class ByteSplitMatrix : public ::testing::TestWithParam<ByteCase> {};

Files ByteSplitFiles() {
  return {{"a.bin", Noise(3000, 11)}, {"b.txt", Words(20000, 12)}, {"c.txt", "small\n"}, {"d.bin", Noise(5000, 13)}};
}

TEST_P(ByteSplitMatrix, EveryRecordKindCutInTwoExtractsWhole) {
  const ByteCase& c = GetParam();
  const std::string tool = std::string(c.make).substr(0, std::string(c.make).find(' '));
  if (!Have(tool)) GTEST_SKIP() << tool << " not installed";
  TempDir t;
  const Files files = ByteSplitFiles();
  for (const auto& f : files) WriteFile(t / "src" / f.first, f.second);
  ASSERT_EQ(ExitCode("cd " + Quote(t / "src") + " && (" + c.make + ") >/dev/null 2>&1"), 0) << c.make;
  const auto l = Layout::Read({t / "x.zip"}, true);
  ASSERT_TRUE(l) << c.name;
  const Span target = l->Of(c.kind, c.entry);
  ASSERT_TRUE(target.Present()) << c.name << ": no " << KindName(c.kind);
  // The first cut falls inside the record.
  const int64_t volume = target.begin + std::max<int64_t>(1, (target.end - target.begin) / 2);
  const auto volumes = CutIntoVolumes(t / "x.zip", volume);
  ASSERT_GE(volumes.size(), 2u);
  const auto res = Extract(volumes.front(), t / "out");
  ExpectWhole(res, t / "out", files, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, ByteSplitMatrix,
    ::testing::Values(ByteCase{"LocalHeader", "zip -q ../x.zip a.bin b.txt c.txt d.bin", Kind::LocalHeader, 1},
                      ByteCase{"Data", "zip -q ../x.zip a.bin b.txt c.txt d.bin", Kind::Data, 1},
                      ByteCase{"Descriptor", "zip -q - a.bin b.txt c.txt d.bin | cat > ../x.zip", Kind::Descriptor, 1},
                      ByteCase{"CentralHeader", "zip -q ../x.zip a.bin b.txt c.txt d.bin", Kind::CentralHeader, 2},
                      ByteCase{"Zip64End", "zip -q -fz ../x.zip a.bin b.txt c.txt d.bin", Kind::Zip64End, 0},
                      ByteCase{"Locator", "zip -q -fz ../x.zip a.bin b.txt c.txt d.bin", Kind::Locator, 0},
                      ByteCase{"EndRecord", "zip -q ../x.zip a.bin b.txt c.txt d.bin", Kind::EndRecord, 0},
                      ByteCase{"EndRecordZip64", "zip -q -fz ../x.zip a.bin b.txt c.txt d.bin", Kind::EndRecord, 0},
                      ByteCase{"SevenZipCentralHeader", "7z a -tzip ../x.zip a.bin b.txt c.txt d.bin",
                               Kind::CentralHeader, 1}),
    [](const auto& i) { return std::string(i.param.name); });

// 7-Zip's own volumes, given the first: read whole; a volume missing between
// others: refused, naming it, with nothing extracted.
TEST(SevenZipVolumes, FirstVolumeReadsTheWholeArchiveAndAGapIsRefused) {
  if (!Have("7z")) GTEST_SKIP() << "7z not installed";
  TempDir t;
  Files files = ByteSplitFiles();
  files.emplace_back("e.bin", Noise(250000, 14));
  for (const auto& f : files) WriteFile(t / "src" / f.first, f.second);
  ASSERT_EQ(ExitCode("cd " + Quote(t / "src") + " && 7z a -tzip -v100k ../x.zip . >/dev/null 2>&1"), 0);
  ASSERT_TRUE(fs::exists(t / "x.zip.003"));
  const auto res = Extract(t / "x.zip.001", t / "out");
  ExpectWhole(res, t / "out", files, "7z -v100k");
  const std::string run = "cd " + Quote(t.path()) + " && '" + TL_TLUNZIP + "' ";
  EXPECT_EQ(ExitCode(run + "-t x.zip.001 </dev/null >out.txt 2>err.txt"), 0) << ReadFile(t / "err.txt");

  fs::rename(t / "x.zip.002", t / "away.002");
  const auto gap = Extract(t / "x.zip.001", t / "out-gap");
  EXPECT_EQ(gap.count, 0);
  EXPECT_EQ(gap.r.Passed(), 0);
  ASSERT_GE(gap.r.Count(25215), 1);
  bool named = false;
  for (const auto& e : gap.r.errors) named |= e.file.find("x.zip.002") != std::string::npos;
  EXPECT_TRUE(named) << "the report names the missing volume";
  EXPECT_NE(ExitCode(run + "-t x.zip.001 </dev/null >out.txt 2>err.txt"), 0);
  EXPECT_NE(ReadFile(t / "err.txt").find("x.zip.002"), std::string::npos) << ReadFile(t / "err.txt");
}

}  // namespace
