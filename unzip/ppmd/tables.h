// The constants and lookup tables of the PPMd variant I model, built at
// compile time and checked here, in one place, against the values the
// format fixes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tl::ppmd {

constexpr unsigned kMinOrder = 2;
constexpr unsigned kMaxOrder = 16;
constexpr unsigned kUnitSize = 12;  // the allocation unit: one context or two states
constexpr unsigned kMaxFreq = 124;  // a symbol counted higher makes its context rescale
constexpr unsigned kIntBits = 7;
constexpr unsigned kPeriodBits = 7;
constexpr unsigned kBinScale = 1u << (kIntBits + kPeriodBits);  // probability scale of binary contexts

// Block sizes of the sub-allocator, in units: 4 sizes in steps of 1, 4 in
// steps of 2, 4 in steps of 3, then steps of 4 up to 128 units.
constexpr unsigned kNumIndexes = 4 + 4 + 4 + (128 + 3 - 1 * 4 - 2 * 4 - 3 * 4) / 4;
constexpr unsigned kMaxUnits = 128;

// Initial escape estimates of binary contexts, and the escape frequency a
// new context starts with after a binary context escaped.
constexpr uint16_t kInitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};
constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

struct Tables {
  uint8_t indexToUnits[kNumIndexes] = {};
  uint8_t unitsToIndex[kMaxUnits] = {};  // by units - 1: the smallest block size that holds them
  uint8_t statsToBinIndex[256] = {};     // a suffix's symbol count - 1 -> column group of a binary context
  uint8_t statsToIndex[260] = {};        // symbol count + 1 (or a binary frequency - 1) -> row
};

constexpr Tables MakeTables() {
  Tables t;
  for (unsigned i = 0, k = 0; i < kNumIndexes; ++i) {
    unsigned step = i >= 12 ? 4 : (i >> 2) + 1;
    do {
      t.unitsToIndex[k++] = static_cast<uint8_t>(i);
    } while (--step);
    t.indexToUnits[i] = static_cast<uint8_t>(k);
  }
  t.statsToBinIndex[0] = 0 << 1;
  t.statsToBinIndex[1] = 1 << 1;
  for (unsigned i = 2; i < 11; ++i) t.statsToBinIndex[i] = 2 << 1;
  for (unsigned i = 11; i < 256; ++i) t.statsToBinIndex[i] = 3 << 1;
  unsigned i = 0;
  for (; i < 5; ++i) t.statsToIndex[i] = static_cast<uint8_t>(i);
  for (unsigned m = i, k = 1; i < 260; ++i) {
    t.statsToIndex[i] = static_cast<uint8_t>(m);
    if (--k == 0) k = ++m - 4;
  }
  return t;
}

inline constexpr Tables kTables = MakeTables();

// The block sizes end at exactly 128 units, every unit count maps to a block
// at least as large, and the rows the tables yield fit the model's arrays
// (24 rows of escape estimators, 25 rows of binary probabilities).
static_assert(kNumIndexes == 38);
static_assert(kTables.indexToUnits[0] == 1 && kTables.indexToUnits[3] == 4 && kTables.indexToUnits[4] == 6);
static_assert(kTables.indexToUnits[8] == 15 && kTables.indexToUnits[12] == 28);
static_assert(kTables.indexToUnits[kNumIndexes - 1] == kMaxUnits);
static_assert(kTables.unitsToIndex[kMaxUnits - 1] == kNumIndexes - 1);
static_assert(kTables.statsToIndex[3] == 3 && kTables.statsToIndex[5] == 5 && kTables.statsToIndex[6] == 6);
static_assert(kTables.statsToIndex[256] - 3 == 23, "escape estimator rows");
static_assert(kTables.statsToIndex[195] == 24, "binary rows: frequencies stop at 196");
static_assert(kTables.statsToBinIndex[255] == 6);
static_assert(kExpEscape[15] == 2 && kBinScale == 16384);

constexpr bool UnitsTableConsistent() {
  for (unsigned u = 1; u <= kMaxUnits; ++u) {
    const unsigned i = kTables.unitsToIndex[u - 1];
    if (kTables.indexToUnits[i] < u) return false;
    if (i > 0 && kTables.indexToUnits[i - 1] >= u) return false;
  }
  return true;
}
static_assert(UnitsTableConsistent());

}  // namespace tl::ppmd
