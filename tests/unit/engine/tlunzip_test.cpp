// The command line: modes, reports on standard error and exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <sys/wait.h>

#include "engine_test_util.h"

using namespace tl::test;

namespace {

// What one run leaves behind: its exit code, and everything it wrote to standard output and
// standard error.
struct Result {
  int code;
  std::string out, err;
};

// Runs tlunzip through the shell from inside the temporary folder, so archive names and -d folders
// in args are relative to it. args are pasted in unquoted, so the shell resolves quoting such as
// '*.log' before tlunzip sees it. out.txt and err.txt are rewritten on each call, so a Result
// holds only its own run. These files also sit in the folder, which is why tests list only
// subfolders.
Result Tl(const TempDir& t, const std::string& args) {
  std::string cmd = std::string("cd '") + t.path().string() + "' && '" + TL_TLUNZIP + "' " + args +
                    " >out.txt 2>err.txt";
  int rc = std::system(cmd.c_str());
  Result r;
  // A run killed by a signal gives -1, which never equals an expected exit code.
  r.code = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = ReadFile(t / "out.txt");
  r.err = ReadFile(t / "err.txt");
  return r;
}

// Each test gets a fresh TempDir with x.zip: a plain entry inside a folder, and a 70000-byte entry
// encrypted with "pw".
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
  // c.zip's comment holds the CP437 byte 0x81, so this listing shows whether the comment is
  // converted.
  Result c = Tl(t, "-l c.zip");
  EXPECT_EQ(c.code, 0) << c.err;
  // rfind(..., 0) == 0 checks that the listing begins with the comment, with 0x81 turned into the
  // UTF-8 pair C3 BC.
  EXPECT_EQ(c.out.rfind("Telvoria PDF Viewer 4.0 \xC3\xBC" "ber\n", 0), 0u) << c.out;
  Result r = Tl(t, "-l x.zip");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("dir/a.txt"), std::string::npos);
  EXPECT_NE(r.out.find("70000"), std::string::npos);
  EXPECT_NE(r.out.find("Defl:N"), std::string::npos);
  char crc[16];
  // The listing must show the CRC as eight lowercase hex digits; 16 bytes hold those eight plus
  // the terminator.
  std::snprintf(crc, sizeof crc, "%08x", Crc("alpha alpha alpha"));
  EXPECT_NE(r.out.find(crc), std::string::npos);
  EXPECT_NE(r.out.find("2 entries"), std::string::npos);
}

TEST_F(Tlunzip, TestsAndExtractsWithThePassword) {
  Result r = Tl(t, "-t -P pw x.zip");
  EXPECT_EQ(r.code, 0) << r.err;
  // -t only reads: a dir folder here would mean something was extracted.
  EXPECT_FALSE(fs::exists(t / "dir"));
  r = Tl(t, "-q -P pw -d out x.zip");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(t / "out" / "b.bin"), std::string(70000, 'b'));
  // With -q a successful extraction prints nothing on standard output.
  EXPECT_EQ(r.out, "");
}

TEST_F(Tlunzip, ExitCodesAndReportLines) {
  Result r = Tl(t, "-t x.zip");
  EXPECT_EQ(r.code, 82);  // no correct password
  EXPECT_NE(r.err.find("tlunzip: b.bin: password required (-P)"), std::string::npos) << r.err;
  r = Tl(t, "-n -q -P pw -d out x.zip dir/*");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::exists(t / "out" / "dir" / "a.txt"));
  EXPECT_FALSE(fs::exists(t / "out" / "b.bin"));
  WriteFile(t / "notzip.zip", "this is not an archive at all, only words");
  r = Tl(t, "-t notzip.zip");
  EXPECT_EQ(r.code, 9);
  EXPECT_EQ(r.err, "tlunzip: notzip.zip: not a ZIP archive\n");
  r = Tl(t, "-t missing.zip");
  EXPECT_EQ(r.code, 9);
  EXPECT_EQ(r.err, "tlunzip: missing.zip: File not found\n");
  // A missing archive argument and an unknown option are both usage errors, code 10.
  EXPECT_EQ(Tl(t, "-t").code, 10);
  EXPECT_EQ(Tl(t, "-k x.zip").code, 10);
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
  // The file in the way is made read-only, so creating it fails with code 1, and its content stays
  // "keep" (checked after the loop).
  fs::permissions(t / "ro" / "dir" / "a.txt", fs::perms::owner_read);
  struct Case {
    const char* args;
    int code;
    std::vector<std::string> said;     // lines (or parts) that must be there
    std::vector<std::string> notSaid;  // and what must not be anywhere
  };
  // notSaid lists event names, engine numbers and CRC wording that must not reach the user. The
  // b.bin cases also check that an entry never decoded is not called a CRC failure.
  const Case cases[] = {
      {"-t x.zip", 82, {"tlunzip: b.bin: password required (-P)\n"}, {"CRC", "OnGetPassword", "25281", "Required"}},
      {"-x -q -d o1 x.zip", 82, {"tlunzip: b.bin: password required (-P)\n"}, {"CRC", "OnGetPassword"}},
      {"-t -P wrong x.zip", 82, {"tlunzip: b.bin: wrong password\n"}, {"CRC", "OnGetPassword", "wrong)"}},
      {"-q -P pw -d ro x.zip", 1, {"/ro/dir/a.txt: cannot create the file (the file is read-only)\n"}, {"25215", "Error opening", "CRC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = Tl(t, c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    for (const auto& s : c.said) EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
    for (const auto& s : c.notSaid) EXPECT_EQ(r.err.find(s), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadFile(t / "ro" / "dir" / "a.txt"), "keep");
  // Without the password, b.bin is not left behind in any form, not even partly written.
  EXPECT_FALSE(fs::exists(t / "o1" / "b.bin"));
}

// On a terminal tlunzip asks for the password, as unzip does, and the typing
// does not appear. A pseudo-terminal stands in for the user.
TEST_F(Tlunzip, AsksForThePasswordOnATerminalWithoutEcho) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not installed";
  // The script starts tlunzip on a pseudo-terminal and reads until "password: " appears, then
  // types pw. It keeps reading until end of file or an OSError, which Linux raises once the child
  // side is closed. It saves everything shown and exits with tlunzip's exit code.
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
  // timeout 60 bounds the run, since the script's first loop would wait forever if the prompt
  // never came.
  const std::string cmd = "cd '" + t.path().string() + "' && timeout 60 python3 askpw.py '" + TL_TLUNZIP + "'";
  const int rc = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0);
  const std::string screen = ReadFile(t / "screen.txt");
  EXPECT_NE(screen.find("b.bin password: "), std::string::npos) << screen;
  // Typed text echoed by the terminal would come back as "pw\r\n" through the pseudo-terminal's
  // output newline conversion.
  EXPECT_EQ(screen.find("pw\r"), std::string::npos) << screen;  // never echoed
  EXPECT_TRUE(ReadFile(t / "out" / "b.bin") == std::string(70000, 'b'));
}

// An archive made by zip: text, a binary with every byte value, a deflated
// and a stored entry in folders, and one encrypted entry.
class TlunzipZip : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v zip >/dev/null 2>&1") != 0) GTEST_SKIP() << "zip not installed";
    std::string bytes;
    // 7 is odd, so i*7%256 takes all 256 byte values in every 256 steps; 4096 steps cover them 16
    // times.
    for (int i = 0; i < 4096; ++i) bytes += static_cast<char>(i * 7 % 256);
    // The order here is the order the zip commands below add the files, which the -p test relies
    // on.
    files = {{"a.txt", "alpha\r\nline two\n"},
             {"docs/b.txt", std::string(100000, 'b')},
             {"docs/sub/c.bin", bytes},
             {"docs/d.log", "log\n"},
             {"e.log", "top log\n"}};
    for (const auto& f : files) WriteFile(t / "src" / f.first, f.second);
    WriteFile(t / "src" / "secret.txt", "hidden words\n");
    // zip's own -X leaves out extra fields. The first command deflates, -0 stores, and secret.txt
    // is added last, encrypted with pw, making six entries.
    Sh("cd src && zip -q -X ../z.zip a.txt docs/b.txt && zip -q -X -0 ../z.zip docs/sub/c.bin docs/d.log e.log"
       " && zip -q -X -P pw ../z.zip secret.txt");
  }
  // Fails the test, naming the command, when the shell line exits non-zero; its output is
  // discarded.
  void Sh(const std::string& cmd) {
    ASSERT_EQ(std::system(("cd '" + t.path().string() + "' && (" + cmd + ") >/dev/null 2>&1").c_str()), 0) << cmd;
  }
  TempDir t;
  std::vector<std::pair<std::string, std::string>> files;  // in archive order
};

// -p writes the data of the entries, in archive order, and nothing else.
TEST_F(TlunzipZip, PipesTheDataToStandardOutputByteForByte) {
  std::string all;
  for (const auto& f : files) all += f.second;
  Result r = Tl(t, "-p -P pw z.zip");
  EXPECT_EQ(r.code, 0) << r.err;
  // EXPECT_TRUE instead of EXPECT_EQ, so that a mismatch prints only a size and not 100 KB of
  // data.
  EXPECT_TRUE(r.out == all + "hidden words\n") << r.out.size();
  EXPECT_EQ(r.err, "");
  r = Tl(t, "-p z.zip docs/sub/c.bin");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.out == files[2].second);
  // Without the password the encrypted entry is reported, not written.
  r = Tl(t, "-p z.zip secret.txt");
  EXPECT_EQ(r.code, 82);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("secret.txt: password required (-P)"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(t / "secret.txt"));
  // Same bytes as Info-ZIP's unzip -p, where it is installed.
  if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
    // Info-ZIP's unzip must produce the same concatenation, including the decrypted entry at the
    // end.
    Sh("unzip -p -P pw z.zip > peer.out");
    EXPECT_TRUE(ReadFile(t / "peer.out") == all + "hidden words\n");
  }
}

TEST_F(TlunzipZip, ExclusionMasksLeaveEntriesOut) {
  struct Case {
    const char* args;
    std::vector<std::string> extracted;
  };
  const Case cases[] = {
      {"-X '*.log' z.zip", {"a.txt", "docs/b.txt", "docs/sub/c.bin"}},
      {"--exclude '*.log' --exclude '*.bin' z.zip", {"a.txt", "docs/b.txt"}},
      {"-X 'docs/*' z.zip", {"a.txt", "e.log"}},
      {"-X 'docs/sub/*' z.zip", {"a.txt", "docs/b.txt", "docs/d.log", "e.log"}},
      {"-X 'docs/*.log' z.zip", {"a.txt", "docs/b.txt", "docs/sub/c.bin", "e.log"}},
      {"-X '?.txt' z.zip 'docs/*' a.txt", {"docs/sub/c.bin", "docs/d.log"}},
      {"-X 'a.*' z.zip 'docs/*' a.txt", {"docs/b.txt", "docs/sub/c.bin", "docs/d.log"}},
      {"z.zip '*.log' -X e.log", {"docs/d.log"}},
      {"-X nothing.here z.zip", {"a.txt", "docs/b.txt", "docs/sub/c.bin", "docs/d.log", "e.log"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string out = "x" + std::to_string(n++);
    // Each case extracts into its own folder (x0, x1, ...) and adds -X secret.txt, so no password
    // is ever needed. A mask without a slash also matches the last part of a name: '?.txt' drops
    // docs/b.txt as well as a.txt, and '*.log' drops docs/d.log.
    Result r = Tl(t, std::string("-q -d ") + out + " " + c.args + " -X secret.txt");
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<std::string> got;
    // ListTree ends folder names with '/', and those are left out.
    for (const auto& f : ListTree(t / out))
      if (f.back() != '/') got.push_back(f);
    std::vector<std::string> want = c.extracted;
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
  }
  // -X with no mask after it is a usage error.
  EXPECT_EQ(Tl(t, "z.zip -X").code, 10);
}

TEST_F(TlunzipZip, ListMarksEncryptedEntriesAndVerboseAddsRatioAndMethod) {
  // zip -z reads the archive comment from standard input.
  Sh("printf 'the archive comment\\n' | zip -q -z z.zip");
  Result l = Tl(t, "-l z.zip");
  EXPECT_EQ(l.code, 0) << l.err;
  EXPECT_EQ(l.out.rfind("the archive comment\n", 0), 0u) << l.out;
  EXPECT_NE(l.out.find("  * secret.txt\n"), std::string::npos) << l.out;
  EXPECT_NE(l.out.find("    docs/b.txt\n"), std::string::npos) << l.out;
  EXPECT_NE(l.out.find("\n* encrypted\n"), std::string::npos) << l.out;
  EXPECT_NE(l.out.find("6 entries"), std::string::npos) << l.out;
  // The password must never appear in a listing.
  EXPECT_EQ(l.out.find("pw"), std::string::npos);

  Result v = Tl(t, "-v z.zip");
  EXPECT_EQ(v.code, 0) << v.err;
  EXPECT_EQ(v.out.rfind("the archive comment\n", 0), 0u) << v.out;
  EXPECT_NE(v.out.find("Method"), std::string::npos);
  EXPECT_NE(v.out.find("Ratio"), std::string::npos);
  // One line per entry: size, method in full, packed size, ratio, ..., name.
  std::istringstream lines(v.out);
  // Rows are keyed by the last blank-separated word, which is the entry name because no name here
  // contains a blank. Header and total lines also get keys, but those keys are never looked up.
  std::map<std::string, std::string> row;
  for (std::string line; std::getline(lines, line);) {
    const size_t sp = line.rfind(' ');
    if (sp != std::string::npos) row[line.substr(sp + 1)] = line;
  }
  ASSERT_EQ(row.count("docs/b.txt"), 1u) << v.out;
  EXPECT_NE(row["docs/b.txt"].find(" Deflated "), std::string::npos) << row["docs/b.txt"];
  EXPECT_NE(row["docs/b.txt"].find("100%"), std::string::npos) << row["docs/b.txt"];  // 100,000 equal bytes
  // The row must begin with the uncompressed size, right-aligned after two blanks.
  EXPECT_EQ(row["docs/b.txt"].rfind("  100000 ", 0), 0u) << row["docs/b.txt"];
  EXPECT_NE(row["docs/sub/c.bin"].find(" Stored "), std::string::npos) << row["docs/sub/c.bin"];
  // A stored entry saves nothing, so its ratio is 0%.
  EXPECT_NE(row["docs/sub/c.bin"].find("   0% "), std::string::npos) << row["docs/sub/c.bin"];
  EXPECT_NE(row["secret.txt"].find(" * secret.txt"), std::string::npos) << row["secret.txt"];
  EXPECT_NE(v.out.find("6 entries"), std::string::npos);
  // WinZip AES: the strength and the method inside.
  if (std::system("command -v 7z >/dev/null 2>&1") == 0) {
    // 7z writes docs/b.txt with AES-256 encryption, so the verbose listing must name both the
    // strength and the compression method inside.
    Sh("cd src && 7z a -tzip -mem=AES256 -pPw ../aes.zip docs/b.txt");
    Result a = Tl(t, "-v aes.zip");
    EXPECT_EQ(a.code, 0) << a.err;
    EXPECT_NE(a.out.find("WinZip AES-256 / Deflated"), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("  * docs/b.txt"), std::string::npos) << a.out;
  }
}

TEST_F(Tlunzip, PrintsItsVersion) {
  Result r = Tl(t, "--version");
  EXPECT_EQ(r.code, 0);
  // The version line is exactly the program name and the build's version, with nothing on standard
  // error.
  EXPECT_EQ(r.out, std::string("tlunzip ") + TL_VERSION + "\n");
  EXPECT_EQ(r.err, "");
  r = Tl(t, "--help");
  // The help text must mention each of these options, and the default thread count.
  for (const char* flag : {"-p ", "-v ", "-X mask", "--exclude", "--version", "default: one per"})
    EXPECT_NE(r.out.find(flag), std::string::npos) << flag;
}

}  // namespace
