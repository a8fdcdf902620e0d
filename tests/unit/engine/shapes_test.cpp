// Archive shapes: archives written here by real writers (Python's zipfile,
// Info-ZIP zip, 7-Zip, bsdtar; seekable and streamed; ZIP64; traditional and
// WinZip AES encryption), then run through one table of mutations (a stub
// in front with and without adjusted offsets, the directory removed, cuts,
// a long comment, damaged directory and end records, shifted offsets,
// damaged data). Every run is held against what the test knows:
//   - an entry that passes extracted byte-identical;
//   - an entry that does not pass was reported;
//   - entries missing from the run were reported, and tlunzip's exit code
//     says the same as the engine;
//   - nothing was written outside the extraction folder;
//   - an intact archive extracts completely.
//
// TL_SHAPES_SEED picks the contents (default 1); TL_SHAPES_WIDE=1 widens the
// sweep (more cut points, AES entry sizes every few KB up to 300 KB). The
// default is a short fixed slice. TL_SHAPES_DUMP=<folder> keeps a copy of
// every case's archive there (the whole-archive fuzz target's seeds).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "engine_test_util.h"

using namespace tl::unzip;
using namespace tl::test;

namespace {

bool Have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

int ExitCode(const std::string& cmd) {
  const int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool Wide() {
  const char* w = std::getenv("TL_SHAPES_WIDE");
  return w && *w && std::string(w) != "0";
}

unsigned Seed() {
  const char* s = std::getenv("TL_SHAPES_SEED");
  return s && *s ? static_cast<unsigned>(std::strtoul(s, nullptr, 10)) : 1u;
}

// ------------------------------------------------------------------ contents

std::string RandomBytes(size_t n, std::mt19937& rng) {
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// Text with repeats near and far (beyond 32 KB, for Deflate64's window).
std::string Text(size_t n, std::mt19937& rng) {
  static const char* words[] = {"archive ", "entry ", "window ", "header ", "block ", "\n", "stream ", "crc "};
  std::string unit;
  while (unit.size() < 40000) unit += words[rng() % 8];
  std::string s;
  while (s.size() < n) s += unit + std::string(rng() % 300, 'q');
  s.resize(n);
  return s;
}

using Files = std::map<std::string, std::string>;  // stored name -> content

Files OrdinaryFiles(std::mt19937& rng) {
  return {{"a.txt", Text(5000, rng)},
          {"dir/b.bin", RandomBytes(70000, rng)},
          {"dir/c.txt", Text(150000, rng)},
          {"dir/sub/one.txt", "1"},
          {"empty.txt", ""}};
}

// Sizes across the decoders' buffers (32 KB chunks, 64 KB windows, the
// 131070-byte inflate input) and AES's 16-byte blocks; half of them are
// incompressible.
Files SteppedFiles(std::mt19937& rng) {
  std::vector<size_t> sizes = {0, 1, 15, 16, 17, 32767, 32768, 32769, 65536, 131070, 131071, 300000};
  if (Wide())
    for (size_t n = 0; n <= 300000; n += 7919) sizes.push_back(n);
  Files f;
  int i = 0;
  for (size_t n : sizes) {
    const bool random = (i++ % 2) == 0;
    f["s" + std::to_string(n) + (random ? ".bin" : ".txt")] = random ? RandomBytes(n, rng) : Text(n, rng);
  }
  return f;
}

// ------------------------------------------------------------------ writers

struct Writer {
  const char* name;
  const char* tool;
  // Run inside the source folder; {zip} is the archive, {files} the stored
  // names, {first} the largest file (for writers that read one stream).
  const char* command;
  const char* password;
  bool stepped;    // the AES size steps instead of the ordinary tree
  bool oneStream;  // one entry named "-", the contents of {first}
};

const Writer kWriters[] = {
    {"python", "python3",
     "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED); "
     "[z.write(f) for f in sys.argv[2:]]; z.close()\" {zip} {files}",
     "", false, false},
    {"python_zip64", "python3",
     "python3 -c \"import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
     "for f in sys.argv[2:]:\n    with z.open(f, 'w', force_zip64=True) as o: o.write(open(f, 'rb').read())\n"
     "z.close()\" {zip} {files}",
     "", false, false},
    {"python_stored", "python3",
     "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED); "
     "[z.write(f) for f in sys.argv[2:]]; z.close()\" {zip} {files}",
     "", false, false},
    {"zip", "zip", "zip -q {zip} {files}", "", false, false},
    {"zip_fd", "zip", "zip -q -fd {zip} {files}", "", false, false},
    {"zip_pipe", "zip", "zip -q - {files} | cat > {zip}", "", false, false},
    {"zip_pipe_encrypted", "zip", "zip -q -P secret - {files} | cat > {zip}", "secret", false, false},
    {"zip_stdin", "zip", "zip -q - - < {first} | cat > {zip}", "", false, true},
    {"7z", "7z", "7z a -tzip {zip} {files} >/dev/null", "", false, false},
    {"7z_deflate64", "7z", "7z a -tzip -mm=Deflate64 {zip} {files} >/dev/null", "", false, false},
    {"7z_bzip2", "7z", "7z a -tzip -mm=BZip2 {zip} {files} >/dev/null", "", false, false},
    {"bsdtar", "bsdtar", "bsdtar --format zip -cf {zip} {files}", "", false, false},
    {"bsdtar_stream", "bsdtar", "bsdtar --format zip -cf - {files} | cat > {zip}", "", false, false},
    {"7z_aes", "7z", "7z a -tzip -mem=AES256 -psecret {zip} {files} >/dev/null", "secret", true, false},
    {"bsdtar_aes", "bsdtar",
     "bsdtar --format zip --options zip:encryption=aes256 --passphrase secret -cf {zip} {files}", "secret", true, false},
    {"bsdtar_aes_stream", "bsdtar",
     "bsdtar --format zip --options zip:encryption=aes256 --passphrase secret -cf - {files} | cat > {zip}", "secret",
     true, false},
};

// ------------------------------------------------------------------ records

uint16_t Get16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}
uint32_t Get32(const std::string& s, size_t at) {
  return Get16(s, at) | static_cast<uint32_t>(Get16(s, at + 2)) << 16;
}
uint64_t Get64(const std::string& s, size_t at) { return Get32(s, at) | static_cast<uint64_t>(Get32(s, at + 4)) << 32; }
void Set16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void Set32(std::string& s, size_t at, uint32_t v) {
  Set16(s, at, v & 0xFFFF);
  Set16(s, at + 2, v >> 16);
}

// Where the writer put the end record and the directory (no prefix yet).
struct Layout {
  size_t end = 0;                // the end record
  size_t dir = 0, dirSize = 0;   // the central directory
  std::vector<size_t> centrals;  // each central header
};

std::optional<Layout> Parse(const std::string& z) {
  Layout l;
  const size_t from = z.size() > 65557 ? z.size() - 65557 : 0;
  size_t e = z.rfind(std::string("PK\x05\x06", 4));
  if (e == std::string::npos || e < from || e + 22 > z.size()) return std::nullopt;
  l.end = e;
  uint64_t dir = Get32(z, e + 16), size = Get32(z, e + 12);
  if ((dir == 0xFFFFFFFF || size == 0xFFFFFFFF) && e >= 20 && Get32(z, e - 20) == 0x07064B50) {
    const uint64_t rec = Get64(z, e - 20 + 8);
    if (rec + 56 > z.size()) return std::nullopt;
    dir = Get64(z, rec + 48);
    size = Get64(z, rec + 40);
  }
  if (dir + size > z.size()) return std::nullopt;
  l.dir = dir;
  l.dirSize = size;
  for (size_t p = dir; p + 46 <= dir + size && Get32(z, p) == 0x02014B50;
       p += 46 + Get16(z, p + 28) + Get16(z, p + 30) + Get16(z, p + 32))
    l.centrals.push_back(p);
  return l;
}

// ------------------------------------------------------------------ mutations

enum class Expect {
  Complete,     // every entry extracts and passes; nothing is reported
  Recoverable,  // every entry extracts and passes; reports are allowed
  Honest,       // every entry extracts and passes or is reported
};

struct Mutation {
  std::string name;
  Expect expect;
  // The mutated archive, or nothing when the shape does not apply.
  std::function<std::optional<std::string>(const std::string&, const Layout&, const fs::path& work)> apply;
};

std::string Stub() {
  // Bytes of an executable stub: no signature of a ZIP record inside.
  std::string s = "MZ";
  std::mt19937 rng(99);
  while (s.size() < 4096) s += static_cast<char>('A' + rng() % 26);
  return s;
}

std::vector<Mutation> Mutations() {
  std::vector<Mutation> m;
  auto same = [](const std::string& z, const Layout&, const fs::path&) { return std::optional<std::string>(z); };
  m.push_back({"intact", Expect::Complete, same});
  m.push_back({"stub_in_front", Expect::Recoverable,
               [](const std::string& z, const Layout&, const fs::path&) { return std::optional(Stub() + z); }});
  m.push_back({"stub_adjusted_by_zip_A", Expect::Complete,
               [](const std::string& z, const Layout&, const fs::path& work) -> std::optional<std::string> {
                 if (!Have("zip")) return std::nullopt;
                 const fs::path p = work / "sfx.zip";
                 WriteFile(p, Stub() + z);
                 if (ExitCode("zip -q -A " + Quote(p) + " >/dev/null 2>&1") != 0) return std::nullopt;
                 return ReadFile(p);
               }});
  m.push_back({"directory_removed", Expect::Recoverable,
               [](const std::string& z, const Layout& l, const fs::path&) { return std::optional(z.substr(0, l.dir)); }});
  m.push_back({"comment_over_32k", Expect::Complete,
               [](const std::string& z, const Layout& l, const fs::path&) -> std::optional<std::string> {
                 if (Get16(z, l.end + 20) != 0 || l.end + 22 != z.size()) return std::nullopt;
                 std::string c = z;
                 Set16(c, l.end + 20, 40000);
                 return c + std::string(40000, 'c');
               }});
  const std::vector<int> eighths = Wide() ? std::vector<int>{1, 2, 3, 4, 5, 6, 7} : std::vector<int>{2, 5};
  for (int k : eighths)
    m.push_back({"cut_at_" + std::to_string(k) + "_8", Expect::Honest,
                 [k](const std::string& z, const Layout&, const fs::path&) {
                   return std::optional(z.substr(0, z.size() * k / 8));
                 }});
  m.push_back({"cut_in_end_record", Expect::Honest,
               [](const std::string& z, const Layout&, const fs::path&) { return std::optional(z.substr(0, z.size() - 10)); }});
  m.push_back({"directory_name_length_damaged", Expect::Honest,
               [](const std::string& z, const Layout& l, const fs::path&) -> std::optional<std::string> {
                 if (l.centrals.empty()) return std::nullopt;
                 std::string c = z;
                 Set16(c, l.centrals[0] + 28, Get16(z, l.centrals[0] + 28) + 5);
                 return c;
               }});
  m.push_back({"end_count_one_short", Expect::Honest,
               [](const std::string& z, const Layout& l, const fs::path&) -> std::optional<std::string> {
                 const uint16_t n = Get16(z, l.end + 10);
                 if (n < 2 || n == 0xFFFF) return std::nullopt;
                 std::string c = z;
                 Set16(c, l.end + 8, n - 1);
                 Set16(c, l.end + 10, n - 1);
                 return c;
               }});
  m.push_back({"end_directory_disk_1", Expect::Honest,
               [](const std::string& z, const Layout& l, const fs::path&) {
                 std::string c = z;
                 Set16(c, l.end + 6, 1);
                 return std::optional(c);
               }});
  m.push_back({"local_offset_shifted", Expect::Honest,
               [](const std::string& z, const Layout& l, const fs::path&) -> std::optional<std::string> {
                 if (l.centrals.size() < 2) return std::nullopt;
                 const size_t at = l.centrals[1] + 42;
                 if (Get32(z, at) == 0xFFFFFFFF) return std::nullopt;
                 std::string c = z;
                 Set32(c, at, Get32(z, at) + 1);
                 return c;
               }});
  m.push_back({"data_damaged", Expect::Honest,
               [](const std::string& z, const Layout& l, const fs::path&) -> std::optional<std::string> {
                 // A byte in the middle of the largest entry's data.
                 size_t best = 0, bestSize = 0;
                 for (size_t c : l.centrals) {
                   const size_t packed = Get32(z, c + 20), off = Get32(z, c + 42);
                   if (packed != 0xFFFFFFFF && off != 0xFFFFFFFF && packed > bestSize) {
                     bestSize = packed;
                     best = off;
                   }
                 }
                 if (bestSize < 2 || best + 30 > z.size()) return std::nullopt;
                 const size_t at = best + 30 + Get16(z, best + 26) + Get16(z, best + 28) + bestSize / 2;
                 if (at >= l.dir) return std::nullopt;
                 std::string c = z;
                 c[at] = static_cast<char>(c[at] ^ 0x55);
                 return c;
               }});
  return m;
}

// ------------------------------------------------------------------ the check

struct Outcome {
  std::map<std::string, bool> pass;  // stored name -> verdict
  std::vector<Recorder::Error> errors;
};

Outcome RunEngine(const fs::path& zip, const fs::path& out, const std::string& password) {
  Outcome o;
  TUnZip z;
  Recorder r;
  r.Attach(z);
  z.OnEnd = [&](TZipCommon& s, const std::string&, bool pass) {
    // Several entries of one name: any failure is the verdict.
    std::string name = s.GetActualFileName();
    std::replace(name.begin(), name.end(), '\\', '/');
    auto [it, fresh] = o.pass.emplace(name, pass);
    if (!fresh) it->second = it->second && pass;
  };
  if (!password.empty()) z.SetPassword(password);
  try {
    z.SetArchiveFile(Utf8(zip));
  } catch (const std::exception&) {
    o.errors.push_back({Utf8(zip), "archive not recognised", 25215});
    return o;
  }
  if (!IsZipType(z.ArcType())) {
    o.errors.push_back({Utf8(zip), "archive not recognised", 25215});
    return o;
  }
  z.SetFileSpec({"*.*"});
  z.SetExtractDir(Utf8(out));
  z.Extract();
  o.errors = r.errors;
  for (auto& e : o.errors) std::replace(e.file.begin(), e.file.end(), '\\', '/');
  return o;
}

// Problems with one case, empty when the verdicts tell the truth.
std::vector<std::string> Judge(const Files& truth, const Outcome& o, const fs::path& root, const fs::path& out,
                               Expect expect, int tlunzipExit) {
  std::vector<std::string> bad;
  bool allPassed = true;
  for (const auto& [name, data] : truth) {
    auto it = o.pass.find(name);
    const bool passed = it != o.pass.end() && it->second;
    if (passed) {
      std::error_code ec;
      if (!fs::is_regular_file(out / fs::u8path(name), ec) || ReadFile(out / fs::u8path(name)) != data)
        bad.push_back(name + ": passed, but its output differs from what was archived");
      continue;
    }
    allPassed = false;
    bool reported = it != o.pass.end();  // a failed verdict is a report (25151 at least)
    for (const auto& e : o.errors) reported = reported || e.file.find(name) != std::string::npos;
    // An entry the run never reached is covered by a report of the run.
    if (it == o.pass.end() && !o.errors.empty()) reported = true;
    if (!reported) bad.push_back(name + ": neither passed nor reported");
    if (expect != Expect::Honest) bad.push_back(name + ": intact, but not extracted");
  }
  if (expect == Expect::Complete && !o.errors.empty())
    bad.push_back("intact archive, but " + std::to_string(o.errors.front().code) + " reported for " +
                  o.errors.front().file);
  if (!allPassed && o.errors.empty()) bad.push_back("entries lost without any report");
  if (allPassed && o.errors.empty() && tlunzipExit != 0)
    bad.push_back("tlunzip exit " + std::to_string(tlunzipExit) + " on a clean run");
  if (!allPassed && tlunzipExit == 0) bad.push_back("tlunzip exit 0 although entries did not pass");
  for (const auto& f : ListTree(root))
    if (f != "out/" && f.rfind("out/", 0) != 0 && f != "case.zip" && f != "work/" && f.rfind("work/", 0) != 0)
      bad.push_back("written outside the extraction folder: " + f);
  return bad;
}

class Shapes : public ::testing::TestWithParam<Writer> {};

TEST_P(Shapes, EveryVerdictTellsTheTruth) {
  const Writer& w = GetParam();
  if (!Have(w.tool)) GTEST_SKIP() << w.tool << " not installed";
  TempDir t;
  std::mt19937 rng(Seed());
  Files src = w.stepped ? SteppedFiles(rng) : OrdinaryFiles(rng);
  std::string list, first;
  size_t firstSize = 0;
  for (const auto& [n, d] : src) {
    WriteFile(t / "src" / n, d);
    list += " " + n;
    if (d.size() >= firstSize) {
      first = n;
      firstSize = d.size();
    }
  }
  Files truth = w.oneStream ? Files{{"-", src[first]}} : src;
  std::string cmd = w.command;
  const std::pair<std::string, std::string> subst[] = {
      {"{zip}", Quote(t / "made.zip")}, {"{files}", list}, {"{first}", first}};
  for (const auto& [key, val] : subst)
    for (size_t p; (p = cmd.find(key)) != std::string::npos;) cmd.replace(p, key.size(), val);
  ASSERT_EQ(ExitCode("cd " + Quote(t / "src") + " && " + cmd + " 2>/dev/null"), 0) << cmd;
  const std::string made = ReadFile(t / "made.zip");
  const auto layout = Parse(made);
  ASSERT_TRUE(layout) << "no end record in what " << w.name << " wrote";

  int cases = 0;
  for (const Mutation& m : Mutations()) {
    const fs::path root = t / ("case-" + m.name);
    fs::create_directories(root / "work");
    const auto bytes = m.apply(made, *layout, root / "work");
    if (!bytes) continue;
    ++cases;
    const std::string row = std::string(w.name) + "/" + m.name;
    const fs::path zip = root / "case.zip";
    WriteFile(zip, *bytes);
    if (const char* dump = std::getenv("TL_SHAPES_DUMP"); dump && *dump && bytes->size() <= 262144)
      WriteFile(fs::path(dump) / (std::string(w.name) + "-" + m.name + ".zip"), *bytes);
    const Outcome o = RunEngine(zip, root / "out", w.password);
    std::string tl = std::string(TL_TLUNZIP) + " -t -q ";
    if (*w.password) tl += std::string("-P ") + w.password + " ";
    const int exit = ExitCode(tl + Quote(zip) + " >/dev/null 2>&1");
    const auto bad = Judge(truth, o, root, root / "out", m.expect, exit);
    for (const auto& b : bad) ADD_FAILURE() << row << ": " << b;
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  EXPECT_GT(cases, 8);
}

INSTANTIATE_TEST_SUITE_P(Writers, Shapes, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
