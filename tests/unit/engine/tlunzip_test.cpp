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
  EXPECT_NE(r.err.find("25281 Required event not assigned"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("25151 File fails CRC check"), std::string::npos) << r.err;
  r = Tl(t, "-n -q -P pw -d out x.zip dir/*");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::exists(t / "out" / "dir" / "a.txt"));
  EXPECT_FALSE(fs::exists(t / "out" / "b.bin"));
  WriteFile(t / "notzip.zip", "this is not an archive at all, only words");
  EXPECT_EQ(Tl(t, "-t notzip.zip").code, 2);
  EXPECT_EQ(Tl(t, "-t missing.zip").code, 2);
  EXPECT_EQ(Tl(t, "-t").code, 3);
  EXPECT_EQ(Tl(t, "-k x.zip").code, 3);
  r = Tl(t, "--help");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("Usage: tlunzip"), std::string::npos);
}

}  // namespace
