// The skin layer's pieces that need no window: the blur of the splash's
// dissolve.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Transitions.h"

namespace {

uint8_t Channel(uint32_t px, int c) { return static_cast<uint8_t>((px >> (8 * c)) & 0xFF); }

TEST(Skin, BlurKeepsAUniformPictureUniform) {
  std::vector<uint32_t> px(40 * 30, 0xFF336699u);
  ui::BoxBlur(px, 40, 30, 50);
  for (uint32_t p : px) ASSERT_EQ(p, 0xFF336699u);
}

TEST(Skin, BlurSpreadsAPointSymmetricallyAndKeepsItsEnergy) {
  const int w = 61, h = 61;
  std::vector<uint32_t> px(w * h, 0xFF000000u);
  px[30 * w + 30] = 0xFFFFFFFFu;
  ui::BoxBlur(px, w, h, 9);
  // The centre lost brightness to its neighbours, evenly in all directions.
  EXPECT_LT(Channel(px[30 * w + 30], 0), 255);
  EXPECT_GT(Channel(px[30 * w + 30], 0), 0);
  EXPECT_EQ(px[30 * w + 27], px[30 * w + 33]);
  EXPECT_EQ(px[27 * w + 30], px[33 * w + 30]);
  EXPECT_EQ(px[27 * w + 30], px[30 * w + 27]);
  EXPECT_GT(Channel(px[30 * w + 32], 1), 0);
  EXPECT_EQ(Channel(px[0], 2), 0);  // far corners stay dark
  for (uint32_t p : px) ASSERT_EQ(Channel(p, 3), 255);  // alpha untouched
}

TEST(Skin, BlurOfRadiusZeroChangesNothing) {
  std::vector<uint32_t> px = {1, 2, 3, 4, 5, 6};
  std::vector<uint32_t> copy = px;
  ui::BoxBlur(px, 3, 2, 0);
  EXPECT_EQ(px, copy);
}

// The splash's dissolve blurs every frame with buffers it keeps for the
// whole transition: the result is the same and the kept scratch buffer is
// not reallocated from frame to frame.
TEST(Skin, BlurWithAKeptScratchBufferMatchesAndReusesIt) {
  const int w = 64, h = 48;
  std::vector<uint32_t> picture(w * h);
  for (int i = 0; i < w * h; ++i) picture[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  std::vector<uint32_t> scratch;
  const uint32_t* kept = nullptr;
  for (int radius : {3, 9, 27, 50}) {
    std::vector<uint32_t> expected = picture, px = picture;
    ui::BoxBlur(expected, w, h, radius);
    ui::BoxBlur(px, scratch, w, h, radius);
    EXPECT_EQ(px, expected) << "radius " << radius;
    ASSERT_EQ(scratch.size(), px.size());
    if (kept) EXPECT_EQ(scratch.data(), kept) << "scratch reallocated at radius " << radius;
    kept = scratch.data();
  }
}

}  // namespace
