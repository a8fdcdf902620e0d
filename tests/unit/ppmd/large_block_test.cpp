// The model's block: zeroed, usable to its last byte, given back cleanly, and
// under AddressSanitizer guarded past its end like a heap block.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/large_block.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define TL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TL_ASAN 1
#endif
#endif

// Sizes as the decoder asks for them: a model's megabytes plus the few bytes
// that align its units, and sizes off any page boundary.
constexpr size_t kSizes[] = {5, 4099, (size_t{1} << 20) + 3, (size_t{16} << 20) + 1};

TEST(LargeBlock, ZeroedAndWritableToItsLastByteAgainAndAgain) {
  // Twice each: a block mapped where an earlier one was must carry nothing
  // of it (contents or marks).
  for (int round = 0; round < 2; ++round) {
    for (size_t size : kSizes) {
      auto* block = static_cast<volatile uint8_t*>(tl::platform::AllocateLargeBlock(size));
      ASSERT_NE(block, nullptr) << size;
      size_t nonzero = 0;
      for (size_t i = 0; i < size; i += 4093) nonzero += block[i] != 0;
      nonzero += block[size - 1] != 0;
      EXPECT_EQ(nonzero, 0u) << size;
      block[0] = 1;
      block[size - 1] = 0xAB;
      EXPECT_EQ(block[size - 1], 0xAB);
      tl::platform::FreeLargeBlock(const_cast<uint8_t*>(block), size);
    }
  }
  EXPECT_EQ(tl::platform::AllocateLargeBlock(0), nullptr);
}

#ifdef TL_ASAN
TEST(LargeBlockDeathTest, ReadingPastTheEndIsReported) {
  const size_t size = (size_t{1} << 20) + 3;
  auto* block = static_cast<volatile uint8_t*>(tl::platform::AllocateLargeBlock(size));
  ASSERT_NE(block, nullptr);
  EXPECT_DEATH((void)block[size], "AddressSanitizer");
  tl::platform::FreeLargeBlock(const_cast<uint8_t*>(block), size);
}
#endif

}  // namespace
