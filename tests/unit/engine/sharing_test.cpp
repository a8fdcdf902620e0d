// How tlunzip -j shares an archive out: the batches the workers take and
// what an entry waits for before it is decoded.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/tlunzip/sharing.h"

using tlunzip::Listed;
using tlunzip::Sharing;

namespace {

// One entry per letter: E encrypted, P plain, all of one weight, each under
// its own name unless `names` gives them.
std::vector<Listed> Entries(const std::string& kinds, const std::vector<std::string>& names = {}) {
  std::vector<Listed> list;
  for (size_t i = 0; i < kinds.size(); ++i) {
    Listed l;
    l.key = i < names.size() ? names[i] : "f" + std::to_string(i);
    l.weight = tlunzip::EntryWeight(1000, 4000);
    l.encrypted = kinds[i] == 'E';
    list.push_back(l);
  }
  return list;
}

// The batches in the order the workers take them, as [begin, end) pairs.
std::vector<std::pair<int, int>> Batches(Sharing& s) {
  std::vector<std::pair<int, int>> batches;
  Sharing::Cursor c;
  for (int at = 0; s.Take(c, at); at = c.end) batches.push_back({c.begin, c.end});
  return batches;
}

TEST(Sharing, EveryEncryptedEntryOpensABatchOfItsOwn) {
  struct Case {
    std::string kinds;
    std::vector<std::pair<int, int>> batches;
  };
  std::vector<std::pair<int, int>> single;
  for (int i = 0; i < 32; ++i) single.push_back({i, i + 1});
  // Two workers: plain entries go eight batches per worker, as many entries
  // each as the weight gives (two here).
  const std::vector<Case> cases = {
      {std::string(32, 'P'), {{0, 2}, {2, 4}, {4, 6}, {6, 8}, {8, 10}, {10, 12}, {12, 14}, {14, 16},
                              {16, 18}, {18, 20}, {20, 22}, {22, 24}, {24, 26}, {26, 28}, {28, 30}, {30, 32}}},
      {std::string(32, 'E'), single},
      {"PPPPPEPPEEPPPPPPP", {{0, 2}, {2, 4}, {4, 5}, {5, 7}, {7, 8}, {8, 9}, {9, 11}, {11, 13}, {13, 15}, {15, 17}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kinds);
    Sharing s(Entries(c.kinds), 2, false);
    EXPECT_EQ(Batches(s), c.batches);
  }
}

TEST(Sharing, TwoWorkersTakeEncryptedEntriesInTurn) {
  Sharing s(Entries(std::string(40, 'E')), 2, false);
  ASSERT_EQ(s.Workers(), 2);
  Sharing::Cursor a, b;
  std::string owner;
  // Each asks for every entry in order, as the engine's walk does; the one
  // that is done first takes the next batch free.
  for (int i = 0; i < s.Entries(); ++i) {
    if (i % 2 == 0) {
      owner += s.Take(a, i) ? 'a' : '-';
      owner += s.Take(b, i) ? 'b' : '-';
    } else {
      owner += s.Take(b, i) ? 'b' : '-';
      owner += s.Take(a, i) ? 'a' : '-';
    }
  }
  std::string inTurn;
  for (int i = 0; i < 20; ++i) inTurn += "a-b-";
  EXPECT_EQ(owner, inTurn);
}

// The table of what an entry waits for: steps taken by other workers, then
// whether entry `index` may go on and what it learns.
TEST(Sharing, AnEncryptedEntryWaitsForTheVerdictOnlyAndANameForTheEntryDone) {
  {  // The verdict comes before the data: the next encrypted entry goes on.
    Sharing s(Entries("EPE"), 3, false);
    EXPECT_FALSE(s.VerdictsReady(2));
    EXPECT_TRUE(s.VerdictsReady(1));  // a plain entry waits for nobody
    EXPECT_TRUE(s.NameReady(2));
    s.Judged(0, false);
    EXPECT_TRUE(s.VerdictsReady(2));
    EXPECT_FALSE(s.WaitForVerdicts(2));
  }
  {  // A failed password is learned by every later encrypted entry.
    Sharing s(Entries("EEPE"), 2, false);
    s.Judged(0, true);
    EXPECT_TRUE(s.WaitForVerdicts(1));
    s.Judged(1, false);  // given up: no failure of its own
    EXPECT_TRUE(s.WaitForVerdicts(3));
  }
  {  // One output name: the later entry waits until the earlier is written.
    Sharing s(Entries("EE", {"same", "same"}), 2, false);
    s.Judged(0, false);
    EXPECT_TRUE(s.VerdictsReady(1));
    EXPECT_FALSE(s.NameReady(1));
    s.Done(0, false);
    EXPECT_TRUE(s.NameReady(1));
    s.WaitForName(1);
    EXPECT_FALSE(s.WaitForVerdicts(1));
  }
  {  // An entry stopped before its check: Done gives the verdict.
    Sharing s(Entries("EE"), 2, false);
    s.Done(0, true);
    EXPECT_TRUE(s.WaitForVerdicts(1));
  }
  {  // The verdict given at the check stands.
    Sharing s(Entries("EE"), 2, false);
    s.Judged(0, false);
    s.Done(0, true);
    EXPECT_FALSE(s.WaitForVerdicts(1));
  }
  {  // A batch given up before the entries ahead of it were judged carries
     // their verdict once it comes.
    Sharing s(Entries("EEEE"), 2, false);
    Sharing::Cursor gaveUp{1, 3};
    s.Abandon(gaveUp);
    EXPECT_FALSE(s.VerdictsReady(3));
    s.Judged(0, true);
    EXPECT_TRUE(s.VerdictsReady(3));
    EXPECT_TRUE(s.WaitForVerdicts(3));
  }
}

// Two workers on two encrypted entries: the second is checked and decoded
// while the first is still being decoded. (A worker that waited for the
// first to be done would never get there: the first waits for it.)
TEST(Sharing, TheNextEncryptedEntryGoesOnWhileThePreviousIsDecoded) {
  Sharing s(Entries("EE"), 2, false);
  std::mutex m;
  std::condition_variable cv;
  bool secondChecked = false;
  std::thread second([&] {
    s.WaitForName(1);
    EXPECT_FALSE(s.WaitForVerdicts(1));
    s.Judged(1, false);
    {
      std::lock_guard<std::mutex> lock(m);
      secondChecked = true;
    }
    cv.notify_all();
    s.Done(1, false);
  });
  EXPECT_FALSE(s.WaitForVerdicts(0));
  s.Judged(0, false);
  {
    // "Decoding" entry 0 until entry 1 has been checked; the limit only
    // keeps a broken build from hanging.
    std::unique_lock<std::mutex> lock(m);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return secondChecked; }));
  }
  s.Done(0, false);
  second.join();
}

}  // namespace
