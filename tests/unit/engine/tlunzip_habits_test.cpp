// tlunzip as an unzip user types it: the same command lines, side by side
// with Info-ZIP unzip on the same archive (where it is installed); exit codes
// by class; one report when the disk fills up; Ctrl-C and the questions on a
// terminal (a pseudo-terminal stands in for the user).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "engine_test_util.h"

using namespace tl::test;

namespace {

struct Result {
  int code;
  std::string out, err;
};

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

int ExitOf(int rc) { return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1; }

Result Exec(const TempDir& t, const std::string& program, const std::string& args) {
  const std::string cmd = "cd '" + t.path().string() + "' && " + program + " " + args + " </dev/null >out.txt 2>err.txt";
  Result r;
  r.code = ExitOf(std::system(cmd.c_str()));
  r.out = ReadFile(t / "out.txt");
  r.err = ReadFile(t / "err.txt");
  return r;
}

Result Tl(const TempDir& t, const std::string& args) { return Exec(t, std::string("'") + TL_TLUNZIP + "'", args); }

std::vector<std::string> Files(const fs::path& root) {
  std::vector<std::string> files;
  for (const auto& f : ListTree(root))
    if (f.back() != '/') files.push_back(f);
  std::sort(files.begin(), files.end());
  return files;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void Sh(const TempDir& t, const std::string& cmd) {
  ASSERT_EQ(std::system(("cd '" + t.path().string() + "' && (" + cmd + ") >/dev/null 2>&1").c_str()), 0) << cmd;
}

// An application's tree packed by zip: a tuned configuration, a program, a
// read-me.
class Habits : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Have("zip")) GTEST_SKIP() << "zip not installed";
    WriteFile(t / "src" / "config" / "app.conf", "defaults\n");
    WriteFile(t / "src" / "config" / "more.conf", "more defaults\n");
    WriteFile(t / "src" / "bin" / "app", "program\n");
    WriteFile(t / "src" / "readme", "read me\n");
    Sh(t, "cd src && zip -q -r ../app.zip config bin readme");
  }
  TempDir t;
};

// unzip's spellings mean what they mean in unzip. Every command line runs
// through tlunzip and, as the reference, through unzip; both must leave the
// files listed and end with the exit code given.
TEST_F(Habits, UnzipCommandLinesDoWhatUnzipDoes) {
  struct Case {
    const char* args;  // OUT stands for the destination folder
    int code;
    std::vector<std::string> files;  // below OUT afterwards
    const char* said;                // on standard error ("" nothing asked)
  };
  const std::vector<std::string> all = {"bin/app", "config/app.conf", "config/more.conf", "readme"};
  const Case cases[] = {
      // The tuned configuration is left out, and left alone (seeded below).
      {"-o app.zip -x 'config/*' -d OUT", 0, {"bin/app", "config/app.conf", "readme"}, ""},
      {"app.zip -x config/more.conf readme -d OUT", 0, {"bin/app", "config/app.conf"}, ""},
      {"-x app.zip -d OUT", 0, all, ""},
      {"-qo app.zip -dOUT", 0, all, ""},
      {"-q -o app.zip -d OUT bin/app", 0, {"bin/app"}, ""},
      {"-j -q app.zip -d OUT", 0, {"app", "app.conf", "more.conf", "readme"}, ""},
      {"-qj app.zip -d OUT config/app.conf", 0, {"app.conf"}, ""},
      {"app.zip readme nothere -d OUT", 11, {"readme"}, "nothere"},
      {"app.zip nothere -d OUT", 11, {}, "nothere"},
      {"app.zip -x nothere -d OUT", 0, all, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    for (const std::string tool : {"tlunzip", "unzip"}) {
      if (tool == "unzip" && !Have("unzip")) continue;
      SCOPED_TRACE(tool + " " + c.args);
      const std::string out = "o" + std::to_string(n++);
      std::string args = c.args;
      args.replace(args.find("OUT"), 3, out);
      // What the user tuned before: only -x may keep it.
      const bool seeded = std::string(c.args).find("-x 'config/*'") != std::string::npos;
      if (seeded) WriteFile(t / out / "config" / "app.conf", "tuned\n");
      const Result r = tool == "tlunzip" ? Tl(t, args) : Exec(t, "unzip", args);
      EXPECT_EQ(r.code, c.code) << r.err;
      EXPECT_EQ(Files(t / out), c.files);
      if (*c.said) EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
      if (seeded) EXPECT_EQ(ReadFile(t / out / "config" / "app.conf"), "tuned\n");
      if (tool == "tlunzip" && *c.said)
        EXPECT_NE(r.err.find(std::string("tlunzip: ") + c.said + ": not found in the archive\n"), std::string::npos)
            << r.err;
    }
  }
}

// --strip-components as bsdtar has it: the first N folders of every name go,
// entries with no more parts than that are skipped.
TEST_F(Habits, StripComponentsAsBsdtar) {
  Sh(t, "mkdir -p top && cp -r src top/app && zip -q -r top.zip top");
  struct Case {
    int strip;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {1, {"app/bin/app", "app/config/app.conf", "app/config/more.conf", "app/readme"}},
      {2, {"bin/app", "config/app.conf", "config/more.conf", "readme"}},
      {3, {"app", "app.conf", "more.conf"}},
      {9, {}},
  };
  for (const Case& c : cases) {
    const std::string n = std::to_string(c.strip);
    SCOPED_TRACE("--strip-components " + n);
    const Result r = Tl(t, "-q --strip-components " + n + " -d tl" + n + " top.zip");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Files(t / ("tl" + n)), c.files);
    if (Have("bsdtar")) {
      Sh(t, "mkdir -p bsd" + n + " && bsdtar -xf top.zip --strip-components " + n + " -C bsd" + n);
      EXPECT_EQ(Files(t / ("bsd" + n)), c.files);
    }
  }
}

// Threads have their own spelling now that -j is junk paths.
TEST_F(Habits, ThreadsAreSpelledOut) {
  for (const char* args : {"--threads 2 -q -d a app.zip", "--threads=1 -q -d b app.zip"}) {
    SCOPED_TRACE(args);
    const Result r = Tl(t, args);
    EXPECT_EQ(r.code, 0) << r.err;
  }
  EXPECT_EQ(Files(t / "a"), Files(t / "b"));
  EXPECT_EQ(Files(t / "a").size(), 4u);
  // The former spelling names what it has become.
  const Result old = Tl(t, "-j 2 -q app.zip");
  EXPECT_EQ(old.code, 9);
  EXPECT_NE(old.err.find("--threads"), std::string::npos) << old.err;
  EXPECT_EQ(Tl(t, "--threads 0 app.zip").code, 10);
  EXPECT_EQ(Tl(t, "--threads app.zip").code, 10);
}

// One class of outcome per exit code, unzip's number where unzip has the same
// meaning (unzip runs on the same archive as the reference).
TEST_F(Habits, ExitCodesByClass) {
  ZEntry good{"good.txt", "good data good data"};
  ZEntry bad{"bad.txt", "some data"};
  bad.forceCrc = 0x12345678;
  WriteFile(t / "crc.zip", BuildZip({good, bad}));
  ZEntry locked{"locked.txt", std::string(5000, 'l')};
  locked.password = "right";
  WriteFile(t / "pw.zip", BuildZip({locked}));
  ZEntry odd{"odd.txt", "stored as if by a method nobody decodes"};
  odd.method = 97;  // WavPack
  WriteFile(t / "method.zip", BuildZip({odd}));
  WriteFile(t / "words.zip", "this is not an archive at all, only words");
  fs::create_directories(t / "folder.zip");
  struct Case {
    const char* args;
    int code;
    const char* said;
    bool unzipAgrees;  // unzip gives the same code for the same command line
  };
  // The one wrong password in 256 that the header lets through to the data.
  const std::string lucky = "-t -P " + WrongPasswordPassingTheCheckByte(locked) + " pw.zip";
  const Case cases[] = {
      {"-t app.zip", 0, "", true},
      {"-t crc.zip", 2, "bad.txt: File fails CRC check", true},
      {"-t -P wrong pw.zip", 82, "locked.txt: wrong password", true},
      {lucky.c_str(), 82, "locked.txt: failed its check after decryption: wrong password, or damaged data", false},
      {"-t method.zip", 81, "odd.txt: Unsupported compression method", true},
      {"-t app.zip nothere", 11, "nothere: not found in the archive", true},
      {"-t words.zip", 9, "words.zip: not a ZIP archive", true},
      {"-t missing.zip", 9, "missing.zip: File not found", true},
      {"-t folder.zip", 9, "folder.zip: is a folder", false},
      {"-t -k app.zip", 10, "bad option -k", true},
      {"-t", 10, "no archive given", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Tl(t, c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    if (c.unzipAgrees && Have("unzip")) EXPECT_EQ(Exec(t, "unzip", c.args).code, c.code) << "unzip";
  }
}

// An archive the user may not read, said as such (root reads everything: the
// run then goes through setpriv as nobody).
TEST_F(Habits, UnreadableArchiveIsPermissionDenied) {
  fs::permissions(t / "app.zip", fs::perms::owner_write);
  std::string prefix;
  if (geteuid() == 0) {
    if (!Have("setpriv")) GTEST_SKIP() << "root without setpriv";
    fs::permissions(t.path(), fs::perms::all);
    fs::permissions(t / "app.zip", fs::perms::none);
    prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  const Result r = Exec(t, prefix + "'" + TL_TLUNZIP + "'", "-t app.zip");
  EXPECT_EQ(r.code, 9);
  EXPECT_EQ(r.err, "tlunzip: app.zip: permission denied\n");
}

// -t ends with unzip's summary line.
TEST_F(Habits, TestEndsWithASummaryLine) {
  ZEntry bad{"bad.txt", "some data"};
  bad.forceCrc = 0x12345678;
  WriteFile(t / "crc.zip", BuildZip({ZEntry{"good.txt", "good"}, bad}));
  const Result ok = Tl(t, "-tq app.zip");
  EXPECT_EQ(ok.code, 0) << ok.err;
  EXPECT_EQ(ok.out, "No errors detected in compressed data of app.zip.\n");
  if (Have("unzip")) EXPECT_NE(Exec(t, "unzip", "-tq app.zip").out.find(ok.out), std::string::npos);
  const Result failed = Tl(t, "-t crc.zip");
  EXPECT_NE(failed.out.find("    OK: good.txt\n"), std::string::npos) << failed.out;
  EXPECT_NE(failed.out.find("Errors detected in crc.zip: 1 of 2 entries failed.\n"), std::string::npos) << failed.out;
}

// A full disk: one report naming the file and the room it needed, the run
// stopped there, exit code 50. A 1 MB file system of its own (a private mount
// namespace, where the system allows one).
TEST_F(Habits, DiskFullIsOneReportAndStopsTheRun) {
  if (std::system("unshare -m true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no private mount namespace here";
  std::string noise;
  uint32_t x = 1;
  for (int i = 0; i < 3000000; ++i) noise += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  WriteFile(t / "big" / "first.bin", noise);
  WriteFile(t / "big" / "second.bin", noise.substr(1000));
  Sh(t, "cd big && zip -q -0 ../big.zip first.bin second.bin");
  fs::create_directories(t / "small");
  for (const char* threads : {"--threads 1", "--threads 2"}) {
    SCOPED_TRACE(threads);
    const std::string tl = std::string("'") + TL_TLUNZIP + "' " + threads + " -q -d small big.zip";
    const Result r = Exec(t, "unshare -m sh -c", "\"mount -t tmpfs -o size=1m none small && " + tl + "\"");
    EXPECT_EQ(r.code, 50) << r.err;
    EXPECT_EQ(Count(r.err, "\n"), 1u) << r.err;
    EXPECT_NE(r.err.find(": disk full (needs "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("CRC"), std::string::npos) << r.err;
    // One thread stops before the second file; two may have begun both.
    if (std::string(threads) == "--threads 1") {
      EXPECT_NE(r.err.find("small/first.bin: disk full (needs "), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("second.bin"), std::string::npos) << r.err;
    }
  }
}

// The questions of a terminal, played by a pseudo-terminal.
class Terminal : public Habits {
 protected:
  void SetUp() override {
    Habits::SetUp();
    if (IsSkipped()) return;
    if (!Have("python3")) GTEST_SKIP() << "python3 not installed";
  }
  // Runs `command` (a shell line, run by dash) on a terminal with the steps
  // given; the screen and the echo setting afterwards come back.
  Result OnTerminal(const std::string& command, const std::string& steps, bool* echoOn = nullptr) {
    const std::string cmd = "cd '" + t.path().string() + "' && python3 '" + TL_PTY_SESSION + "' screen.txt '" +
                            steps + "' -- dash -c \"" + command + "\" >/dev/null 2>pty.err";
    Result r;
    r.code = ExitOf(std::system(cmd.c_str()));
    r.out = ReadFile(t / "screen.txt");
    r.err = ReadFile(t / "pty.err");
    if (echoOn) *echoOn = ReadFile(t / "screen.txt.echo") == "on";
    return r;
  }
  std::string Tlunzip() const { return std::string("exec '") + TL_TLUNZIP + "'"; }
};

// Ctrl-C at the password prompt gives the terminal back with its echo (dash
// does not restore it) and stops the run: "interrupted", exit code 80, no
// later entry written.
TEST_F(Terminal, CtrlCAtThePasswordPrompt) {
  Sh(t, "cd src && zip -q -P pw ../locked.zip readme && zip -q ../locked.zip bin/app");
  for (const std::string how : {"exec", "plain"}) {
    SCOPED_TRACE(how);
    const std::string out = "out_" + how;
    const std::string tl = (how == "exec" ? "exec '" : "'") + std::string(TL_TLUNZIP) + "' -d " + out + " locked.zip";
    bool echo = false;
    const Result r = OnTerminal(tl, R"([["expect", "password: "], ["send", "\u0003"]])", &echo);
    EXPECT_TRUE(echo) << r.out;
    EXPECT_NE(r.out.find("tlunzip: interrupted"), std::string::npos) << r.out;
    if (how == "exec") EXPECT_EQ(r.code, 80) << r.out << r.err;
    EXPECT_FALSE(fs::exists(t / out / "bin" / "app"));
  }
}

// Ctrl-C while data is being written: the run stops between blocks and says
// so once. -p into a pipe that nobody reads any more holds tlunzip in the
// middle of the entry until the user presses Ctrl-C; the writer's shell
// catches the interrupt to be able to tell tlunzip's exit code.
TEST_F(Terminal, CtrlCWhileWriting) {
  std::string noise;
  uint32_t x = 7;
  for (int i = 0; i < 4000000; ++i) noise += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  WriteFile(t / "n" / "noise.bin", noise);
  Sh(t, "cd n && zip -q -0 ../noise.zip noise.bin");
  const std::string writer = "{ trap true INT; '" + std::string(TL_TLUNZIP) + "' -p noise.zip; echo code=\\$? >&2; }";
  // The reader ignores the interrupt (its sleep too) and holds the pipe open:
  // a reader that died with the Ctrl-C would close it, and tlunzip's blocked
  // write could then end in SIGPIPE before its own interrupt is handled.
  const std::string reader = "{ trap '' INT; head -c 1 >/dev/null; echo started >&2; sleep 3; }";
  const Result r = OnTerminal("trap true INT; " + writer + " | " + reader,
                           R"([["expect", "started"], ["send", "\u0003"], ["expect", "code="]])");
  EXPECT_EQ(Count(r.out, "tlunzip: "), 1u) << r.out;
  EXPECT_NE(r.out.find("tlunzip: interrupted"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("code=80"), std::string::npos) << r.out;
}

// With a terminal and neither -o nor -n, each existing file is asked about
// as unzip asks; unzip answers the same questions as the reference.
TEST_F(Terminal, AsksBeforeReplacingAsUnzip) {
  struct Case {
    const char* name;
    const char* steps;
    const char* readme;                 // readme afterwards
    const char* conf;                   // config/app.conf afterwards
    std::vector<std::string> extra;     // files beside the four
  };
  const Case cases[] = {
      {"yes then no", R"([["expect","? [y]es, [n]o, [A]ll, [N]one, [r]ename: "],["send","y\n"],)"
                      R"(["expect","? [y]es, [n]o, [A]ll, [N]one, [r]ename: "],["send","n\n"]])",
       "old\n", "defaults\n", {}},
      {"all", R"([["expect","[r]ename: "],["send","A\n"]])", "read me\n", "defaults\n", {}},
      {"none", R"([["expect","[r]ename: "],["send","N\n"]])", "old\n", "old\n", {}},
      {"rename", R"([["expect","[r]ename: "],["send","r\n"],["expect","new name: "],["send","app.new\n"],)"
                 R"(["expect","[r]ename: "],["send","n\n"]])",
       "old\n", "old\n", {"app.new"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    for (const std::string tool : {"tlunzip", "unzip"}) {
      if (tool == "unzip" && !Have("unzip")) continue;
      SCOPED_TRACE(tool + ": " + c.name);
      const std::string out = "r" + std::to_string(n++);
      WriteFile(t / out / "config" / "app.conf", "old\n");
      WriteFile(t / out / "readme", "old\n");
      const std::string program = tool == "tlunzip" ? Tlunzip() + " -q" : std::string("exec unzip -q");
      const Result r = OnTerminal(program + " app.zip config/app.conf readme -d " + out, c.steps);
      EXPECT_EQ(r.code, 0) << r.out << r.err;
      EXPECT_EQ(ReadFile(t / out / "readme"), c.readme) << r.out;
      EXPECT_EQ(ReadFile(t / out / "config" / "app.conf"), c.conf) << r.out;
      std::vector<std::string> want = {"config/app.conf", "readme"};
      want.insert(want.end(), c.extra.begin(), c.extra.end());
      std::sort(want.begin(), want.end());
      EXPECT_EQ(Files(t / out), want);
    }
  }
  // Without a terminal nothing is asked: existing files are replaced, as
  // before.
  WriteFile(t / "plain" / "readme", "old\n");
  const Result plain = Tl(t, "-q app.zip readme -d plain");
  EXPECT_EQ(plain.code, 0) << plain.err;
  EXPECT_EQ(ReadFile(t / "plain" / "readme"), "read me\n");
}

// Nothing typed at the password prompt: the later encrypted entries are
// skipped, and said so.
TEST_F(Terminal, DecliningThePasswordSkipsTheLaterEntries) {
  Sh(t, "cd src && zip -q -P pw ../locked.zip readme bin/app config/app.conf");
  const Result r = OnTerminal(Tlunzip() + " -q -d out locked.zip", R"([["expect", "password: "], ["send", "\n"]])");
  EXPECT_EQ(r.code, 82) << r.out;
  EXPECT_NE(r.out.find("bin/app: skipped: no password was given for an earlier entry"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("the password failed"), std::string::npos) << r.out;
  EXPECT_TRUE(Files(t / "out").empty());
}

// An archive without entries stays one with a comment of the largest size,
// or with bytes after its end record (unzip and bsdtar list such archives
// as empty; Python makes them).
TEST(TlunzipEmptyArchive, ListsAsEmptyWithACommentOrBytesAfter) {
  if (!Have("python3")) GTEST_SKIP() << "python3 missing";
  TempDir t;
  WriteFile(t / "make.py",
            "import zipfile\n"
            "with zipfile.ZipFile('plain.zip', 'w') as z: pass\n"
            "with zipfile.ZipFile('comment.zip', 'w') as z: z.comment = b'c' * 65535\n"
            "with zipfile.ZipFile('short.zip', 'w') as z: z.comment = b'a few words'\n"
            "empty = open('plain.zip', 'rb').read()\n"
            "open('zeros.zip', 'wb').write(empty + bytes(100))\n"
            "open('words.zip', 'wb').write(empty + b'bytes after the end record, a line of them')\n");
  Sh(t, "python3 make.py");
  for (const char* name : {"plain.zip", "comment.zip", "short.zip", "zeros.zip", "words.zip"}) {
    SCOPED_TRACE(name);
    const Result l = Tl(t, std::string("-l ") + name);
    EXPECT_EQ(l.code, 0) << l.err;
    EXPECT_NE(l.out.find(" 0 entries\n"), std::string::npos) << l.out;
    EXPECT_EQ(l.err, "");
    const Result v = Tl(t, std::string("-t ") + name);
    EXPECT_EQ(v.code, 0) << v.err;
    EXPECT_EQ(v.out, std::string("No errors detected in compressed data of ") + name + ".\n");
  }
}

// Bash completion of masks: the archive's entry names that begin with what
// was typed, one folder level at a time (the first entry too, names with
// blanks whole, an archive comment before the table ignored).
TEST(TlunzipCompletion, CompletesEntryNamesByPrefix) {
  if (!Have("bash") || !Have("python3")) GTEST_SKIP() << "bash or python3 missing";
  TempDir t;
  WriteFile(t / "names.py",
            "import zipfile\n"
            "with zipfile.ZipFile('n.zip', 'w') as z:\n"
            "    z.comment = b'----------\\nnot a name'\n"
            "    for n in ['a.txt', 'docs/b.txt', 'docs/sub/c.bin', 'with space.txt']:\n"
            "        z.writestr(n, 'data')\n");
  Sh(t, "python3 names.py");
  const std::string tlunzipDir = fs::path(TL_TLUNZIP).parent_path().string();
  struct Case {
    const char* typed;
    std::string offered;  // one name a line, sorted
  };
  const Case cases[] = {
      {"", "a.txt\ndocs/\nwith space.txt\n"},
      {"do", "docs/\n"},
      {"docs/", "docs/b.txt\ndocs/sub/\n"},
      {"docs/s", "docs/sub/\n"},
      {"with", "with space.txt\n"},
      {"x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("typed: ") + c.typed);
    WriteFile(t / "complete.sh", std::string("PATH='") + tlunzipDir + "':$PATH\n. '" + TL_COMPLETION +
                                     "'\nCOMP_WORDS=(tlunzip -q n.zip '" + c.typed +
                                     "')\nCOMP_CWORD=3\n_tlunzip\n"
                                     "for w in \"${COMPREPLY[@]}\"; do printf '%s\\n' \"$w\"; done | sort\n");
    const Result r = Exec(t, "bash", "complete.sh");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.offered) << r.err;
  }
}

}  // namespace
