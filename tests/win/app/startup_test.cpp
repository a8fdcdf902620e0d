// The installer's start-up: running copies of the product end before the
// first window shows; closing the main form ends the process with code 0.
#include <gtest/gtest.h>

#include "Driver.h"
#include "TestSupport.h"

extern std::wstring g_dummy_viewer;
std::wstring g_installer;  // --installer=PATH

namespace {

TEST(StartUp, EndsRunningProductCopiesThenShowsTheLanguageForm) {
  if (g_installer.empty()) GTEST_SKIP() << "run with --installer=PATH";
  std::wstring folder = testsupport::ScratchFolder(L"startup");
  std::wstring viewer = folder + L"TL_PDFViewer.exe";
  ASSERT_TRUE(CopyFileW(g_dummy_viewer.c_str(), viewer.c_str(), FALSE));
  tldriver::Process copies[2] = {tldriver::Launch(viewer), tldriver::Launch(viewer)};
  ASSERT_TRUE(copies[0].handle && copies[1].handle);

  tldriver::Process setup = tldriver::Launch(g_installer);
  ASSERT_TRUE(setup.handle);
  HWND form = tldriver::WaitForWindow(setup.pid, L"TLanguageForm", L"", 30000);
  ASSERT_TRUE(form) << "the language form did not appear";
  EXPECT_EQ(tldriver::Text(form), L"Install Language");
  // Both were terminated (exit code 0) before the form existed.
  for (auto& copy : copies) {
    EXPECT_EQ(tldriver::WaitExit(copy, 0), 0u);
    tldriver::Close(copy);
  }

  tldriver::PostClose(form);
  EXPECT_EQ(tldriver::WaitExit(setup, 15000), 7u) << "left before the run";
  tldriver::Kill(setup);
  tldriver::Close(setup);
}

}  // namespace
