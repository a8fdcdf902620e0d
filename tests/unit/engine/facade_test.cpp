// The library facade (unzip/archive.h) as a program uses it: results it can
// trust (one problem per failure, of a stable kind, with the entry's name
// and output path), callbacks whose exceptions reach the caller, archives in
// memory and in the caller's streams, entries read as streams, metadata,
// selections and the per-entry decisions. Archives come from Info-ZIP and
// Python at test time, or from the test writer where no archiver makes the
// case.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <random>
#include <thread>

#include "engine_test_util.h"
#include "unzip/archive.h"
#include "unzip/password_verdict.h"

using namespace tl::test;
using tl::unzip::Archive;
using tl::unzip::ErrorKind;
using tl::unzip::Result;

namespace {

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }
bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }
int Sh(const std::string& cmd) { return std::system(cmd.c_str()); }

std::vector<ErrorKind> Kinds(const Result& r) {
  std::vector<ErrorKind> k;
  for (const auto& p : r.problems) k.push_back(p.kind);
  return k;
}

std::string Described(const Result& r) {
  std::string s;
  for (const auto& p : r.problems)
    s += "[" + std::string(tl::unzip::KindName(p.kind)) + "] " + p.entry + " | " + p.outputPath + " | " + p.message + "\n";
  return s;
}

// Archives made by Info-ZIP: plain.zip holds a.txt, docs/, docs/b.txt and
// docs/c.txt (compressible, 200 KB: many progress steps); secret.zip holds
// a.txt, secret/ and, enciphered with "right", secret/x.txt, y.txt, z.txt.
class Facade : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Have("zip")) GTEST_SKIP() << "zip is missing";
    WriteFile(t / "src/a.txt", "alpha\n");
    WriteFile(t / "src/docs/b.txt", "beta beta\n");
    WriteFile(t / "src/docs/c.txt", std::string(200000, 'c'));
    for (const char* n : {"x.txt", "y.txt", "z.txt"}) WriteFile(t / ("src/secret/" + std::string(n)), std::string("hidden ") + n);
    ASSERT_EQ(Sh("cd " + Quote(t / "src") + " && zip -qrX ../plain.zip a.txt docs"), 0);
    ASSERT_EQ(Sh("cd " + Quote(t / "src") + " && zip -qX ../secret.zip a.txt && zip -qrX -P right ../secret.zip secret"), 0);
    plain = Utf8(t / "plain.zip");
    secret = Utf8(t / "secret.zip");
  }
  int IndexOf(Archive& a, const std::string& name) {
    const auto* e = a.Find(name);
    return e ? e->index : -1;
  }
  TempDir t;
  std::string plain, secret;
};

// ---------------------------------------------------------------- passwords

// A wrong password is told from a missing one, by the judgement tlunzip
// uses too; the encrypted entries after the first failure were never
// decoded and say so, each once, with no "CRC" verdict on data never read.
TEST_F(Facade, PasswordFailuresAreToldApartOncePerEntry) {
  struct Case {
    const char* what;
    std::optional<std::string> password;
    std::function<std::optional<std::string>(const std::string&)> ask;
    ErrorKind first;
  };
  const Case cases[] = {
      {"no password", std::nullopt, nullptr, ErrorKind::PasswordRequired},
      {"wrong password", std::string("wrong"), nullptr, ErrorKind::WrongPassword},
      {"callback answers wrong", std::nullopt, [](const std::string&) { return std::optional<std::string>("nope"); },
       ErrorKind::WrongPassword},
      {"callback declines", std::nullopt, [](const std::string&) { return std::optional<std::string>(); },
       ErrorKind::PasswordRequired},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Archive a(secret);
    if (c.password) a.SetPassword(*c.password);
    if (c.ask) a.SetPasswordCallback(c.ask);
    const Result r = a.Verify();
    EXPECT_EQ(r.passed, 2) << Described(r);  // a.txt and the folder are not encrypted
    EXPECT_EQ(r.failed, 3);
    ASSERT_EQ(r.problems.size(), 3u) << Described(r);
    EXPECT_EQ(r.problems[0].kind, c.first) << Described(r);
    for (const auto& p : r.problems) {
      EXPECT_EQ(p.entry.rfind("secret/", 0), 0u) << p.entry;
      EXPECT_EQ(p.message.find("CRC"), std::string::npos) << p.message;
      EXPECT_NE(p.kind, ErrorKind::Damaged);
    }
  }
}

// A wrong password that the header's check byte lets through decodes
// garbage: its failed check is told as a doubtful password, not as damaged
// data. Once an entry has passed with the password, a failed check is
// damage.
TEST(FacadePasswords, AFailedCheckAfterAnUntriedPasswordIsNoPlainDamage) {
  TempDir t;
  ZEntry first{"first.txt", std::string(3000, 'f')};
  first.password = "right";
  ZEntry second{"second.txt", "second"};
  second.password = "right";
  second.forceCrc = 0x12345678;  // damaged: its stored CRC is not its data's
  WriteFile(t / "pw.zip", BuildZip({first, second}));
  const std::string lucky = WrongPasswordPassingTheCheckByte(first);
  struct Case {
    std::string password;
    ErrorKind kind;
    const char* entry;
    const char* said;
  } const cases[] = {
      {lucky, ErrorKind::WrongPassword, "first.txt", "wrong password, or damaged data"},
      {"right", ErrorKind::Damaged, "second.txt", "CRC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    Archive a(Utf8(t / "pw.zip"));
    a.SetPassword(c.password);
    const Result r = a.Verify();
    ASSERT_FALSE(r.problems.empty()) << Described(r);
    EXPECT_EQ(r.problems[0].kind, c.kind) << Described(r);
    EXPECT_EQ(r.problems[0].entry, c.entry) << Described(r);
    EXPECT_NE(r.problems[0].message.find(c.said), std::string::npos) << Described(r);
  }
}

TEST_F(Facade, RightPasswordFromTheCallback) {
  Archive a(secret);
  std::vector<std::string> asked;
  a.SetPasswordCallback([&](const std::string& entry) {
    asked.push_back(entry);
    return std::optional<std::string>("right");
  });
  const Result r = a.ExtractAll(Utf8(t / "out"));
  EXPECT_TRUE(r.Ok()) << Described(r);
  EXPECT_EQ(r.passed, 5);
  ASSERT_EQ(asked.size(), 1u);  // once found, the password stays
  EXPECT_EQ(asked[0].rfind("secret/", 0), 0u);
  EXPECT_EQ(ReadFile(t / "out/secret/y.txt"), "hidden y.txt");
}

// ---------------------------------------------------------------- the shape of results

TEST_F(Facade, IndexesThatAreNoEntryAreSaidAsSuch) {
  Archive a(plain);
  const int count = static_cast<int>(a.Entries().size());
  for (int index : {-1, count, INT32_MAX}) {
    SCOPED_TRACE(index);
    std::vector<uint8_t> data{1, 2, 3};
    for (const Result& r : {a.Read(index, data), a.Extract(index, Utf8(t / "out"))}) {
      ASSERT_EQ(Kinds(r), std::vector<ErrorKind>{ErrorKind::NoSuchEntry});
      EXPECT_EQ(r.problems[0].message, "the archive has no entry " + std::to_string(index));
      EXPECT_FALSE(r.Ok());
    }
    EXPECT_TRUE(data.empty());
  }
  EXPECT_FALSE(fs::exists(t / "out"));
}

TEST_F(Facade, AnExistingFileKeptIsSkippedNotMissing) {
  Archive a(plain);
  WriteFile(t / "out/a.txt", "mine");
  const Result kept = a.Extract(IndexOf(a, "a.txt"), Utf8(t / "out"), true);
  EXPECT_TRUE(kept.Ok()) << Described(kept);
  EXPECT_EQ(kept.skipped, 1);
  EXPECT_EQ(kept.passed, 0);
  EXPECT_EQ(ReadFile(t / "out/a.txt"), "mine");
  const Result replaced = a.Extract(IndexOf(a, "a.txt"), Utf8(t / "out"));
  EXPECT_TRUE(replaced.Ok()) << Described(replaced);
  EXPECT_EQ(replaced.passed, 1);
  EXPECT_EQ(ReadFile(t / "out/a.txt"), "alpha\n");
}

TEST_F(Facade, OverwriteCallbackDecidesPerEntry) {
  Archive a(plain);
  WriteFile(t / "out/a.txt", "mine");
  WriteFile(t / "out/docs/b.txt", "mine too");
  std::vector<std::string> asked;
  a.SetOverwrite([&](const tl::unzip::EntryInfo& e, const std::string& path) {
    asked.push_back(e.name + "=" + path);
    return e.name == "docs/b.txt";
  });
  const Result r = a.ExtractAll(Utf8(t / "out"), true);
  EXPECT_TRUE(r.Ok()) << Described(r);
  EXPECT_EQ(r.skipped, 1);
  EXPECT_EQ(ReadFile(t / "out/a.txt"), "mine");
  EXPECT_EQ(ReadFile(t / "out/docs/b.txt"), "beta beta\n");
  EXPECT_EQ(asked, (std::vector<std::string>{"a.txt=" + Utf8(t / "out/a.txt"), "docs/b.txt=" + Utf8(t / "out/docs/b.txt")}));
}

// An entry whose method this build does not decode fails, in Verify too.
TEST_F(Facade, UnsupportedMethodFailsTheEntryOnEveryRoad) {
  ZEntry odd{"odd.bin", "whatever"};
  odd.method = 97;  // WavPack
  WriteFile(t / "m.zip", BuildZip({ZEntry{"ok.txt", "fine"}, odd}));
  Archive a(Utf8(t / "m.zip"));
  std::vector<uint8_t> data;
  for (const Result& r : {a.Verify(), a.ExtractAll(Utf8(t / "out")), a.Read(1, data)}) {
    EXPECT_EQ(r.failed, 1) << Described(r);
    ASSERT_EQ(Kinds(r), std::vector<ErrorKind>{ErrorKind::UnsupportedMethod}) << Described(r);
    EXPECT_EQ(r.problems[0].entry, "odd.bin");
  }
}

TEST_F(Facade, ACancelIsReportedOnce) {
  Archive a(plain);
  int asked = 0;
  a.SetCancel([&] { return ++asked >= 2; });
  const Result r = a.ExtractAll(Utf8(t / "out"));
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(Kinds(r), std::vector<ErrorKind>{ErrorKind::Cancelled}) << Described(r);
  EXPECT_EQ(asked, 2);
  EXPECT_GE(r.failed, 1);  // the entry at hand
  // It names the entry it cut short and that entry's file.
  EXPECT_FALSE(r.problems[0].entry.empty());
  EXPECT_EQ(r.problems[0].outputPath, Utf8(t / "out" / r.problems[0].entry));
}

// A problem names the entry as listed and the file on disk in the host's
// form; one failure gives one problem.
TEST_F(Facade, ProblemsHaveTheEntryAndTheOutputPath) {
  Archive a(plain);
  fs::create_directories(t / "out/docs/b.txt");  // a folder where the file goes
  const Result r = a.ExtractAll(Utf8(t / "out"));
  ASSERT_EQ(r.problems.size(), 1u) << Described(r);
  const auto& p = r.problems[0];
  EXPECT_EQ(p.entry, "docs/b.txt");
  EXPECT_EQ(p.outputPath, Utf8(t / "out/docs/b.txt"));
  EXPECT_EQ(p.kind, ErrorKind::CannotCreate);
  EXPECT_EQ(r.failed, 1);
  EXPECT_EQ(r.passed, 3);  // a.txt, docs/, docs/c.txt
}

TEST_F(Facade, EntriesKeepWhatTheyMet) {
  // The directory ends early: the rest is found by the local headers.
  std::string zip = BuildZip({ZEntry{"one.txt", "1"}, ZEntry{"two.txt", "2"}});
  const size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  zip[end + 8] = 1;  // entries on this disk
  zip[end + 10] = 3;  // entries in all: one more than the directory holds
  WriteFile(t / "d.zip", zip);
  Archive a(Utf8(t / "d.zip"));
  EXPECT_EQ(a.Entries().size(), 2u);
  ASSERT_FALSE(a.EntryProblems().empty());
  EXPECT_EQ(a.EntryProblems()[0].kind, ErrorKind::ArchiveDamaged);
  EXPECT_TRUE(a.EntryProblems()[0].entry.empty());
}

// ---------------------------------------------------------------- callbacks that throw

struct Thrown : std::runtime_error {
  Thrown() : std::runtime_error("from the callback") {}
};

TEST_F(Facade, ACallbacksExceptionStopsTheRunAndReachesTheCaller) {
  struct Case {
    const char* what;
    std::function<void(Archive&, int& calls)> arm;
    std::function<Result(Archive&)> run;
  };
  const std::string out = Utf8(t / "out");
  const Case cases[] = {
      {"progress", [](Archive& a, int& n) { a.SetProgress([&n](int) { ++n; throw Thrown(); }); },
       [&](Archive& a) { return a.ExtractAll(out); }},
      {"cancel", [](Archive& a, int& n) { a.SetCancel([&n]() -> bool { ++n; throw Thrown(); }); },
       [&](Archive& a) { return a.Verify(); }},
      {"overwrite",
       [&](Archive& a, int& n) {
         WriteFile(t / "out/a.txt", "x");
         WriteFile(t / "out/docs/b.txt", "x");
         a.SetOverwrite([&n](const tl::unzip::EntryInfo&, const std::string&) -> bool { ++n; throw Thrown(); });
       },
       [&](Archive& a) { return a.ExtractAll(out); }},
      {"predicate", [](Archive&, int&) {},
       [](Archive& a) {
         return a.Extract([](const tl::unzip::EntryInfo&) -> bool { throw Thrown(); }, "unused");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Archive a(plain);
    int calls = 0;
    c.arm(a, calls);
    EXPECT_THROW(c.run(a), Thrown);
    EXPECT_LE(calls, 1);
    // The Archive stays usable.
    a.SetProgress(nullptr);
    a.SetCancel(nullptr);
    a.SetOverwrite(nullptr);
    EXPECT_TRUE(a.Verify().Ok());
  }
  Archive s(secret);
  s.SetPasswordCallback([](const std::string&) -> std::optional<std::string> { throw Thrown(); });
  EXPECT_THROW(s.Verify(), Thrown);
}

// One Archive per thread, any number of threads, also over one file.
TEST_F(Facade, ArchivesWorkOnSeveralThreadsAtOnce) {
  std::vector<Result> results(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < results.size(); ++i)
    threads.emplace_back([&, i] {
      Archive a(i % 2 ? secret : plain);
      a.SetPassword("right");
      results[i] = a.ExtractAll(Utf8(t / ("out" + std::to_string(i))));
    });
  for (auto& th : threads) th.join();
  for (size_t i = 0; i < results.size(); ++i) {
    EXPECT_TRUE(results[i].Ok()) << Described(results[i]);
    EXPECT_EQ(results[i].passed, i % 2 ? 5 : 4);
  }
  EXPECT_EQ(ReadFile(t / "out1/secret/z.txt"), "hidden z.txt");
  EXPECT_EQ(ReadFile(t / "out2/docs/c.txt"), std::string(200000, 'c'));
}

// ---------------------------------------------------------------- sources

// Memory and a caller's stream give what the path gives.
TEST_F(Facade, MemoryAndStreamArchivesReadLikeFiles) {
  const std::string bytes = ReadFile(plain);
  struct StringSource : tl::unzip::Source {
    explicit StringSource(const std::string& s) : s_(s) {}
    int64_t Read(void* b, int64_t n) override {
      const int64_t k = std::max<int64_t>(0, std::min<int64_t>(n, static_cast<int64_t>(s_.size()) - pos_));
      std::memcpy(b, s_.data() + pos_, static_cast<size_t>(k));
      pos_ += k;
      return k;
    }
    int64_t Seek(int64_t o, int whence) override {
      const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? pos_ : static_cast<int64_t>(s_.size());
      if (base + o < 0) return -1;
      return pos_ = base + o;
    }
    int64_t Size() override { return static_cast<int64_t>(s_.size()); }
    const std::string& s_;
    int64_t pos_ = 0;
  } source(bytes);
  Archive fromMemory(bytes.data(), bytes.size());
  Archive fromStream(source);
  for (Archive* a : {&fromMemory, &fromStream}) {
    ASSERT_EQ(a->Entries().size(), 4u);  // a.txt, docs/, docs/b.txt, docs/c.txt
    const std::string out = Utf8(t / ("out" + std::to_string(a == &fromMemory)));
    const Result r = a->ExtractAll(out);
    EXPECT_TRUE(r.Ok()) << Described(r);
    EXPECT_EQ(r.passed, 4);
    EXPECT_EQ(ReadFile(fs::path(out) / "docs/c.txt"), std::string(200000, 'c'));
    std::vector<uint8_t> data;
    EXPECT_TRUE(a->Read(IndexOf(*a, "docs/b.txt"), data).Ok());
    EXPECT_EQ(std::string(data.begin(), data.end()), "beta beta\n");
    EXPECT_TRUE(a->Verify().Ok());
  }
  const std::string junk = "this is no archive at all";
  EXPECT_THROW(Archive(junk.data(), junk.size()), tl::unzip::ArchiveError);
}

// ---------------------------------------------------------------- the entry reader

TEST_F(Facade, AnEntryReadsAsAStreamInTheCallersPieces) {
  Archive a(plain);
  const int c = IndexOf(a, "docs/c.txt");
  for (size_t piece : {7u, 4096u, 1u << 20}) {
    SCOPED_TRACE(piece);
    tl::unzip::EntryReader r = a.OpenEntry(c);
    std::string got;
    std::vector<char> buf(piece);
    for (size_t n; (n = r.read(buf.data(), piece)) > 0;) got.append(buf.data(), n);
    EXPECT_EQ(got, std::string(200000, 'c'));
    EXPECT_TRUE(r.Result().Ok()) << Described(r.Result());
    EXPECT_EQ(r.Result().passed, 1);
  }
  {
    tl::unzip::EntryReader r = a.OpenEntry(IndexOf(a, "docs/b.txt"));
    std::string got;
    char one;
    while (r.read(&one, 1) == 1) got += one;
    EXPECT_EQ(got, "beta beta\n");
  }
  {
    // Left early: the run stops, the Archive goes on.
    tl::unzip::EntryReader r = a.OpenEntry(c);
    char b[10];
    EXPECT_EQ(r.read(b, sizeof b), sizeof b);
  }
  EXPECT_TRUE(a.Verify().Ok());
  tl::unzip::EntryReader none = a.OpenEntry(99);
  char b[4];
  EXPECT_EQ(none.read(b, 4), 0u);
  EXPECT_EQ(Kinds(none.Result()), std::vector<ErrorKind>{ErrorKind::NoSuchEntry});
}

TEST_F(Facade, AnEntryReaderSaysWhenTheDataFailsItsCheck) {
  std::string zip = BuildZip({ZEntry{"s.txt", std::string(5000, 's'), 0}});
  zip[30 + 5 + 100] ^= 1;  // a byte of the stored data
  Archive a(zip.data(), zip.size());
  tl::unzip::EntryReader r = a.OpenEntry(0);
  std::vector<char> buf(1000);
  size_t total = 0;
  for (size_t n; (n = r.read(buf.data(), buf.size())) > 0;) total += n;
  EXPECT_EQ(total, 5000u);
  EXPECT_EQ(Kinds(r.Result()), std::vector<ErrorKind>{ErrorKind::Damaged});
  EXPECT_EQ(r.Result().failed, 1);
}

// ---------------------------------------------------------------- metadata and selection

// Python writes what Info-ZIP's command line cannot: entry comments, a
// symbolic link, an extended timestamp, Unix modes.
TEST_F(Facade, EntryMetadata) {
  if (!Have("python3")) GTEST_SKIP() << "python3 is missing";
  const std::string script = R"PY(
import struct, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.comment = b"the archive's comment"
    i = zipfile.ZipInfo("bin/tool", (2020, 5, 17, 10, 20, 30))
    i.create_system = 3
    i.external_attr = 0o100755 << 16
    i.comment = b"a tool"
    i.extra = struct.pack("<HHBl", 0x5455, 5, 1, 1600000000)
    z.writestr(i, "#!/bin/sh\n")
    l = zipfile.ZipInfo("bin/link", (2020, 5, 17, 10, 20, 30))
    l.create_system = 3
    l.external_attr = 0o120777 << 16
    z.writestr(l, "tool")
    d = zipfile.ZipInfo("plain.txt", (2021, 1, 2, 3, 4, 6))
    z.writestr(d, "text")
)PY";
  WriteFile(t / "meta.py", script);
  ASSERT_EQ(Sh("python3 " + Quote(t / "meta.py") + " " + Quote(t / "meta.zip")), 0);
  Archive a(Utf8(t / "meta.zip"));
  EXPECT_EQ(a.Comment(), "the archive's comment");
  const auto* tool = a.Find("bin/tool");
  const auto* link = a.Find("bin/link");
  const auto* text = a.Find("plain.txt");
  ASSERT_TRUE(tool && link && text);
  EXPECT_EQ(a.Find("bin/nothing"), nullptr);
  EXPECT_EQ(tool->unixMode, 0100755u);
  EXPECT_EQ(tool->madeBy >> 8, 3);
  EXPECT_EQ(tool->externalAttributes >> 16, 0100755u);
  EXPECT_EQ(tool->comment, "a tool");
  EXPECT_TRUE(tool->modifiedIsUtc);
  EXPECT_EQ(std::chrono::system_clock::to_time_t(tool->modified), 1600000000);
  EXPECT_FALSE(tool->isSymlink);
  EXPECT_TRUE(link->isSymlink);
  EXPECT_EQ(a.LinkTarget(link->index), "tool");
  EXPECT_EQ(a.LinkTarget(tool->index), "");
  EXPECT_FALSE(text->modifiedIsUtc);
  const std::time_t local = std::chrono::system_clock::to_time_t(text->modified);
  std::tm tm{};
  localtime_r(&local, &tm);
  EXPECT_EQ(tm.tm_year, 121);
  EXPECT_EQ(tm.tm_hour, 3);
  EXPECT_EQ(tm.tm_sec, 6);
  EXPECT_TRUE(text->comment.empty());
}

TEST_F(Facade, SeveralEntriesByMasksOrPredicate) {
  Archive a(plain);
  const Result byMask = a.Extract(std::vector<std::string>{"docs/*.TXT"}, Utf8(t / "m"));
  EXPECT_TRUE(byMask.Ok()) << Described(byMask);
  EXPECT_EQ(ListTree(t / "m"), (std::vector<std::string>{"docs/", "docs/b.txt", "docs/c.txt"}));
  const Result byPick =
      a.Extract([](const tl::unzip::EntryInfo& e) { return e.size < 100 && !e.isFolder; }, Utf8(t / "p"));
  EXPECT_TRUE(byPick.Ok()) << Described(byPick);
  EXPECT_EQ(byPick.passed, 2);
  EXPECT_EQ(ListTree(t / "p"), (std::vector<std::string>{"a.txt", "docs/", "docs/b.txt"}));
}

// ---------------------------------------------------------------- a full disk

// A full disk is one failure: one problem, and nothing printed on the
// program's standard error. Run in a user and mount namespace of its own
// with a small tmpfs (skipped where the system allows none).
TEST_F(Facade, AFullDiskIsOneProblemAndNothingPrinted) {
  const char* small = std::getenv("TL_SMALL_FS");
  if (!small) {
    const std::string mnt = Utf8(t / "mnt");
    fs::create_directories(mnt);
    if (Sh("unshare -rm true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no user namespaces here";
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string out = Utf8(t / "stdout.txt"), err = Utf8(t / "stderr.txt");
    const int rc = Sh("unshare -rm sh -c \"mount -t tmpfs -o size=300k tmpfs '" + mnt + "' && TL_SMALL_FS='" + mnt +
                      "' exec '" + self + "' --gtest_filter=Facade.AFullDiskIsOneProblemAndNothingPrinted\" >'" + out +
                      "' 2>'" + err + "'");
    EXPECT_EQ(rc, 0) << ReadFile(out);
    EXPECT_EQ(ReadFile(err), "");
    return;
  }
  // Inside: many entries, more than the disk holds; zip stores the random
  // ones and deflates the letters (the two write roads of the engine).
  std::mt19937 random(5);
  for (int i = 0; i < 40; ++i) {
    std::string data(30000, 'a');
    for (size_t k = 0; k < data.size(); ++k)
      data[k] = static_cast<char>(i % 2 ? random() & 0xFF : 'a' + (k * 7919 + i) % 26);
    WriteFile(t / ("big/f" + std::to_string(i) + ".txt"), data);
  }
  ASSERT_EQ(Sh("cd " + Quote(t / "big") + " && zip -qrX ../big.zip ."), 0);
  Archive a(Utf8(t / "big.zip"));
  const Result r = a.ExtractAll(std::string(small) + "/out");
  const std::vector<ErrorKind> kinds = Kinds(r);
  ASSERT_EQ(std::count(kinds.begin(), kinds.end(), ErrorKind::DiskFull), 1) << Described(r);
  EXPECT_EQ(r.problems.size(), 1u) << Described(r);
  EXPECT_GE(r.failed, 1);
  EXPECT_EQ(r.problems[0].outputPath.find('\\'), std::string::npos);
  EXPECT_EQ(r.problems[0].outputPath.rfind(std::string(small) + "/out/f", 0), 0u) << r.problems[0].outputPath;
}

}  // namespace

namespace {

// The one judgement of password reports, as tlunzip and the facade use it.
TEST(PasswordVerdict, OneTableForEveryReader) {
  using tl::unzip::JudgePassword;
  using V = tl::unzip::PasswordVerdict;
  struct Case {
    int code;
    const char* ext;
    bool given, failed;
    V verdict;
    bool unconfirmed = false;
  } const cases[] = {
      {25281, "OnGetPassword", false, true, V::Missing},
      {25281, "OnGetPassword", true, true, V::Wrong},
      {25281, "OnFileExists", true, false, V::NotAboutPassword},
      {25717, "", true, true, V::Wrong},
      {25717, "User canceled", true, true, V::NotGiven},
      {25151, "", true, true, V::GivenUp},
      {25151, "", true, false, V::NotAboutPassword},
      {25151, "", true, false, V::WrongOrDamaged, true},
      {25151, "", true, true, V::GivenUp, true},
      {25326, "", true, true, V::NotAboutPassword},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JudgePassword(c.code, c.ext, c.given, c.failed, c.unconfirmed), c.verdict) << c.code << " " << c.ext << " " << c.given;
}

}  // namespace
