// Windows name, resources to files, the message-pumping delay.
#include <gtest/gtest.h>

#include "SystemHelpers.h"
#include "TestSupport.h"

// Filled by main from --expect-os; while it is empty, the tests that need it skip.
std::string g_expected_os;    // --expect-os=NAME
std::wstring g_resource_copy;  // the file the TESTBLOB resource was built from

namespace {

TEST(GetOSName, NamesTheVersionWineReports) {
  if (g_expected_os.empty()) GTEST_SKIP() << "run with --expect-os=NAME";
  std::wstring expected(g_expected_os.begin(), g_expected_os.end());
  EXPECT_EQ(app::GetOSName(), expected);
}

TEST(SaveResourceToFile, WritesTheResourceBytesExactly) {
  std::wstring target = testsupport::ScratchFolder(L"res") + L"blob.bin";
  // The target is first filled with longer text, so a write that did not truncate would leave a
  // tail and fail the comparison.
  testsupport::WriteFile(target, "an older, longer file that must be replaced entirely......");
  app::SaveResourceToFile(L"TESTBLOB", target);
  std::string written = testsupport::ReadFile(target);
  std::string original = testsupport::ReadFile(g_resource_copy);
  ASSERT_FALSE(original.empty());
  EXPECT_EQ(written, original);
}

TEST(SaveResourceToFile, RaisesForAMissingResourceAndAnUncreatableFile) {
  std::wstring folder = testsupport::ScratchFolder(L"res-missing");
  try {
    app::SaveResourceToFile(L"NO_SUCH_RES", folder + L"x.bin");
    FAIL() << "no exception";
  } catch (const app::PlatformError& e) {
    EXPECT_NE(std::string(e.what()).find("NO_SUCH_RES"), std::string::npos) << e.what();
  }
  // After the missing-resource failure, no target file may have been left behind.
  EXPECT_EQ(GetFileAttributesW((folder + L"x.bin").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_THROW(app::SaveResourceToFile(L"TESTBLOB", folder + L"no\\such\\dir\\x.bin"),
               app::PlatformError);
}

// Counts timer messages dispatched while Delay waits.
int g_ticks = 0;
// The system calls this timer callback only while the waiting thread dispatches messages, so the
// tick count shows whether Delay pumps them.
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) { ++g_ticks; }

double MillisecondsSince(LARGE_INTEGER start) {
  LARGE_INTEGER now, freq;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&freq);
  // Counter ticks are turned into milliseconds: ticks times 1000 over the counter frequency.
  return (now.QuadPart - start.QuadPart) * 1000.0 / freq.QuadPart;
}

TEST(Delay, WaitsTheTimeGivenWhileMessagesAreDispatched) {
  g_ticks = 0;
  UINT_PTR timer = SetTimer(nullptr, 0, 10, CountTick);
  LARGE_INTEGER start;
  QueryPerformanceCounter(&start);
  app::Delay(200);
  double elapsed = MillisecondsSince(start);
  KillTimer(nullptr, timer);
  // The end is computed from the tick counter, whose steps are ~16 ms.
  EXPECT_GE(elapsed, 200.0 - 16.0);
  EXPECT_LT(elapsed, 1000.0);
  // A 10 ms timer over a 200 ms wait should fire well over three times; the low bound leaves room
  // for coarse timers.
  EXPECT_GE(g_ticks, 3) << "timer messages were not dispatched during the wait";
}

TEST(Delay, ZeroOrLessReturnsAtOnce) {
  // Delay takes an int16_t; zero and a negative value must both return within 10 ms.
  for (int16_t ms : {int16_t{0}, int16_t{-5}}) {
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    app::Delay(ms);
    EXPECT_LT(MillisecondsSince(start), 10.0);
  }
}

}  // namespace
