// The guards around function-local static objects, which the programs take
// from platform/windows/static_init_guard.cpp (linked here as the installer
// links it) in place of the C++ runtime's: an object is made once, also when
// threads reach it together, and made again after its constructor threw.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_slow_made{0};

// Takes a while to make, so that the other threads reach it meanwhile.
struct Slow {
  Slow() {
    ++g_slow_made;
    Sleep(50);
    value = 42;
  }
  int value = 0;
};

int SlowValue() {
  static Slow slow;
  return slow.value;
}

int g_tries = 0;

struct FailsFirst {
  FailsFirst() {
    if (++g_tries == 1) throw std::runtime_error("first try");
  }
};

int TriesOfFailsFirst() {
  static FailsFirst made;
  return g_tries;
}

}  // namespace

TEST(StaticGuard, ThreadsThatMeetAStaticMakeItOnceAndAllSeeItMade) {
  std::atomic<int> unmade_seen{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      if (SlowValue() != 42) ++unmade_seen;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(g_slow_made.load(), 1);
  EXPECT_EQ(unmade_seen.load(), 0);
}

TEST(StaticGuard, AStaticWhoseConstructorThrewIsMadeAgainOnTheNextUse) {
  EXPECT_THROW(TriesOfFailsFirst(), std::runtime_error);
  EXPECT_EQ(TriesOfFailsFirst(), 2);
  EXPECT_EQ(TriesOfFailsFirst(), 2);
}
