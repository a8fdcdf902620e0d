// Several extractors at once: each has its own decoding state (the working
// keys of traditional decryption included), and tlunzip --threads N gives the same
// files, lines and exit code as one extractor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>

#include "engine_test_util.h"

using namespace tl::unzip;
using namespace tl::test;

namespace {

std::string Noise(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>(seed >> 23);
  }
  return s;
}

// Two extractors decrypting on two threads at the same time, each archive
// with its own password: one shared working key triple would garble both.
TEST(ParallelExtractors, DecryptAtTheSameTimeWithTheirOwnKeys) {
  TempDir t;
  const char* passwords[2] = {"first-Pass", "second-Pass"};
  for (int a = 0; a < 2; ++a) {
    std::vector<ZEntry> entries;
    for (int i = 0; i < 6; ++i) {
      ZEntry e{"e" + std::to_string(i) + ".bin", Noise(300000, 7 * a + i)};
      e.password = passwords[a];
      e.method = i % 2 == 0 ? 8 : 0;
      entries.push_back(e);
    }
    WriteFile(t / ("a" + std::to_string(a) + ".zip"), BuildZip(entries));
  }
  int passed[2] = {0, 0}, errors[2] = {0, 0};
  std::vector<std::thread> threads;
  for (int a = 0; a < 2; ++a) {
    threads.emplace_back([&, a] {
      TUnZip z;
      z.OnEnd = [&](TZipCommon&, const std::string&, bool pass) { passed[a] += pass; };
      z.OnError = [&](TZipCommon&, const std::string&, const std::string&, const std::string&, int) { ++errors[a]; };
      z.SetArchiveFile(Utf8(t / ("a" + std::to_string(a) + ".zip")));
      z.SetPassword(passwords[a]);
      z.SetFileSpec({"*.*"});
      for (int round = 0; round < 3; ++round) z.ExtractToVerify();
    });
  }
  for (auto& th : threads) th.join();
  for (int a = 0; a < 2; ++a) {
    EXPECT_EQ(passed[a], 18) << "archive " << a;
    EXPECT_EQ(errors[a], 0) << "archive " << a;
  }
}

// The seed triples stay process-wide: set through one extractor, every
// extractor starts from them.
TEST(ParallelExtractors, SeedKeysAreSharedByTheProcess) {
  TUnZip a, b;
  a.SeedDataKeys.SetKeyValue(1, 0x01020304u);
  EXPECT_EQ(b.SeedDataKeys.GetKeyValue(1), 0x01020304u);
  b.SeedDataKeys.SetDefaultKeys();
  EXPECT_EQ(a.SeedDataKeys.GetKeyValue(1), kDefaultDataKeys[1]);
}

struct Outcome {
  int code = -1;
  std::string out, err;
  std::map<std::string, std::string> tree;
};

// tlunzip in `dir` with the output folder `out`, its name taken out of the
// lines so that runs into different folders compare.
Outcome Tl(const TempDir& t, const std::string& args, const std::string& out) {
  std::string cmd = "cd '" + t.path().string() + "' && '" + TL_TLUNZIP + "' " + args + " </dev/null >o.txt 2>e.txt";
  int rc = std::system(cmd.c_str());
  Outcome r;
  r.code = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  auto scrub = [&](std::string s) {
    const std::string from = "/" + out + "/";
    for (size_t p; (p = s.find(from)) != std::string::npos;) s.replace(p, from.size(), "/OUT/");
    return s;
  };
  r.out = scrub(ReadFile(t / "o.txt"));
  r.err = scrub(ReadFile(t / "e.txt"));
  if (!out.empty() && fs::exists(t / out))
    for (const auto& f : ListTree(t / out)) r.tree[f] = f.back() == '/' ? "" : ReadFile(t / out / f);
  return r;
}

// An archive of every kind of entry, made by zip: deflated, stored,
// encrypted with the right password, one with another password (which makes
// every later encrypted entry give up too), and a stored entry damaged on
// purpose. The encrypted ones are spread so that they land on different
// workers.
TEST(ParallelTlunzip, SameFilesLinesAndExitCodeAsOneThread) {
  if (std::system("command -v zip >/dev/null 2>&1") != 0) GTEST_SKIP() << "zip not installed";
  TempDir t;
  fs::path src = t / "src";
  for (int i = 0; i < 8; ++i) WriteFile(src / ("d" + std::to_string(i) + ".txt"), std::string(20000 + i * 5000, 'a' + i));
  for (int i = 0; i < 4; ++i) WriteFile(src / "sub" / ("s" + std::to_string(i) + ".bin"), Noise(60000, 40 + i));
  for (int i = 0; i < 4; ++i) WriteFile(src / ("e" + std::to_string(i) + ".txt"), Noise(30000, 50 + i) + "end");
  WriteFile(src / "w.txt", "another password\n");
  WriteFile(src / "bad.bin", Noise(40000, 60));
  const std::string steps[] = {
      "zip -q ../m.zip d0.txt d1.txt",     "zip -q -P right ../m.zip e0.txt",
      "zip -q -0 ../m.zip sub/s0.bin bad.bin sub/s1.bin",
      "zip -q -P right ../m.zip e1.txt",   "zip -q ../m.zip d2.txt d3.txt d4.txt",
      "zip -q -P other ../m.zip w.txt",    "zip -q -P right ../m.zip e2.txt e3.txt",
      "zip -q -0 ../m.zip sub/s2.bin sub/s3.bin", "zip -q ../m.zip d5.txt d6.txt d7.txt",
  };
  for (const auto& step : steps)
    ASSERT_EQ(std::system(("cd '" + src.string() + "' && " + step + " >/dev/null 2>&1").c_str()), 0) << step;
  // Damage bad.bin's data (stored: its name is found in the data area).
  {
    std::string z = ReadFile(t / "m.zip");
    size_t p = z.find("bad.bin");
    ASSERT_NE(p, std::string::npos);
    z[p + 7 + 20000] = static_cast<char>(z[p + 7 + 20000] ^ 0x5A);
    WriteFile(t / "m.zip", z);
  }

  // The same archive with its directory damaged: a central header's
  // signature is broken, so the directory ends early and the rest is read
  // from the local headers.
  {
    std::string z = ReadFile(t / "m.zip");
    size_t p = z.rfind("PK\x01\x02", z.find("PK\x05\x06") - 1);
    p = z.rfind("PK\x01\x02", p - 1);
    p = z.rfind("PK\x01\x02", p - 1);
    ASSERT_NE(p, std::string::npos);
    z[p + 2] = 'X';
    WriteFile(t / "cut.zip", z);
  }

  // --threads 1, the default (one worker per processor), 2 and 3.
  const std::vector<std::string> jobs = {"--threads 1", "", "--threads 2", "--threads 3"};
  for (const std::string archive : {"m.zip", "cut.zip"}) {
    for (const std::string mode : {"-d", "-t"}) {
      std::vector<Outcome> runs;
      for (size_t k = 0; k < jobs.size(); ++k) {
        const std::string out = "out" + std::to_string(k);
        std::string args = jobs[k] + " -P right " + (mode == "-d" ? "-d " + out : "-t") + " " + archive;
        runs.push_back(Tl(t, args, mode == "-d" ? out : ""));
      }
      const Outcome& one = runs[0];
      EXPECT_EQ(one.code, 2) << one.err;  // damaged data outranks the wrong password
      EXPECT_NE(one.err.find("bad.bin: File fails CRC check"), std::string::npos) << one.err;
      EXPECT_NE(one.err.find("w.txt: wrong password"), std::string::npos) << one.err;
      if (archive == "cut.zip") EXPECT_NE(one.err.find("local headers"), std::string::npos) << one.err;
      if (mode == "-d") {
        EXPECT_TRUE(one.tree.at("d7.txt") == std::string(55000, 'h'));
        EXPECT_TRUE(one.tree.at("e0.txt") == Noise(30000, 50) + "end");
        EXPECT_EQ(one.tree.count("sub/s3.bin"), 1u);
      }
      for (size_t k = 1; k < runs.size(); ++k) {
        SCOPED_TRACE(archive + " " + mode + " " + (jobs[k].empty() ? "default threads" : jobs[k]));
        EXPECT_EQ(runs[k].code, one.code);
        EXPECT_EQ(runs[k].out, one.out);
        EXPECT_EQ(runs[k].err, one.err);
        EXPECT_TRUE(runs[k].tree == one.tree);
      }
    }
  }
  EXPECT_EQ(Tl(t, "--threads 0 -t m.zip", "").code, 10);
}

// One name twice, far apart (Python's zipfile writes such archives): with
// -o the later entry replaces the earlier file, with -n it does not; which
// worker takes which entry must not change that.
TEST(ParallelTlunzip, ANameStoredTwiceEndsAsWithOneThread) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not installed";
  TempDir t;
  WriteFile(t / "make.py",
            "import random, warnings, zipfile\n"
            "warnings.simplefilter('ignore')\n"
            "r = random.Random(5)\n"
            "with zipfile.ZipFile('dup.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "    z.writestr('d/dup.txt', 'first\\n')\n"
            "    for i in range(40):\n"
            "        z.writestr('d/f%02d.bin' % i, r.randbytes(200000))\n"
            "    z.writestr('d/dup.txt', 'second\\n')\n"
            "    z.writestr('e/last.txt', 'last\\n')\n");
  ASSERT_EQ(std::system(("cd '" + t.path().string() + "' && python3 make.py").c_str()), 0);
  for (const std::string overwrite : {"-o", "-n"}) {
    std::vector<Outcome> runs;
    for (const std::string jobs : {"--threads 1", "--threads 2", "--threads 3", ""}) {
      const std::string out = "o" + overwrite + std::to_string(runs.size());
      runs.push_back(Tl(t, jobs + " " + overwrite + " -d " + out + " dup.zip", out));
    }
    EXPECT_EQ(runs[0].tree.at("d/dup.txt"), overwrite == "-o" ? "second\n" : "first\n");
    for (size_t k = 1; k < runs.size(); ++k) {
      SCOPED_TRACE(overwrite + " run " + std::to_string(k));
      EXPECT_EQ(runs[k].code, runs[0].code);
      EXPECT_EQ(runs[k].out, runs[0].out);
      EXPECT_EQ(runs[k].err, runs[0].err);
      EXPECT_TRUE(runs[k].tree == runs[0].tree);
    }
  }
  EXPECT_EQ(Tl(t, "--threads x -t m.zip", "").code, 10);
}


// Many encrypted entries, traditional (zip -P) and WinZip AES-256 (7z)
// among plain ones, each made by its writer on its own and put together in
// one archive; with "fail", one entry has another password, so that every
// later encrypted entry is given up. Three names come twice: an encrypted
// one before the failure and one after it, an encrypted one and a plain
// one before it, an encrypted one before it and a plain one after it.
// Encrypted entries now decode side by side: --threads 2, 4 and the default must
// still end as --threads 1 in files, lines and exit code.
const char kMixedArchive[] = R"(import os, random, struct, subprocess, sys
r = random.Random(11)
entries = []
for i in range(48):
    kind = 'plain' if i % 4 == 3 else ('zip' if i % 2 == 0 else '7z')
    entries.append(['f%02d.bin' % i, kind, 'right'])
entries[5][0] = entries[40][0] = 'dup/same.bin'
entries[8][0] = entries[19][0] = 'dup/twice.bin'
entries[12][0] = entries[43][0] = 'dup/late.bin'
if sys.argv[1] == 'fail':
    entries[29][2] = 'other'
out = bytearray(); central = bytearray()
for i, (name, kind, pw) in enumerate(entries):
    d = 'src/%d' % i
    os.makedirs(os.path.dirname(os.path.join(d, name)), exist_ok=True)
    data = r.randbytes(r.randrange(1000, 120000))
    if i % 3 == 0:
        data = data[:200] * 50
    open(os.path.join(d, name), 'wb').write(data)
    one = os.path.abspath('one-%d.zip' % i)
    if kind == 'zip':
        cmd = ['zip', '-q', '-P', pw, one, name]
    elif kind == '7z':
        cmd = ['7z', 'a', '-tzip', '-mem=AES256', '-p' + pw, '-bd', '-bso0', one, name]
    else:
        cmd = ['zip', '-q', one, name]
    subprocess.run(cmd, cwd=d, check=True)
    z = open(one, 'rb').read()
    os.remove(one)
    end = z.rfind(b'PK\x05\x06')
    size, at = struct.unpack_from('<II', z, end + 12)
    record = bytearray(z[at:at + size])
    struct.pack_into('<I', record, 42, len(out))
    central += record
    out += z[:at]
n = len(entries)
out += central + struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, n, n, len(central), len(out), 0)
open(sys.argv[1] + '.zip', 'wb').write(out)
)";

TEST(ParallelTlunzip, EncryptedEntriesDecodedSideBySideEndAsWithOneThread) {
  for (const char* tool : {"zip", "7z", "python3"})
    if (std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0)
      GTEST_SKIP() << tool << " not installed";
  TempDir t;
  WriteFile(t / "make.py", kMixedArchive);
  for (const std::string archive : {"pass", "fail"})
    ASSERT_EQ(std::system(("cd '" + t.path().string() + "' && python3 make.py " + archive).c_str()), 0);
  auto source = [&](int i, const std::string& name) { return ReadFile(t / "src" / std::to_string(i) / name); };

  for (const std::string archive : {"pass", "fail"}) {
    for (const std::string mode : {"-o -d", "-n -d", "-t"}) {
      std::vector<Outcome> runs;
      for (const std::string jobs : {"--threads 1", "--threads 2", "--threads 4", ""}) {
        const std::string out = mode == "-t" ? "" : archive + mode.substr(1, 1) + std::to_string(runs.size());
        runs.push_back(Tl(t, jobs + " -P right " + mode + " " + out + " " + archive + ".zip", out));
      }
      SCOPED_TRACE(archive + " " + mode);
      const Outcome& one = runs[0];
      // What one thread does is right to begin with.
      if (archive == "pass") {
        EXPECT_EQ(one.code, 0) << one.err;
        EXPECT_EQ(one.err.find("password"), std::string::npos) << one.err;
      } else {
        EXPECT_EQ(one.code, 82);
        EXPECT_NE(one.err.find("f29.bin: wrong password"), std::string::npos) << one.err;
        EXPECT_NE(one.err.find("f30.bin: not extracted: the password failed on an earlier entry"), std::string::npos)
            << one.err;
        EXPECT_NE(one.err.find("f46.bin: not extracted: the password failed on an earlier entry"), std::string::npos)
            << one.err;
      }
      if (mode == "-o -d") {
        EXPECT_TRUE(one.tree.at("f01.bin") == source(1, "f01.bin"));
        EXPECT_TRUE(one.tree.at("f02.bin") == source(2, "f02.bin"));
        EXPECT_TRUE(one.tree.at("dup/twice.bin") == source(19, "dup/twice.bin"));
        EXPECT_TRUE(one.tree.at("dup/late.bin") == source(43, "dup/late.bin"));
        EXPECT_EQ(one.tree.count("f30.bin"), archive == "pass" ? 1u : 0u);
        EXPECT_EQ(one.tree.count("f46.bin"), archive == "pass" ? 1u : 0u);
        EXPECT_TRUE(one.tree.at("f47.bin") == source(47, "f47.bin"));  // plain: extracted after the failure too
        EXPECT_TRUE(one.tree.at("dup/same.bin") == source(archive == "pass" ? 40 : 5, "dup/same.bin"));
      }
      if (mode == "-n -d") {
        EXPECT_TRUE(one.tree.at("dup/twice.bin") == source(8, "dup/twice.bin"));
        EXPECT_TRUE(one.tree.at("dup/late.bin") == source(12, "dup/late.bin"));
      }
      for (size_t k = 1; k < runs.size(); ++k) {
        SCOPED_TRACE("run " + std::to_string(k));
        EXPECT_EQ(runs[k].code, one.code);
        EXPECT_EQ(runs[k].out, one.out);
        EXPECT_EQ(runs[k].err, one.err);
        EXPECT_TRUE(runs[k].tree == one.tree);
      }
    }
  }
}

}  // namespace
