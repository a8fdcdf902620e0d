// The installer's engine messages come from its string table
// (app/EngineMessages.cpp): each text as the engine's own table has it, and
// none for a number outside the table.
#include <gtest/gtest.h>

#include "unzip/messages.h"

namespace {
struct Message {
  int code;
  const char* text;
};
// The engine's table, generated from the same messages.tsv as the string
// table linked into this program.
constexpr Message kTable[] = {
#include "engine_messages.inc"
};
}  // namespace

TEST(EngineMessages, EachTextComesFromTheStringTableAsTheEngineHasIt) {
  for (const Message& m : kTable) {
    EXPECT_STREQ(tl::unzip::MessageText(m.code), m.text) << m.code;
    // Asked again: the same text (kept, not looked up anew).
    EXPECT_EQ(tl::unzip::MessageText(m.code), tl::unzip::MessageText(m.code)) << m.code;
  }
}

TEST(EngineMessages, ANumberOutsideTheTableHasNoText) {
  for (int code : {0, -1, 25100, 25730}) EXPECT_STREQ(tl::unzip::MessageText(code), "") << code;
}
