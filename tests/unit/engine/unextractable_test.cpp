// Entries this engine cannot extract are reported for what they are, never
// passed over and never blamed on their CRC: an entry without a name, a
// compression method nothing here decodes (WavPack; 7-Zip's LZMA and PPMd in a
// build without the extra methods), and an
// archive whose directory is encrypted (its local headers hold masks).
// Checked through the component and through tlunzip's exit code and lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

#include "engine_test_util.h"
#include "unzip/methods.h"

using namespace tl::unzip;
using namespace tl::test;

namespace {

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

int InDir(const TempDir& t, const std::string& cmd) {
  return std::system(("cd '" + t.path().string() + "' && " + cmd + " >/dev/null 2>&1").c_str());
}

struct Cli {
  int code;
  std::string out, err;
};

Cli Tlunzip(const TempDir& t, const std::string& args) {
  const int rc = std::system(("cd '" + t.path().string() + "' && '" + TL_TLUNZIP + "' " + args +
                              " </dev/null >o.txt 2>e.txt")
                                 .c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadFile(t / "o.txt"), ReadFile(t / "e.txt")};
}

struct Outcome {
  int count = 0;
  Recorder r;
};

void Extract(const TempDir& t, const std::string& zip, Outcome& run) {
  TUnZip z;
  run.r.Attach(z);
  z.SetArchiveFile(Utf8(t / zip));
  z.SetFileSpec({"*.*"});
  z.SetExtractDir(Utf8(t / "out"));
  run.count = z.Extract();
}

// Entries with methods this engine does not decode: WavPack (97, which no
// build decodes; the entry is made here) and, in a build without the extra
// methods, 7-Zip's LZMA and PPMd. Beside them a deflated entry extracts as usual.
TEST(Unextractable, UnsupportedMethodIsNamedAndNoFileIsMade) {
  struct Case {
    const char* option;  // 7z's; null: the test's own writer
    const char* named;
    uint32_t method;
  };
  const Case cases[] = {
      {nullptr, "WavPack (method 97)", 97}, {"-mm=LZMA", "LZMA (method 14)", 14}, {"-mm=PPMd", "PPMd (method 98)", 98}};
  for (const Case& c : cases) {
    if (CompressionMethodDecoded(c.method)) continue;
    if (c.option && !Have("7z")) continue;
    SCOPED_TRACE(c.named);
    TempDir t;
    WriteFile(t / "odd.txt", std::string(3000, 'o'));
    WriteFile(t / "plain.txt", "plain");
    if (c.option) {
      ASSERT_EQ(InDir(t, std::string("7z a -tzip ") + c.option + " m.zip odd.txt && 7z a -tzip m.zip plain.txt"), 0);
    } else {
      ZEntry odd{"odd.txt", std::string(3000, 'o')};
      odd.method = static_cast<uint16_t>(c.method);
      odd.rawCompressed = "wvpk and whatever follows";
      WriteFile(t / "m.zip", BuildZip({odd, ZEntry{"plain.txt", "plain"}}));
    }
    Outcome run;
  Extract(t, "m.zip", run);
    EXPECT_EQ(run.count, 1);
    ASSERT_EQ(run.r.errors.size(), 1u);
    EXPECT_EQ(run.r.errors[0].code, 25326);
    EXPECT_EQ(run.r.errors[0].file, "odd.txt");
    EXPECT_EQ(run.r.errors[0].ext, c.named);
    EXPECT_FALSE(fs::exists(t / "out" / "odd.txt"));
    EXPECT_EQ(ReadFile(t / "out" / "plain.txt"), "plain");
    const Cli cli = Tlunzip(t, "-t m.zip");
    EXPECT_EQ(cli.code, 81);  // unsupported method
    EXPECT_NE(cli.err.find(std::string("odd.txt: Unsupported compression method: ") + c.named), std::string::npos)
        << cli.err;
    EXPECT_EQ(cli.err.find("CRC"), std::string::npos) << cli.err;
  }
}

// Python's zipfile writes an entry with an empty name. Listing and
// extraction say so (there is no name to write it under); testing needs no
// name and checks it like any other, as unzip and 7-Zip do.
TEST(Unextractable, EntryWithoutANameIsReported) {
  if (!Have("python3")) GTEST_SKIP() << "python3 not installed";
  TempDir t;
  WriteFile(t / "mk.py",
            "import zipfile\n"
            "with zipfile.ZipFile('n.zip', 'w') as z:\n"
            "    z.writestr('first.txt', 'one')\n"
            "    z.writestr(zipfile.ZipInfo(''), 'no name')\n"
            "    z.writestr('third.txt', 'three')\n");
  ASSERT_EQ(InDir(t, "python3 mk.py"), 0);
  Outcome run;
  Extract(t, "n.zip", run);
  EXPECT_EQ(run.count, 2);
  ASSERT_EQ(run.r.errors.size(), 1u);
  EXPECT_EQ(run.r.errors[0].code, 25235);
  EXPECT_EQ(run.r.errors[0].ext, "entry 2 has no name");
  struct Mode {
    const char* args;
    int code;
    const char* said;  // on standard error, or on standard output for a test
  };
  for (const Mode& m : {Mode{"-l", 1, "entry 2 has no name"}, Mode{"-q -d cli", 1, "entry 2 has no name"},
                        Mode{"-t", 0, "OK: (entry 2: no name)"}}) {
    SCOPED_TRACE(m.args);
    const Cli cli = Tlunzip(t, std::string(m.args) + " n.zip");
    EXPECT_EQ(cli.code, m.code);
    EXPECT_NE((m.code == 0 ? cli.out : cli.err).find(m.said), std::string::npos) << cli.out << cli.err;
  }
  EXPECT_NE(Tlunzip(t, "-t n.zip").out.find("No errors detected in compressed data of n.zip."), std::string::npos);
  EXPECT_EQ(ListTree(t / "cli"), (std::vector<std::string>{"first.txt", "third.txt"}));
  // Tested, a nameless entry's damage is found and told under its stand-in
  // name (the local-header walk too, where there is no directory).
  for (const bool directory : {true, false}) {
    SCOPED_TRACE(directory ? "directory" : "local headers");
    ZEntry damaged{"", "damaged data"};
    damaged.forceCrc = 0x12345678;
    ZOptions shape;
    shape.cutBeforeCentral = !directory;
    WriteFile(t / "d.zip", BuildZip({ZEntry{"first.txt", "one"}, damaged}, shape));
    const Cli cli = Tlunzip(t, "-t d.zip");
    EXPECT_EQ(cli.code, 2) << cli.out << cli.err;
    EXPECT_NE(cli.out.find("OK: first.txt"), std::string::npos) << cli.out;
    EXPECT_NE((cli.out + cli.err).find("(entry 2: no name)"), std::string::npos) << cli.out << cli.err;
    EXPECT_NE(cli.out.find("1 of 2 entries failed"), std::string::npos) << cli.out;
  }
  // A mask that names one entry does not report the nameless one.
  TUnZip z;
  Recorder r;
  r.Attach(z);
  z.SetArchiveFile(Utf8(t / "n.zip"));
  z.SetFileSpec({"third.txt"});
  EXPECT_EQ(z.ExtractToVerify(), 1);
  EXPECT_TRUE(r.errors.empty());
}

// PKWARE's central-directory encryption: the local header carries the flag
// bit 13, a counter for a name ("1") and zeros for date, CRC and sizes; the
// directory after the data is ciphertext. Nothing of it is an entry.
TEST(Unextractable, EncryptedDirectoryListsNoMaskedEntry) {
  if (!Have("python3")) GTEST_SKIP() << "python3 not installed";
  TempDir t;
  WriteFile(t / "mk.py",
            "import struct, random\n"
            "random.seed(3)\n"
            "noise = lambda n: bytes(random.randrange(256) for _ in range(n))\n"
            "local = struct.pack('<IHHHIIIIHH', 0x04034b50, 62, 0x2041, 8, 0, 0, 0, 0, 1, 0) + b'1'\n"
            "data = noise(300)\n"
            "directory = noise(120)\n"
            "end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 1, 1, len(directory), len(local) + len(data), 0)\n"
            "open('e.zip', 'wb').write(local + data + directory + end)\n");
  ASSERT_EQ(InDir(t, "python3 mk.py"), 0);
  Outcome run;
  Extract(t, "e.zip", run);
  EXPECT_EQ(run.count, 0);
  ASSERT_EQ(run.r.errors.size(), 1u);
  EXPECT_EQ(run.r.errors[0].code, 25327);
  EXPECT_TRUE(run.r.ends.empty());
  EXPECT_FALSE(fs::exists(t / "out" / "1"));
  const Cli cli = Tlunzip(t, "-l e.zip");
  EXPECT_EQ(cli.code, 81);  // unsupported encryption
  EXPECT_EQ(cli.out.find("1980-00-00"), std::string::npos) << cli.out;
  EXPECT_NE(cli.out.find("0 entries"), std::string::npos) << cli.out;
  EXPECT_NE(cli.err.find("the archive's directory is encrypted"), std::string::npos) << cli.err;
}

}  // namespace
