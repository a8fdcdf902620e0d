// The messages of the C++ runtime's exception classes, whose string members
// the programs take from platform/windows/exception_message_string.cpp
// (linked here as the installer links it): what() gives the text given,
// through copies, assignments and the library's own throws, and an empty
// message is shared storage that no copy frees.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Messages of every length class: the shared empty one, short, long.
const std::string kMessages[] = {"", "x", "Cannot open the archive", std::string(5000, 'm')};

}  // namespace

TEST(ExceptionMessage, WhatGivesTheTextAfterConstructionCopyAndAssignment) {
  for (const std::string& text : kMessages) {
    SCOPED_TRACE(text.size());
    std::runtime_error from_string(text);
    std::logic_error from_chars(text.c_str());
    EXPECT_EQ(std::string(from_string.what()), text);
    EXPECT_EQ(std::string(from_chars.what()), text);

    std::runtime_error copy(from_string);
    std::runtime_error assigned("something else");
    assigned = from_string;
    std::logic_error moved(std::move(from_chars));
    {
      std::runtime_error outlived("temporary");
      std::runtime_error second_copy(outlived);
      outlived = copy;  // the shared message loses one owner, keeps the other
    }
    EXPECT_EQ(std::string(copy.what()), text);
    EXPECT_EQ(std::string(assigned.what()), text);
    EXPECT_EQ(std::string(moved.what()), text);
  }
}

TEST(ExceptionMessage, AThrownMessageReachesItsCatchBlockAsItsTypeAndText) {
  for (const std::string& text : kMessages) {
    try {
      throw std::out_of_range(text);
    } catch (const std::logic_error& e) {
      EXPECT_EQ(std::string(e.what()), text);
      EXPECT_NE(dynamic_cast<const std::out_of_range*>(&e), nullptr);
    }
  }
}

// The library's own throws: vector::at and substr format their messages,
// reserve beyond max_size names itself.
TEST(ExceptionMessage, TheLibrarysOwnThrowsCarryTheirMessages) {
  std::vector<int> three(3);
  try {
    (void)three.at(7);
    ADD_FAILURE() << "vector::at did not throw";
  } catch (const std::out_of_range& e) {
    EXPECT_NE(std::string(e.what()).find("7"), std::string::npos) << e.what();
  }
  try {
    (void)std::string("abc").substr(5);
    ADD_FAILURE() << "substr did not throw";
  } catch (const std::out_of_range& e) {
    EXPECT_NE(std::string(e.what()).find("substr"), std::string::npos) << e.what();
  }
  try {
    three.reserve(three.max_size() + 1);
    ADD_FAILURE() << "reserve did not throw";
  } catch (const std::length_error& e) {
    EXPECT_NE(std::string(e.what()).find("reserve"), std::string::npos) << e.what();
  }
}

// One message shared by copies in several threads at once: its count of
// owners stays right, and the text outlives every copy but the last.
TEST(ExceptionMessage, CopiesMadeAndDroppedByThreadsTogetherKeepTheText) {
  const std::runtime_error shared(std::string(100, 's'));
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&shared] {
      for (int n = 0; n < 2000; ++n) {
        std::runtime_error copy(shared);
        std::runtime_error assigned("other");
        assigned = copy;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::string(shared.what()), std::string(100, 's'));
}
