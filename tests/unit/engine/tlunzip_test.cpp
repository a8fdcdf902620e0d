// The command line: modes, reports on standard error and exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

#include "engine_test_util.h"

using namespace tl::test;

namespace {

struct Result {
  int code;
  std::string out, err;
};

Result Tl(const TempDir& t, const std::string& args) {
  std::string cmd = std::string("cd '") + t.path().string() + "' && '" + TL_TLUNZIP + "' " + args +
                    " >out.txt 2>err.txt";
  int rc = std::system(cmd.c_str());
  Result r;
  r.code = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = ReadFile(t / "out.txt");
  r.err = ReadFile(t / "err.txt");
  return r;
}

class Tlunzip : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEntry a{"dir/a.txt", "alpha alpha alpha"};
    ZEntry b{"b.bin", std::string(70000, 'b')};
    b.password = "pw";
    WriteFile(t / "x.zip", BuildZip({a, b}));
  }
  TempDir t;
};

TEST_F(Tlunzip, ListsNamesSizesMethodsAndCrcs) {
  ZOptions withComment;
  withComment.comment = "Telvoria PDF Viewer 4.0 \x81" "ber";  // CP437 0x81: u with diaeresis
  WriteFile(t / "c.zip", BuildZip({ZEntry{"a.txt", "a"}}, withComment));
  Result c = Tl(t, "-l c.zip");
  EXPECT_EQ(c.code, 0) << c.err;
  EXPECT_EQ(c.out.rfind("Telvoria PDF Viewer 4.0 \xC3\xBC" "ber\n", 0), 0u) << c.out;
  Result r = Tl(t, "-l x.zip");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("dir/a.txt"), std::string::npos);
  EXPECT_NE(r.out.find("70000"), std::string::npos);
  EXPECT_NE(r.out.find("Defl:N"), std::string::npos);
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08x", Crc("alpha alpha alpha"));
  EXPECT_NE(r.out.find(crc), std::string::npos);
  EXPECT_NE(r.out.find("2 entries"), std::string::npos);
}

TEST_F(Tlunzip, TestsAndExtractsWithThePassword) {
  Result r = Tl(t, "-t -P pw x.zip");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(fs::exists(t / "dir"));
  r = Tl(t, "-q -P pw -d out x.zip");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(t / "out" / "b.bin"), std::string(70000, 'b'));
  EXPECT_EQ(r.out, "");
}

TEST_F(Tlunzip, ExitCodesAndReportLines) {
  Result r = Tl(t, "-t x.zip");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("tlunzip: b.bin: password required (-P)"), std::string::npos) << r.err;
  r = Tl(t, "-n -q -P pw -d out x.zip dir/*");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::exists(t / "out" / "dir" / "a.txt"));
  EXPECT_FALSE(fs::exists(t / "out" / "b.bin"));
  WriteFile(t / "notzip.zip", "this is not an archive at all, only words");
  r = Tl(t, "-t notzip.zip");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "tlunzip: notzip.zip: not a ZIP archive\n");
  r = Tl(t, "-t missing.zip");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "tlunzip: missing.zip: File not found\n");
  EXPECT_EQ(Tl(t, "-t").code, 3);
  EXPECT_EQ(Tl(t, "-k x.zip").code, 3);
  r = Tl(t, "--help");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("Usage: tlunzip"), std::string::npos);
}

// What a user reads when something goes wrong: the entry and the trouble,
// no event names, no numbers of the engine's insides, no false CRC failures
// for entries that were never decoded; and the exit code that goes with it.
TEST_F(Tlunzip, ReportsNameTheEntryAndTheTrouble) {
  // An output file that cannot be created (a read-only file is in the way).
  WriteFile(t / "ro" / "dir" / "a.txt", "keep");
  fs::permissions(t / "ro" / "dir" / "a.txt", fs::perms::owner_read);
  struct Case {
    const char* args;
    int code;
    std::vector<std::string> said;     // lines (or parts) that must be there
    std::vector<std::string> notSaid;  // and what must not be anywhere
  };
  const Case cases[] = {
      {"-t x.zip", 1, {"tlunzip: b.bin: password required (-P)\n"}, {"CRC", "OnGetPassword", "25281", "Required"}},
      {"-x -q -d o1 x.zip", 1, {"tlunzip: b.bin: password required (-P)\n"}, {"CRC", "OnGetPassword"}},
      {"-t -P wrong x.zip", 1, {"tlunzip: b.bin: wrong password\n"}, {"CRC", "OnGetPassword", "wrong)"}},
      {"-q -P pw -d ro x.zip", 1, {"/ro/dir/a.txt: cannot create the file\n"}, {"25215", "Error opening", "CRC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = Tl(t, c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    for (const auto& s : c.said) EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
    for (const auto& s : c.notSaid) EXPECT_EQ(r.err.find(s), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadFile(t / "ro" / "dir" / "a.txt"), "keep");
  EXPECT_FALSE(fs::exists(t / "o1" / "b.bin"));
}

// On a terminal tlunzip asks for the password, as unzip does, and the typing
// does not appear. A pseudo-terminal stands in for the user.
TEST_F(Tlunzip, AsksForThePasswordOnATerminalWithoutEcho) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not installed";
  WriteFile(t / "askpw.py",
            "import os, pty, sys\n"
            "pid, fd = pty.fork()\n"
            "if pid == 0:\n"
            "    os.execv(sys.argv[1], [sys.argv[1], '-q', '-d', 'out', 'x.zip'])\n"
            "seen = b''\n"
            "while b'password: ' not in seen:\n"
            "    seen += os.read(fd, 1024)\n"
            "os.write(fd, b'pw\\n')\n"
            "while True:\n"
            "    try:\n"
            "        chunk = os.read(fd, 1024)\n"
            "    except OSError:\n"
            "        break\n"
            "    if not chunk:\n"
            "        break\n"
            "    seen += chunk\n"
            "_, status = os.waitpid(pid, 0)\n"
            "open('screen.txt', 'wb').write(seen)\n"
            "sys.exit(os.waitstatus_to_exitcode(status))\n");
  const std::string cmd = "cd '" + t.path().string() + "' && timeout 60 python3 askpw.py '" + TL_TLUNZIP + "'";
  const int rc = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0);
  const std::string screen = ReadFile(t / "screen.txt");
  EXPECT_NE(screen.find("b.bin password: "), std::string::npos) << screen;
  EXPECT_EQ(screen.find("pw\r"), std::string::npos) << screen;  // never echoed
  EXPECT_TRUE(ReadFile(t / "out" / "b.bin") == std::string(70000, 'b'));
}

}  // namespace
