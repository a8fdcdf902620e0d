// What comes out is what went in: Unix modes, symbolic links (and their
// containment), modification times from the extra fields, stored folders and
// their times, side by side with Info-ZIP unzip on archives that zip, bsdtar,
// 7-Zip and Python make at test time. Replacing files: a rename over the old
// one once the new one passed, never a write into it. Partial files and a
// full disk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <map>

#include "engine_test_util.h"
#include "platform/platform.h"

using namespace tl::unzip;
using namespace tl::test;

namespace {

int Sh(const std::string& cmd) {
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

bool Have(const char* tool) { return Sh(std::string("command -v ") + tool + " >/dev/null 2>&1") == 0; }

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// One path of an extracted tree as lstat sees it.
struct Node {
  char kind = '?';  // f file, d folder, l link
  unsigned mode = 0;
  std::string target;  // link
  std::string data;    // file
  long long mtime = 0;
  bool operator==(const Node& o) const = default;
};

std::ostream& operator<<(std::ostream& os, const Node& n) {
  return os << n.kind << " mode " << std::oct << n.mode << std::dec << " mtime " << n.mtime << " target '" << n.target
            << "' " << n.data.size() << " bytes";
}

std::map<std::string, Node> Snapshot(const fs::path& root) {
  std::map<std::string, Node> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    Node n;
    n.mode = st.st_mode & 07777;
    n.mtime = st.st_mtime;
    if (S_ISLNK(st.st_mode)) {
      n.kind = 'l';
      n.target = fs::read_symlink(it->path(), ec).string();
      n.mode = 0;
      n.mtime = 0;  // neither side promises a link's own time
    } else if (S_ISDIR(st.st_mode)) {
      n.kind = 'd';
    } else {
      n.kind = 'f';
      n.data = ReadFile(it->path());
    }
    out[it->path().lexically_relative(root).generic_string()] = n;
  }
  return out;
}

long long Utc(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return static_cast<long long>(timegm(&t));
}

void SetMtime(const fs::path& p, long long t) {
  struct timespec ts[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(t), 0}};
  ::utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW);
}

// The tree every archiver packs: modes, an odd-second time (DOS times keep
// even seconds only), a set-uid bit that must not come back, a link, an
// empty folder and a folder whose time is older than its contents.
struct SourceFile {
  const char* name;
  unsigned mode;
  long long mtime;
};
const SourceFile kFiles[] = {
    {"script.sh", 0755, Utc(2021, 3, 4, 4, 5, 7)},
    {"notes.txt", 0644, Utc(2019, 7, 1, 23, 30, 1)},
    {"private.txt", 0600, Utc(2020, 1, 2, 3, 4, 5)},
    {"readonly.txt", 0444, Utc(2018, 12, 31, 12, 0, 0)},
    {"sub/inner.txt", 0640, Utc(2022, 2, 2, 2, 2, 3)},
};
const long long kEmptyDirTime = Utc(2017, 5, 6, 7, 8, 9);
const long long kSubTime = Utc(2016, 1, 1, 10, 0, 1);

void MakeSource(const fs::path& src) {
  for (const SourceFile& f : kFiles) {
    WriteFile(src / f.name, std::string("contents of ") + f.name + "\n");
    fs::permissions(src / f.name, static_cast<fs::perms>(f.mode));
  }
  WriteFile(src / "setuid", "#!/bin/sh\n");
  ::chmod((src / "setuid").c_str(), 04755);
  SetMtime(src / "setuid", Utc(2015, 6, 7, 8, 9, 11));
  fs::create_symlink("sub/inner.txt", src / "link");
  fs::create_directories(src / "emptydir");
  for (const SourceFile& f : kFiles) SetMtime(src / f.name, f.mtime);
  SetMtime(src / "emptydir", kEmptyDirTime);
  SetMtime(src / "sub", kSubTime);
}

const char* kNames = "script.sh notes.txt private.txt readonly.txt setuid link emptydir sub";

struct Writer {
  const char* name;
  const char* tool;
  std::string command;  // run in the source folder; writes ../a.zip
  bool extraTimes;      // the archive carries UT or NTFS times
};

std::string PythonZip() {
  // Unix entries with DOS times only: the modes and the link ride in the
  // external attributes, as zipfile writes them.
  return "python3 - <<'EOF'\n"
         "import os, stat, zipfile\n"
         "with zipfile.ZipFile('../a.zip', 'w') as z:\n"
         "    for top in '" + std::string(kNames) + "'.split():\n"
         "        paths = [top]\n"
         "        if os.path.isdir(top) and not os.path.islink(top):\n"
         "            paths = [top + '/'] + [top + '/' + n for n in sorted(os.listdir(top))]\n"
         "        for p in paths:\n"
         "            st = os.lstat(p.rstrip('/'))\n"
         "            info = zipfile.ZipInfo(p, __import__('time').localtime(st.st_mtime)[:6])\n"
         "            info.create_system = 3\n"
         "            info.external_attr = (st.st_mode & 0xFFFF) << 16\n"
         "            if p.endswith('/'):\n"
         "                info.external_attr |= 0x10\n"
         "                z.writestr(info, b'')\n"
         "            elif stat.S_ISLNK(st.st_mode):\n"
         "                z.writestr(info, os.readlink(p))\n"
         "            else:\n"
         "                z.writestr(info, open(p, 'rb').read(), zipfile.ZIP_DEFLATED)\n"
         "EOF";
}

const Writer kWriters[] = {
    {"zip", "zip", std::string("zip -q -r -y ../a.zip ") + kNames, true},
    {"bsdtar", "bsdtar", std::string("bsdtar --format zip -cf ../a.zip ") + kNames, true},
    {"7z", "7z", std::string("7z a -tzip -snl ../a.zip ") + kNames + " >/dev/null", true},
    {"python", "python3", PythonZip(), false},
};

class Metadata : public ::testing::TestWithParam<const char*> {};

// tlunzip and unzip give the same files, modes, link targets and times, in
// two time zones; with extra-field times both are the source's own to the
// second, whatever the zone.
TEST_P(Metadata, TlunzipGivesWhatUnzipGives) {
  if (!Have("unzip")) GTEST_SKIP() << "unzip not installed";
  const std::string zone = GetParam();
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(std::string(w.name) + " in TZ=" + zone);
    if (!Have(w.tool)) {
      std::printf("skipped: %s not installed\n", w.tool);
      continue;
    }
    TempDir t;
    MakeSource(t / "src");
    // Archivers that read the time zone for DOS times get the same one.
    ASSERT_EQ(Sh("cd " + Quote(t / "src") + " && TZ=" + zone + " " + w.command), 0);
    const std::string env = "umask 022; TZ=" + zone + " ";
    ASSERT_EQ(Sh("cd " + Quote(t.path()) + " && " + env + "unzip -q a.zip -d ref >/dev/null 2>&1"), 0);
    const int rc = Sh("cd " + Quote(t.path()) + " && " + env + "'" + TL_TLUNZIP + "' -q -d out a.zip 2>err.txt");
    EXPECT_EQ(rc, 0) << ReadFile(t / "err.txt");
    const auto want = Snapshot(t / "ref");
    auto got = Snapshot(t / "out");
    ASSERT_FALSE(want.empty());
    for (const auto& [name, node] : want) {
      SCOPED_TRACE(name);
      auto it = got.find(name);
      if (it == got.end()) {
        ADD_FAILURE() << "missing from tlunzip's output";
        continue;
      }
      // unzip reads no NTFS times on Unix: a 7-Zip archive's DOS times
      // (two-second steps) are all it sees.
      if (w.extraTimes && std::string(w.name) == "7z") {
        Node a = node, b = it->second;
        a.mtime = b.mtime = 0;
        EXPECT_EQ(b, a);
      } else {
        EXPECT_EQ(it->second, node);
      }
    }
    EXPECT_EQ(got.size(), want.size());
    EXPECT_EQ(got["setuid"].mode, 0755u);
    EXPECT_EQ(got["link"].kind, 'l');
    EXPECT_EQ(got["link"].target, "sub/inner.txt");
    EXPECT_EQ(got["emptydir"].kind, 'd');
    if (w.extraTimes) {
      for (const SourceFile& f : kFiles) EXPECT_EQ(got[f.name].mtime, f.mtime) << f.name;
      EXPECT_EQ(got["sub"].mtime, kSubTime);
      EXPECT_EQ(got["emptydir"].mtime, kEmptyDirTime);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(TwoZones, Metadata, ::testing::Values("UTC0", "EST5EDT"));

// ------------------------------------------------------------------ links

ZEntry Link(const std::string& name, const std::string& target) {
  ZEntry e{name, target};
  e.method = 0;
  e.madeBy = 0x0314;
  e.extAttr = 0120777u << 16;
  return e;
}

struct Extraction {
  TempDir t;
  TUnZip z;
  Recorder r;
  fs::path out;
  Extraction() { r.Attach(z); }
  int Extract(const std::vector<ZEntry>& entries) {
    WriteFile(t / "a.zip", BuildZip(entries));
    out = t / "box" / "out";
    fs::create_directories(out);
    z.SetArchiveFile(Utf8(t / "a.zip"));
    z.SetFileSpec({"*.*"});
    z.CreateStoredDirs = true;
    z.SetExtractDir(Utf8(out));
    return z.Extract();
  }
  bool Said(int code, const std::string& part) const {
    for (const auto& e : r.errors)
      if (e.code == code && e.ext.find(part) != std::string::npos) return true;
    return false;
  }
};

// A link whose target leaves the extraction folder is refused with a report
// (no CRC failure beside it); one that stays inside is made.
TEST(Links, ContainedOnesAreMadeEscapingOnesRefused) {
  struct Case {
    std::string name, target;
    bool made;
  };
  const Case cases[] = {
      {"abs", "/etc/passwd", false},
      {"up", "../outside.txt", false},
      {"deep/up2", "../../outside.txt", false},
      {"deep/ok", "../file.txt", true},
      {"same", "file.txt", true},
      {"dot", "./deep/../file.txt", true},
      {"deep/back", "..", true},
      // Lexically inside, but deep/back is a link to the root: through it,
      // ".." leaves the folder.
      {"chain", "deep/back/../outside.txt", false},
  };
  std::vector<ZEntry> entries{ZEntry{"file.txt", "the file"}};
  for (const Case& c : cases) entries.push_back(Link(c.name, c.target));
  Extraction run;
  run.Extract(entries);
  int refused = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = run.out / c.name;
    EXPECT_EQ(fs::is_symlink(p), c.made);
    if (c.made) EXPECT_EQ(fs::read_symlink(p).string(), c.target);
    if (!c.made) EXPECT_FALSE(fs::exists(fs::symlink_status(p)));
    refused += !c.made;
  }
  EXPECT_EQ(run.r.Count(25235), refused);
  EXPECT_EQ(run.r.Count(25151), 0);
  EXPECT_EQ(run.r.Passed(), 1 + static_cast<int>(std::size(cases)) - refused);
  EXPECT_FALSE(fs::exists(run.t / "box" / "outside.txt"));
}

// No entry is ever written through a link: not one the archive made, not
// one planted in the extraction folder.
TEST(Links, NothingIsWrittenThroughALink) {
  Extraction run;
  fs::create_directories(run.t / "box" / "elsewhere");
  fs::create_directories(run.t / "box" / "out" / "sub");
  fs::create_symlink("../elsewhere", run.t / "box" / "out" / "planted");
  const int n = run.Extract({Link("inside", "sub"), ZEntry{"inside/owned.txt", "through the archive's link"},
                             ZEntry{"planted/owned.txt", "through a planted link"},
                             ZEntry{"planted/deeper/owned.txt", "through a planted link, deeper"}});
  EXPECT_EQ(n, 1);
  EXPECT_TRUE(fs::is_symlink(run.out / "inside"));
  EXPECT_FALSE(fs::exists(run.out / "sub" / "owned.txt"));
  EXPECT_TRUE(fs::is_empty(run.t / "box" / "elsewhere"));
  EXPECT_EQ(run.r.Count(25215), 3);
  EXPECT_TRUE(run.Said(25215, "symbolic link inside"));
  EXPECT_TRUE(run.Said(25215, "symbolic link planted"));
}

// ------------------------------------------------------------------ times

// The extended-timestamp and NTFS fields give the time in UTC, to the
// second (NTFS: finer), whatever the local zone; without them the DOS time
// is read as local time. Folders get theirs after their contents.
TEST(Times, ExtraFieldsDecideInEveryZone) {
  const long long ut = Utc(2021, 3, 4, 4, 5, 7);
  const long long nt = Utc(2023, 8, 9, 10, 11, 13);
  std::string utField;
  Put16(utField, 0x5455);
  Put16(utField, 5);
  utField += '\x01';
  Put32(utField, static_cast<uint32_t>(ut));
  std::string ntField;
  Put16(ntField, 0x000A);
  Put16(ntField, 32);
  Put32(ntField, 0);
  Put16(ntField, 1);
  Put16(ntField, 24);
  const uint64_t ft = static_cast<uint64_t>(nt) * 10000000ull + 116444736000000000ull + 5000000;  // .5 s
  for (int i = 0; i < 3; ++i) Put64(ntField, ft);
  const uint32_t dos = (41u << 25) | (3u << 21) | (4u << 16) | (4u << 11) | (5u << 5) | 4u;  // 2021-03-04 04:05:08
  ZEntry a{"ut.txt", "ut"};
  a.dosTime = dos;
  a.localExtra = utField;
  a.centralExtra = utField;
  ZEntry b{"ntfs.txt", "ntfs"};
  b.dosTime = dos;
  b.centralExtra = ntField;  // in the directory only, as Windows archivers put it
  ZEntry c{"dos.txt", "dos"};
  c.dosTime = dos;
  ZEntry d{"folder/", ""};
  d.method = 0;
  d.extAttr = 0x10;
  d.localExtra = utField;
  d.centralExtra = utField;
  ZEntry e{"folder/later.txt", "written after the folder's entry"};
  const char* saved = std::getenv("TZ");
  const std::string keep = saved ? saved : "";
  for (const char* zone : {"UTC0", "EST5EDT", "Asia/Kolkata"}) {
    SCOPED_TRACE(zone);
    setenv("TZ", zone, 1);
    tzset();
    Extraction run;
    run.Extract({a, b, c, d, e});
    auto mtime = [&](const char* name) {
      struct stat st {};
      ::stat((run.out / name).c_str(), &st);
      return std::pair<long long, long>(st.st_mtime, st.st_mtim.tv_nsec);
    };
    EXPECT_EQ(mtime("ut.txt"), std::make_pair(ut, 0L));
    EXPECT_EQ(mtime("ntfs.txt"), std::make_pair(nt, 500000000L));
    std::tm local{};
    local.tm_year = 2021 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 4;
    local.tm_hour = 4;
    local.tm_min = 5;
    local.tm_sec = 8;
    local.tm_isdst = -1;
    EXPECT_EQ(mtime("dos.txt").first, static_cast<long long>(std::mktime(&local)));
    EXPECT_EQ(mtime("folder").first, ut);
  }
  if (saved)
    setenv("TZ", keep.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// ------------------------------------------------------------------ replacing

// An existing file is replaced by a rename once the new one passed: its
// hard links elsewhere keep the old contents, a program running from it can
// be replaced, a failed entry leaves it as it was, and a refusal says why.
TEST(Replacing, TheOldFileIsReplacedNeverWrittenInto) {
  struct Case {
    const char* what;
    ZEntry entry;
    std::function<void(const fs::path& out, const fs::path& file)> before;
    bool replaced;
    const char* reason;  // in the report's extra text, for a refusal
  };
  ZEntry good{"f.bin", "new contents"};
  ZEntry bad = good;
  bad.forceCrc = 0x12345678;
  ZEntry program{"f.bin", "new program"};
  pid_t running = -1;
  std::vector<Case> cases = {
      {"hard link elsewhere", good, [](const fs::path& out, const fs::path& f) { fs::create_hard_link(f, out / ".." / "linked"); },
       true, ""},
      {"busy executable", program,
       [&](const fs::path&, const fs::path& f) {
         fs::copy_file("/bin/sleep", f, fs::copy_options::overwrite_existing);
         fs::permissions(f, fs::perms::owner_all);
         running = fork();
         if (running == 0) {
           execl(f.c_str(), "sleep", "30", static_cast<char*>(nullptr));
           _exit(127);
         }
         // Busy once the program runs from it.
         for (int i = 0; i < 200 && fs::exists("/proc/" + std::to_string(running) + "/exe"); ++i) {
           if (fs::read_symlink("/proc/" + std::to_string(running) + "/exe").filename() == f.filename()) break;
           usleep(10000);
         }
       },
       true, ""},
      {"failed entry", bad, [](const fs::path&, const fs::path&) {}, false, ""},
      {"read-only file", good, [](const fs::path&, const fs::path& f) { fs::permissions(f, fs::perms::owner_read); },
       false, "read-only"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Extraction run;
    const fs::path out = run.t / "box" / "out";
    fs::create_directories(out);
    const fs::path file = out / "f.bin";
    WriteFile(file, "old contents");
    c.before(out, file);
    const std::string old = ReadFile(file);
    run.Extract({c.entry});
    if (running > 0) {
      kill(running, SIGKILL);
      waitpid(running, nullptr, 0);
      running = -1;
    }
    EXPECT_EQ(ReadFile(file), c.replaced ? c.entry.data : old);
    EXPECT_EQ(run.r.Passed(), c.replaced ? 1 : 0);
    if (fs::exists(out / ".." / "linked")) EXPECT_EQ(ReadFile(out / ".." / "linked"), "old contents");
    if (*c.reason) EXPECT_TRUE(run.Said(25215, c.reason)) << c.reason;
    // Nothing is left under a temporary name.
    EXPECT_EQ(ListTree(out), std::vector<std::string>{"f.bin"});
  }
}

// ------------------------------------------------------------------ partial files

// A failed entry's file never gets the entry's date; a cancelled one is not
// left at all (neither under its name nor under a temporary one).
TEST(PartialFiles, NeverDatedAndRemovedWhenCut) {
  const uint32_t dos2001 = (21u << 25) | (1u << 21) | (1u << 16);
  ZEntry bad{"bad.txt", "contents"};
  bad.forceCrc = 0x12345678;
  bad.dosTime = dos2001;
  ZEntry big{"big.bin", std::string(3 << 20, 'x')};
  big.dosTime = dos2001;
  big.method = 0;
  {
    Extraction run;
    const std::time_t before = std::time(nullptr) - 5;
    run.Extract({bad});
    EXPECT_EQ(ReadFile(run.out / "bad.txt"), "contents");  // kept, as every peer keeps it
    struct stat st {};
    ::stat((run.out / "bad.txt").c_str(), &st);
    EXPECT_GE(st.st_mtime, before);
  }
  {
    Extraction run;
    int blocks = 0;
    run.z.OnProgress = [&](TZipCommon& z, uint8_t, uint8_t) {
      if (++blocks == 3) z.SetCancel(true);
    };
    run.Extract({big});
    EXPECT_TRUE(ListTree(run.out).empty()) << ListTree(run.out).front();
  }
}

// A full disk (a file size limit here): one report naming the file and what
// it needs, no CRC failure, the partial file removed, the run stopped.
TEST(PartialFiles, FullDiskStopsTheRunWithOneReport) {
  if (!Have("bash")) GTEST_SKIP() << "bash not installed";
  TempDir t;
  ZEntry big{"big.bin", std::string(4 << 20, 'b')};
  ZEntry stored = big;
  stored.name = "stored.bin";
  stored.method = 0;
  ZEntry later{"later.txt", "after the full disk"};
  for (const ZEntry& first : {big, stored}) {
    SCOPED_TRACE(first.name);
    WriteFile(t / "a.zip", BuildZip({first, later}));
    fs::remove_all(t / "out");
    const int rc = Sh("cd " + Quote(t.path()) + " && bash -c \"trap '' XFSZ; ulimit -f 1024; exec '" +
                      TL_TLUNZIP + "' -q -d out a.zip\" 2>err.txt");
    const std::string err = ReadFile(t / "err.txt");
    EXPECT_NE(rc, 0);
    size_t lines = 0;
    for (char ch : err) lines += ch == '\n';
    EXPECT_EQ(lines, 1u) << err;
    EXPECT_NE(err.find("out/" + first.name + ": disk full (needs "), std::string::npos) << err;
    EXPECT_EQ(err.find("CRC"), std::string::npos) << err;
    EXPECT_TRUE(ListTree(t / "out").empty()) << ListTree(t / "out").front();
  }
}

}  // namespace
