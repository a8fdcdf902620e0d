// Ending running copies of the product by executable name.
#include <gtest/gtest.h>

#include "Driver.h"
#include "SystemHelpers.h"
#include "TestSupport.h"

std::wstring g_dummy_viewer;  // set by main from the command line

namespace {

// Starts the dummy viewer under another file name.
tldriver::Process StartCopyAs(const std::wstring& folder, const std::wstring& name) {
  std::wstring exe = folder + name;
  CopyFileW(g_dummy_viewer.c_str(), exe.c_str(), FALSE);
  return tldriver::Launch(exe);
}

TEST(KillProcessByExeName, EndsEveryCopyWhoseNameDiffersOnlyInLetterCase) {
  std::wstring folder = testsupport::ScratchFolder(L"kill");
  tldriver::Process first = StartCopyAs(folder, L"TL_PDFViewer.exe");
  std::wstring sub = folder + L"sub\\";
  CreateDirectoryW(sub.c_str(), nullptr);
  tldriver::Process second = StartCopyAs(sub, L"tl_pdfVIEWER.EXE");
  tldriver::Process other = StartCopyAs(folder, L"TL_PDFViewer2.exe");
  ASSERT_TRUE(first.handle && second.handle && other.handle);

  EXPECT_NE(app::KillProcessByExeName(L"TL_PDFViewer.exe"), 0);
  // Termination is requested, not awaited; it completes promptly.
  EXPECT_EQ(tldriver::WaitExit(first, 5000), 0u);
  EXPECT_EQ(tldriver::WaitExit(second, 5000), 0u);
  EXPECT_EQ(tldriver::WaitExit(other, 300), static_cast<DWORD>(STILL_ACTIVE));

  tldriver::Kill(other);
  for (auto* p : {&first, &second, &other}) tldriver::Close(*p);
}

TEST(KillProcessByExeName, ReturnsZeroWhenNothingMatches) {
  EXPECT_EQ(app::KillProcessByExeName(L"No_Such_Program_Here.exe"), 0);
}

}  // namespace
