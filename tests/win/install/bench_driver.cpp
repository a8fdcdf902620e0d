// Drives one installation for bench/install.sh: the wizard to its folder
// page, Install, and the wait for the completion state. The installer
// under measurement records its own time marks; this only plays the user.
// Disabled in the test runs; the benchmark enables it explicitly.
#include <gtest/gtest.h>

#include "WizardWalk.h"

using namespace wiztest;

TEST(Benchmark, DISABLED_DriveOneInstallation) {
  Wizard w;
  ASSERT_NO_FATAL_FAILURE(w.Start());
  ASSERT_NO_FATAL_FAILURE(w.ChooseAndWaitForWelcome(1, kEnglish, false, false));
  ASSERT_NO_FATAL_FAILURE(w.Press(w.welcome, ids::IPhoneButton2, w.licence_box));
  ASSERT_NO_FATAL_FAILURE(w.Press(w.licence, ids::IPhoneButton2, w.folder_box));
  Click(Child(w.folder_page, ids::IPhoneButton2));
  ASSERT_TRUE(WaitUntil([&] { return tldriver::Enabled(Child(w.progress, ids::IPhoneButton2)); },
                        120000))
      << "the installation did not complete";
  Click(Child(w.progress, ids::IPhoneButton1));
  EXPECT_EQ(tldriver::WaitExit(w.process, 15000), 0u);
}
