// The directory and what happens when it is damaged: archives made at test
// time by real archivers, then damaged on purpose. For every case the test
// knows the truth: which entries are intact (they must extract byte-identical
// and pass), which are damaged or lost (they must be reported), the report
// that must appear and tlunzip's exit code.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>

#include "engine_test_util.h"

using namespace tl::unzip;
using namespace tl::test;

namespace {

bool Have(const char* tool) {
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

uint16_t Get16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8));
}
uint32_t Get32(const std::string& s, size_t at) { return Get16(s, at) | (static_cast<uint32_t>(Get16(s, at + 2)) << 16); }
uint64_t Get64(const std::string& s, size_t at) { return Get32(s, at) | (static_cast<uint64_t>(Get32(s, at + 4)) << 32); }
void Set16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void Set32(std::string& s, size_t at, uint32_t v) {
  Set16(s, at, v & 0xFFFF);
  Set16(s, at + 2, v >> 16);
}
void Set64(std::string& s, size_t at, uint64_t v) {
  Set32(s, at, static_cast<uint32_t>(v));
  Set32(s, at + 4, static_cast<uint32_t>(v >> 32));
}

// Where the records of an intact archive lie.
struct Layout {
  size_t end = 0;                      // the end record
  size_t zip64End = std::string::npos;  // the ZIP64 end record, when there is one
  size_t directory = 0;                // the first central header
  std::vector<size_t> central, local;  // per entry, in directory order
};

Layout Parse(const std::string& z) {
  Layout l;
  l.end = z.rfind(std::string("PK\x05\x06", 4));
  if (l.end >= 20 && Get32(z, l.end - 20) == 0x07064B50) l.zip64End = l.end - 76;
  const uint64_t size = l.zip64End != std::string::npos ? Get64(z, l.zip64End + 40) : Get32(z, l.end + 12);
  l.directory = (l.zip64End != std::string::npos ? l.zip64End : l.end) - size;
  for (size_t p = l.directory; Get32(z, p) == 0x02014B50;) {
    l.central.push_back(p);
    uint64_t offset = Get32(z, p + 42);
    const size_t nameLen = Get16(z, p + 28), extraLen = Get16(z, p + 30);
    if (offset == 0xFFFFFFFF) {
      // The ZIP64 block: the sizes that are placeholders come first.
      for (size_t e = p + 46 + nameLen; e + 4 <= p + 46 + nameLen + extraLen;) {
        if (Get16(z, e) == 1) {
          size_t v = e + 4;
          if (Get32(z, p + 24) == 0xFFFFFFFF) v += 8;
          if (Get32(z, p + 20) == 0xFFFFFFFF) v += 8;
          offset = Get64(z, v);
        }
        e += 4 + Get16(z, e + 2);
      }
    }
    l.local.push_back(static_cast<size_t>(offset));
    p += 46 + nameLen + extraLen + Get16(z, p + 32);
  }
  return l;
}

// The files every archive holds, in this order.
const std::vector<std::pair<std::string, std::string>>& Files() {
  static const std::vector<std::pair<std::string, std::string>> files = [] {
    std::mt19937 rng(11);
    std::string random(3000, '\0');
    for (char& c : random) c = static_cast<char>(rng());
    std::string text;
    while (text.size() < 20000) text += "the directory and the local headers " + std::to_string(text.size()) + "\n";
    return std::vector<std::pair<std::string, std::string>>{
        {"a.txt", std::string(5000, 'a')}, {"b.bin", random}, {"sub/c.txt", text}, {"d.txt", "d\n"}};
  }();
  return files;
}

struct Maker {
  const char* name;
  const char* tool;
  const char* command;  // run in the source folder; {zip} is the archive
  bool sizedLocals;     // local headers carry sizes (a walk of them needs no data descriptor)
  bool zip64;
};

const Maker kMakers[] = {
    {"zip", "zip", "zip -q -X {zip} a.txt b.bin sub/c.txt d.txt", true, false},
    {"zip -fz", "zip", "zip -q -X -fz {zip} a.txt b.bin sub/c.txt d.txt", true, true},
    {"python", "python3",
     "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED); "
     "[z.write(n) for n in ('a.txt','b.bin','sub/c.txt','d.txt')]; z.close()\" {zip}",
     true, false},
    {"7z", "7z", "7z a -tzip {zip} a.txt b.bin sub/c.txt d.txt", true, false},
    {"bsdtar", "bsdtar", "bsdtar --format zip -cf {zip} a.txt b.bin sub/c.txt d.txt", false, false},
};

// An intact archive of the maker (made once per test program).
std::string MakeArchive(const Maker& m, const TempDir& t) {
  static std::map<std::string, std::string> made;
  auto it = made.find(m.name);
  if (it != made.end()) return it->second;
  const fs::path src = t / ("src-" + std::to_string(made.size()));
  for (auto& [n, d] : Files()) WriteFile(src / n, d);
  const fs::path zip = src / "out.zip";
  std::string cmd = m.command;
  cmd.replace(cmd.find("{zip}"), 5, Quote(zip));
  if (std::system(("cd " + Quote(src) + " && " + cmd + " >/dev/null 2>&1").c_str()) != 0) return "";
  return made[m.name] = ReadFile(zip);
}

constexpr unsigned kAll = 0xF;

struct Damage {
  const char* name;
  std::function<void(std::string&, const Layout&)> apply;
  bool needsSizedLocals;  // relies on local headers that carry sizes and CRC (no data descriptor)
  unsigned intact;        // bit i: entry i must extract byte-identical and pass
  int report;             // a message that must be among the reports (0: no report at all)
  int exitCode;           // tlunzip -t (2: damaged data)
};

const Damage kDamages[] = {
    {"intact", [](std::string&, const Layout&) {}, false, kAll, 0, 0},
    {"prefix before the archive", [](std::string& z, const Layout&) { z = std::string(1000, 'X') + z; }, false, kAll,
     0, 0},
    {"second entry's offset wrong", [](std::string& z, const Layout& l) { Set32(z, l.central[1] + 42, Get32(z, l.central[1] + 42) + 7); },
     false, kAll & ~2u, 25115, 2},
    {"second local signature damaged", [](std::string& z, const Layout& l) { z[l.local[1] + 2] = 'x'; }, false,
     kAll & ~2u, 25115, 2},
    {"32 bytes missing at the start", [](std::string& z, const Layout&) { z.erase(0, 32); }, false, kAll & ~1u, 25115,
     2},
    {"directory ends at the third header", [](std::string& z, const Layout& l) { z[l.central[2] + 2] = 'x'; }, true,
     kAll, 25104, 2},
    {"end record counts one entry more",
     [](std::string& z, const Layout& l) {
       Set16(z, l.end + 8, Get16(z, l.end + 8) + 1);
       Set16(z, l.end + 10, Get16(z, l.end + 10) + 1);
     },
     false, kAll, 25104, 2},
    {"end record claims 2^31 entries",
     [](std::string& z, const Layout& l) {
       Set16(z, l.end + 10, 0xFFFF);
       if (l.zip64End != std::string::npos) Set64(z, l.zip64End + 32, 1ull << 31);
     },
     false, kAll, 25104, 2},
    {"directory's disk after this disk", [](std::string& z, const Layout& l) { Set16(z, l.end + 6, 3); }, false, kAll,
     0, 0},
    {"directory offset past the end",
     [](std::string& z, const Layout& l) {
       if (l.zip64End != std::string::npos)
         Set64(z, l.zip64End + 48, z.size() + 5000);
       else
         Set32(z, l.end + 16, static_cast<uint32_t>(z.size() + 5000));
     },
     false, kAll, 0, 0},
    {"end record missing",
     [](std::string& z, const Layout& l) { z.resize(l.zip64End != std::string::npos ? l.zip64End : l.end); }, true,
     kAll, 25252, 2},
    {"directory and end record missing", [](std::string& z, const Layout& l) { z.resize(l.directory); }, true, kAll,
     25252, 2},
    {"directory cut in the middle",
     [](std::string& z, const Layout& l) { z.erase(l.central[1] + 10, l.central[3] - l.central[1]); }, true, kAll, 0,
     2},
    {"directory's first header missing",
     [](std::string& z, const Layout& l) { z.erase(l.central[0], l.central[1] - l.central[0]); }, true, kAll, 0, 2},
    {"directory's CRC of the first entry differs",
     [](std::string& z, const Layout& l) { z[l.central[0] + 16] = static_cast<char>(z[l.central[0] + 16] ^ 0x5A); },
     true, kAll, 25239, 2},
    {"local CRC of the first entry differs",
     [](std::string& z, const Layout& l) { z[l.local[0] + 14] = static_cast<char>(z[l.local[0] + 14] ^ 0x5A); }, false,
     kAll & ~1u, 25239, 2},
    {"hostile sizes and offsets in the end records",
     [](std::string& z, const Layout& l) {
       if (l.zip64End != std::string::npos) {
         Set64(z, l.zip64End + 40, 1ull << 63);
         Set64(z, l.zip64End + 48, (1ull << 63) - 5);
         Set64(z, l.end - 12, ~0ull);
       } else {
         Set32(z, l.end + 12, 0xFFFFFFFF);
         Set32(z, l.end + 16, 0xFFFFFFF0);
       }
     },
     true, kAll, 0, 2},
};

struct Verdict {
  std::map<std::string, bool> passed;
  Recorder r;
  bool Reported(const std::string& name) const {
    for (auto& e : r.errors)
      if (e.file == name) return true;
    auto it = passed.find(name);
    return it != passed.end() && !it->second;
  }
};

int TlunzipTest(const fs::path& archive) {
  const std::string cmd = std::string("'") + TL_TLUNZIP + "' -t -q " + Quote(archive) + " >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(Directory, DamagedArchivesOfRealArchiversGetAnHonestVerdict) {
  TempDir t;
  int cases = 0;
  for (const Maker& m : kMakers) {
    if (!Have(m.tool)) {
      std::printf("%s not installed: its archives are left out\n", m.tool);
      continue;
    }
    const std::string intact = MakeArchive(m, t);
    ASSERT_FALSE(intact.empty()) << m.name;
    const Layout layout = Parse(intact);
    ASSERT_EQ(layout.central.size(), 4u) << m.name;
    for (const Damage& d : kDamages) {
      if (d.needsSizedLocals && !m.sizedLocals) continue;
      SCOPED_TRACE(std::string(m.name) + ": " + d.name);
      ++cases;
      std::string bytes = intact;
      d.apply(bytes, layout);
      const fs::path archive = t / (std::to_string(cases) + ".zip");
      WriteFile(archive, bytes);
      const fs::path out = t / ("out" + std::to_string(cases));

      TUnZip z;
      Verdict v;
      v.r.Attach(z);
      z.OnEnd = [&](TZipCommon& s, const std::string&, bool pass) { v.passed[s.GetActualFileName()] = pass; };
      z.SetArchiveFile(Utf8(archive));
      z.SetFileSpec({"*.*"});
      z.SetExtractDir(Utf8(out));
      z.Extract();

      for (size_t i = 0; i < Files().size(); ++i) {
        const auto& [name, data] = Files()[i];
        std::string engineName = name;
        std::replace(engineName.begin(), engineName.end(), '/', '\\');
        const bool passed = v.passed.count(engineName) && v.passed[engineName];
        if (passed) {
          EXPECT_EQ(ReadFile(out / name), data) << name << " passed with other bytes";
        }
        if (d.intact & (1u << i)) {
          EXPECT_TRUE(passed) << name << " is intact";
        } else {
          EXPECT_TRUE(!passed && v.Reported(engineName)) << name << " is damaged: it must be reported";
        }
      }
      if (d.report == 0 && d.exitCode == 0) {
        EXPECT_TRUE(v.r.errors.empty()) << v.r.errors.front().code << " " << v.r.errors.front().ext;
      }
      if (d.report != 0) {
        EXPECT_GE(v.r.Count(d.report), 1);
      }
      EXPECT_EQ(TlunzipTest(archive), d.exitCode);
    }
  }
  EXPECT_GT(cases, 0);
}

// ZIP64 records behind a stub: the directory is found from where the ZIP64
// end record lies, not given up for the local headers; the locator's disk
// count of 1 is one disk.
TEST(Directory, Zip64BehindAStubKeepsItsDirectory) {
  if (!Have("zip")) GTEST_SKIP() << "zip not installed";
  TempDir t;
  const std::string z = MakeArchive(kMakers[1], t);
  ASSERT_FALSE(z.empty());
  for (const std::string& stub : {std::string(1000, 'X'), "MZ" + std::string(40000, '\0')}) {
    SCOPED_TRACE(stub.size());
    WriteFile(t / "s.zip", stub + z);
    TUnZip u;
    Recorder r;
    r.Attach(u);
    u.SetArchiveFile(Utf8(t / "s.zip"));
    EXPECT_TRUE(u.ArcType() == atZip || u.ArcType() == atZipExe) << ArcTypeName(u.ArcType());
    EXPECT_TRUE(u.HeaderTypeState.Has(htCentral));
    EXPECT_TRUE(u.HeaderTypeState.Has(htEnding64));
    EXPECT_EQ(u.ZipSFX_OffsetAdjustment, stub.size());
    u.SetFileSpec({"*.*"});
    EXPECT_EQ(u.ExtractToVerify(), 4);
    EXPECT_EQ(r.Passed(), 4);
    EXPECT_TRUE(r.errors.empty());
    // Totals from the directory's own ZIP64 sizes.
    EXPECT_EQ(u.TotalUnpackedSize(), 5000 + 3000 + static_cast<int64_t>(Files()[2].second.size()) + 2);
  }
}

// What identification found stays as it was through a run: a correction
// looked for in the middle of the walk does not turn the next run into a
// walk of local headers, and the directory's CRC still stands in for a
// streamed entry's zero.
TEST(Directory, SecondRunBehavesLikeTheFirst) {
  TempDir t;
  std::vector<ZEntry> v(3);
  for (int i = 0; i < 3; ++i) {
    v[i].name = "f" + std::to_string(i) + ".txt";
    v[i].data = std::string(20000 + i, static_cast<char>('a' + i));
    v[i].descriptor = true;
    v[i].zeroLocal = true;
  }
  ZOptions o;
  o.prefix = std::string(16000, 'Q');  // offsets count from the archive: a correction is needed
  std::string bytes = BuildZip(v, o);
  // The first entry's stored offset is wrong: no correction finds it (the
  // search for one must leave identification as it was); the others must
  // still be found, with the correction that finds them.
  Layout l = Parse(bytes);
  Set32(bytes, l.central[0] + 42, Get32(bytes, l.central[0] + 42) + 3);
  WriteFile(t / "r.zip", bytes);
  TUnZip z;
  z.SetArchiveFile(Utf8(t / "r.zip"));
  z.SetFileSpec({"*.*"});
  const THeaderTypeState before = z.HeaderTypeState;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    Recorder r;
    r.Attach(z);
    z.ExtractToVerify();
    EXPECT_EQ(z.HeaderTypeState, before);
    EXPECT_EQ(r.Passed(), 2);
    EXPECT_EQ(r.Count(25115), 1);
    EXPECT_EQ(r.Count(25151), 0);
  }
}

// A stream that says it has bytes and gives none.
class SilentStream : public TStream32 {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t) override { return -1; }
  int64_t Seek(int64_t offset, TSeekOrigin) override { return offset; }
  int64_t Size() override { return 4096; }
};

TEST(Directory, NothingReadAndAFailingStreamHandlerEndQuietly) {
  TUnZip z;
  SilentStream s;
  EXPECT_EQ(z.GetArcType(s), atNA);

  TempDir t;
  ZEntry e{"a.txt", "alpha"};
  WriteFile(t / "a.zip", BuildZip({e}));
  TUnZip u;
  Recorder r;
  r.Attach(u);
  u.SetArchiveFile(Utf8(t / "a.zip"));
  u.SetExtractDir(Utf8(t / "out"));
  u.SetFileSpec({"*.*"});
  u.OnGetStream = [](TZipCommon&, TStream32&) { throw std::runtime_error("the host cannot give the stream"); };
  int n = -1;
  EXPECT_NO_THROW(n = u.Extract());
  EXPECT_EQ(n, 0);
  EXPECT_EQ(r.Count(25215), 1);
}

// Executables of every size: the fixed-offset tests that fit are made,
// those beyond the end are left out without ending the series.
TEST(Directory, SelfExtractorTestsAtEveryExecutableSize) {
  struct Exe {
    size_t size;
    size_t at;
    std::string bytes;
    TArcType type;
    int64_t start;
  };
  const Exe exes[] = {
      {1953, 1947, "-lh5-", atLhaExe, 1945},
      {6000, 1947, "-lh5-", atLhaExe, 1945},
      {13140, 1947, "-lh5-", atLhaExe, 1945},
      {9000, 7612, "PK\x03\x04", atZipExe, 7612},
      {7000, 6674, "\x1A\x08", atArcExe, 6674},
  };
  for (const Exe& e : exes) {
    SCOPED_TRACE(e.size);
    TUnZip z;
    std::string img = "MZ" + std::string(e.size - 2, '\0');
    img.replace(e.at, e.bytes.size(), e.bytes);
    TMemoryStream32 s;
    s.Write(img.data(), static_cast<int64_t>(img.size()));
    EXPECT_EQ(z.isSFX(s), e.type) << ArcTypeName(z.isSFX(s));
    EXPECT_EQ(z.fOffsetStart, e.start);
  }
}

// The bytes at a fixed self-extractor offset can look like an ARC, PAK or LHA
// marker in a ZIP behind a stub too (its compressed or enciphered data holds
// them by chance now and then): with the ZIP's directory there, it is that ZIP,
// every entry extracts; the same stub without a ZIP is still the other kind.
TEST(Directory, ZipBehindAStubOutweighsASelfExtractorMarker) {
  struct Marker {
    size_t at;
    std::string bytes;
    TArcType alone;
  };
  const Marker markers[] = {{1947, "-lh5-", atLhaExe},
                            {6674, "\x1A\x08", atArcExe},
                            {6867, "\x1A\x09", atArcExe},
                            {8601, "\x1A\x0A", atPakExe},
                            {13138, "\x1A\x0B", atPakExe}};
  const std::vector<ZEntry> entries = {{"a.txt", "alpha alpha alpha"}, {"dir/b.bin", std::string(5000, '\x7f')}};
  for (const Marker& m : markers) {
    std::string stub = "MZ" + std::string(14000 - 2, 'x');
    stub.replace(m.at, m.bytes.size(), m.bytes);
    TUnZip alone;
    TMemoryStream32 s;
    s.Write(stub.data(), static_cast<int64_t>(stub.size()));
    EXPECT_EQ(alone.GetArcType(s), m.alone) << m.at;
    // The stub put in front by a tool that fixed the offsets, and by one that did not.
    for (bool offsetsFixed : {true, false}) {
      SCOPED_TRACE(std::to_string(m.at) + (offsetsFixed ? " offsets fixed" : " offsets as written"));
      ZOptions o;
      if (offsetsFixed) o.prefix = stub;
      TempDir t;
      WriteFile(t / "setup.exe", offsetsFixed ? BuildZip(entries, o) : stub + BuildZip(entries));
      TUnZip u;
      Recorder r;
      r.Attach(u);
      u.SetArchiveFile(Utf8(t / "setup.exe"));
      EXPECT_EQ(u.ArcType(), atZipExe) << ArcTypeName(u.ArcType());
      u.SetExtractDir(Utf8(t / "out"));
      u.SetFileSpec({"*.*"});
      EXPECT_EQ(u.Extract(), 2);
      EXPECT_TRUE(r.errors.empty()) << r.errors.front().code;
      for (const ZEntry& e : entries) EXPECT_EQ(ReadFile(t / "out" / e.name), e.data) << e.name;
    }
  }
}

}  // namespace

namespace {

// Hostile sizes and offsets in the engine's own 46-byte end record: no
// arithmetic on them may overflow (the tests run under the undefined-
// behaviour sanitizer), and the intact entries are still read.
TEST(Directory, HostileValuesInTheVariantEndRecord) {
  TempDir t;
  std::vector<ZEntry> v(2);
  v[0] = ZEntry{"a.txt", std::string(3000, 'a')};
  v[1] = ZEntry{"b.txt", std::string(2000, 'b')};
  ZOptions o;
  o.variantEnd = true;
  o.prefix = std::string(500, 'Q');
  const std::string intact = BuildZip(v, o);
  const size_t end = intact.rfind(std::string("P\x5B\x05\x06", 4));
  ASSERT_NE(end, std::string::npos);
  const uint64_t values[] = {1ull << 63, ~0ull, (1ull << 63) - 1};
  for (uint64_t value : values) {
    for (size_t field : {28u, 36u}) {  // SizeOfCentralDir, CentralDirOffset
      SCOPED_TRACE(std::to_string(field) + " " + std::to_string(value));
      std::string bytes = intact;
      Set64(bytes, end + field, value);
      WriteFile(t / "h.zip", bytes);
      TUnZip z;
      Recorder r;
      r.Attach(z);
      z.SetArchiveFile(Utf8(t / "h.zip"));
      z.SetFileSpec({"*.*"});
      z.ExtractToVerify();
      // Each entry passes or is reported; none passes twice.
      EXPECT_LE(r.Passed(), 2);
      if (r.Passed() < 2) {
        EXPECT_FALSE(r.errors.empty());
      }
    }
  }
}

}  // namespace

namespace {

// 40,000 entries whose directory gives every size a 0xFFFF high word: the
// run totals stop at their largest value instead of overflowing.
TEST(Directory, TotalsOfManyHugeSizesDoNotOverflow) {
  TempDir t;
  std::string high;
  Put16(high, 0x0064);
  Put16(high, 8);
  Put16(high, 0xFFFF);  // packed
  Put16(high, 0xFFFF);  // unpacked
  Put16(high, 0);       // offset
  Put16(high, 0);
  std::vector<ZEntry> v(40000);
  for (size_t i = 0; i < v.size(); ++i) {
    v[i].name = std::to_string(i);
    v[i].method = 0;
    v[i].centralExtra = high;
  }
  WriteFile(t / "m.zip", BuildZip(v));
  TUnZip z;
  z.SetArchiveFile(Utf8(t / "m.zip"));
  z.SetFileSpec({"*.*"});
  int begun = 0;
  z.OnBegin = [&](TZipCommon&, const std::string&, int, bool& extract) {
    ++begun;
    extract = false;
  };
  z.ExtractToVerify();
  EXPECT_EQ(begun, 40000);
  EXPECT_EQ(z.TotalUnpackedSize(), std::numeric_limits<int64_t>::max());
}

}  // namespace
