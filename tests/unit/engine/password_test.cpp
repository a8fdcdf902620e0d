// The password phase: current password, the list, the event, and the
// check byte rule.
#include <gtest/gtest.h>

#include "engine_test_util.h"

using namespace tl::unzip;
using namespace tl::test;

namespace {

class Passwords : public ::testing::Test {
 protected:
  // Each pair names an entry and its password, and the entry's content is built from the name. A
  // true descriptor sets both descriptor and zeroLocal on every entry.
  void Make(const std::vector<std::pair<std::string, std::string>>& namePassword, bool descriptor = false) {
    std::vector<ZEntry> v;
    for (auto& [n, p] : namePassword) {
      ZEntry e{n, "secret data of " + n};
      e.password = p;
      e.descriptor = descriptor;
      e.zeroLocal = descriptor;
      v.push_back(e);
    }
    // The archive must exist on disk before SetArchiveFile, which reads it when set. A missing
    // file leaves ArchiveFile() empty (see MissingArchiveReports25192WithoutActivation).
    WriteFile(t / "p.zip", BuildZip(v));
    z.SetArchiveFile(Utf8(t / "p.zip"));
    z.SetFileSpec({"*.*"});
    r.Attach(z);
  }
  TempDir t;
  TUnZip z;
  Recorder r;
};

// Trace: for a.txt, "one" fails and "two" opens, firing OnGetNewPassword once. b.txt opens with
// the current "two" and fires nothing. For c.txt, "two" fails and the list yields "three", firing
// it a second time.
TEST_F(Passwords, ListIsTriedInOrderAndTheFoundOneStaysCurrent) {
  Make({{"a.txt", "two"}, {"b.txt", "two"}, {"c.txt", "three"}});
  z.Passwords = {"one", "two", "three"};
  int accepted = 0;
  z.OnGetNewPassword = [&](TZipCommon&, bool&) { ++accepted; };
  EXPECT_EQ(z.ExtractToVerify(), 3);
  EXPECT_EQ(r.Passed(), 3);
  EXPECT_EQ(accepted, 2);  // a.txt from the list, b.txt current, c.txt from the list
  EXPECT_EQ(z.Password(), "three");
}

// The descriptor flag is set, so the archive is built with a data descriptor and its check must
// not depend on a CRC in the local header; the expected pass shows the check byte is taken from
// the time instead.
TEST_F(Passwords, DataDescriptorEntriesCheckAgainstTheTime) {
  Make({{"a.txt", "pw"}}, true);
  z.SetPassword("pw");
  EXPECT_EQ(z.ExtractToVerify(), 1);
  EXPECT_EQ(r.Passed(), 1);
}

// Trace: a.txt asks, gets "wrong1" and reports one 25717 ("Invalid password"), then asks again and
// opens with "right". b.txt opens with the current password, so asked stays 2. The accepted answer
// ends up at the front of Passwords.
TEST_F(Passwords, EventIsAskedUpToTheAttemptsWithReports) {
  Make({{"a.txt", "right"}, {"b.txt", "right"}});
  std::vector<std::string> answers = {"wrong1", "right"};
  size_t asked = 0;
  z.OnGetPassword = [&](TZipCommon&, const std::string&, std::string& pw, TSeedKeyRecord&, TSeedKeyRecord&, bool&) {
    // The std::min clamps the index, so any ask beyond the list reuses the last answer instead of
    // reading past the end.
    pw = answers[std::min(asked++, answers.size() - 1)];
  };
  EXPECT_EQ(z.ExtractToVerify(), 2);
  EXPECT_EQ(asked, 2u);
  ASSERT_EQ(r.Count(25717), 1);
  EXPECT_EQ(r.errors[0].ext, "") << "the password tried is never reported";
  EXPECT_EQ(z.Passwords.front(), "right");
}

// Clearing tryAgain ends the asking. The single password report carries "User canceled", and the
// entry then fails as a CRC check (25151).
TEST_F(Passwords, GivingUpReportsUserCanceled) {
  Make({{"a.txt", "right"}});
  z.OnGetPassword = [&](TZipCommon&, const std::string&, std::string&, TSeedKeyRecord&, TSeedKeyRecord&,
                        bool& tryAgain) { tryAgain = false; };
  EXPECT_EQ(z.ExtractToVerify(), 0);
  ASSERT_EQ(r.Count(25717), 1);
  EXPECT_EQ(r.errors[0].ext, "User canceled");
  EXPECT_EQ(r.Count(25151), 1);
}

// With PasswordAttempts at 0 the event is never called. The only error is the CRC-check failure.
TEST_F(Passwords, ZeroAttemptsNeverAsks) {
  Make({{"a.txt", "right"}});
  z.PasswordAttempts = 0;
  int asked = 0;
  z.OnGetPassword = [&](TZipCommon&, const std::string&, std::string&, TSeedKeyRecord&, TSeedKeyRecord&, bool&) {
    ++asked;
  };
  z.ExtractToVerify();
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(r.errors.size() == 1 && r.errors[0].code == 25151);
}

// The password is 300 characters cycling a to z. The empty-password check runs on a fresh TUnZip
// with its own recorder, so z's current password cannot open the entry for it.
TEST_F(Passwords, LongPasswordOpensAndEmptyNeverDoes) {
  std::string longPw(300, 'k');
  for (size_t i = 0; i < longPw.size(); ++i) longPw[i] = static_cast<char>('a' + i % 26);
  Make({{"a.txt", longPw}});
  z.SetPassword(longPw);
  EXPECT_EQ(z.ExtractToVerify(), 1);
  TUnZip empty;
  Recorder r2;
  r2.Attach(empty);
  empty.SetArchiveFile(Utf8(t / "p.zip"));
  empty.SetFileSpec({"*.*"});
  empty.Passwords = {""};
  EXPECT_EQ(empty.ExtractToVerify(), 0);
}

// Setting the flag to false in OnGetNewPassword throws away the password the list found. The entry
// then counts as a CRC-check failure and nothing is extracted.
TEST_F(Passwords, RejectingAnAcceptedPasswordCountsAsFailed) {
  Make({{"a.txt", "pw"}});
  z.Passwords = {"pw"};
  z.OnGetNewPassword = [](TZipCommon&, bool& cancel) { cancel = false; };
  EXPECT_EQ(z.ExtractToVerify(), 0);
  EXPECT_EQ(r.Count(25151), 1);
}

TEST_F(Passwords, ChangedDataKeysApplyToTheNextCheck) {
  Make({{"a.txt", "pw"}});
  bool changed = false;
  z.OnGetPassword = [&](TZipCommon&, const std::string&, std::string& pw, TSeedKeyRecord&, TSeedKeyRecord& data,
                        bool&) {
    pw = "pw";
    // Flipping the low bit makes the seed differ from the one the archive was built with, so
    // decrypting with the right password "pw" still fails the check.
    data.Key[0] = kAppnoteKeys[0] ^ 1;  // a seed no archive was made with
    changed = true;
  };
  z.ExtractToVerify();
  EXPECT_TRUE(changed);
  EXPECT_EQ(r.Passed(), 0);
  // The change stays in force (process-wide seeds).
  EXPECT_EQ(z.SeedDataKeys.Key0(), kAppnoteKeys[0] ^ 1);
  // Without this reset, later tests in the same process would decrypt with the altered seed and
  // fail.
  z.SeedDataKeys.SetDefaultKeys();
}

}  // namespace
