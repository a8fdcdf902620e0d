// The list of newer system functions: offered by the version the system
// reports, and the 64-bit tick count that works without them.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "platform/windows/system_api.h"

extern std::string g_expected_os;  // --expect-os=NAME (system_test.cpp)

// The import pointer the runtime's thread library calls (runtime_imports.cpp).
#if defined(__i386__)
extern "C" ULONGLONG(WINAPI* tl_runtime_GetTickCount64)() __asm__("__imp__GetTickCount64@0");
#else
extern "C" ULONGLONG(WINAPI* tl_runtime_GetTickCount64)() __asm__("__imp_GetTickCount64");
#endif

namespace {

using tl::sysapi::Api;

TEST(SystemApi, WidenTickCountCarriesAcrossTheWrap) {
  struct Case {
    uint32_t now;
    uint64_t previous, expected;
  } cases[] = {
      {5, 0, 5},
      {1000, 999, 1000},
      {1000, 1000, 1000},
      {0xFFFFFFF0u, 0x1FFFFFF00ull, 0x1FFFFFFF0ull},
      {0x10, 0xFFFFFFF0ull, 0x100000010ull},          // the first wrap
      {0x10, 0x3FFFFFFF0ull, 0x400000010ull},         // a later one
      {0x20, 0x400000010ull, 0x400000020ull},         // after it, no second carry
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tl::sysapi::WidenTickCount(c.now, c.previous), c.expected)
        << std::hex << c.now << " after " << c.previous;
  }
}

// Wine exports every function whatever version it reports; the list offers
// only what the reported version has, so "Windows XP" takes XP's ways.
TEST(SystemApi, OffersWhatTheReportedVersionHas) {
  if (g_expected_os.empty()) GTEST_SKIP() << "run with --expect-os=NAME";
  const bool xp = g_expected_os == "Windows XP";
  EXPECT_EQ(tl::sysapi::GetTickCount64() == nullptr, xp);
  EXPECT_EQ(tl::sysapi::SHCreateItemFromIDList() == nullptr, xp);
  EXPECT_EQ(tl::sysapi::SetDefaultDllDirectories() == nullptr, xp);
  EXPECT_NE(tl::sysapi::SetDllDirectoryW(), nullptr);  // XP SP1 on
  for (int i = 0; i < static_cast<int>(Api::Count); ++i) {
    const tl::sysapi::Entry& e = tl::sysapi::EntryOf(static_cast<Api>(i));
    ASSERT_TRUE(e.dll && e.name);
    EXPECT_EQ(tl::sysapi::Address(static_cast<Api>(i)) != nullptr,
              tl::sysapi::SystemAtLeast(e.major, e.minor))
        << e.name;
  }
}

TEST(SystemApi, TickCount64FollowsTheSystemCount) {
  const DWORD before = GetTickCount();
  const ULONGLONG wide = tl::sysapi::TickCount64();
  const ULONGLONG again = tl::sysapi::TickCount64();
  const DWORD after = GetTickCount();
  EXPECT_LE(again, wide + (after - before) + 100);
  EXPECT_GE(again, wide);
  // Same low half, give or take the calls between the readings.
  EXPECT_LE(static_cast<DWORD>(wide) - before, after - before + 100);
}

// The runtime's timed waits reach the tick count through our import
// pointer: a timed lock that cannot be had gives up, one that can succeeds.
TEST(SystemApi, TheRuntimesTimedWaitsWork) {
  ASSERT_NE(tl_runtime_GetTickCount64, nullptr);
  EXPECT_GE(tl_runtime_GetTickCount64(), static_cast<ULONGLONG>(0));
  std::timed_mutex m;
  m.lock();
  bool got = true;
  std::thread other([&] { got = m.try_lock_for(std::chrono::milliseconds(50)); });
  other.join();
  EXPECT_FALSE(got);
  m.unlock();
  std::thread again([&] {
    got = m.try_lock_for(std::chrono::milliseconds(50));
    if (got) m.unlock();
  });
  again.join();
  EXPECT_TRUE(got);
}

}  // namespace
