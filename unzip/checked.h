// Offsets and sizes computed from values read out of an archive.
//
// Such a value is whatever the file holds: a damaged or hostile archive may
// carry a 2^63 size, an offset past the end, 0xFFFF high words in every one
// of 40,000 entries. Every offset or size the engine computes from archive
// values is an ArcValue: a sum or difference that does not fit a signed
// 64-bit number makes the result invalid (and every later result built from
// it), instead of overflowing. The one place where such arithmetic is checked.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

namespace tl::unzip {

class ArcValue {
 public:
  // Invalid.
  constexpr ArcValue() = default;
  // Any integer read from an archive or computed by the engine; an unsigned
  // 64-bit value above the signed range is invalid.
  template <class T>
    requires std::is_integral_v<T>
  constexpr ArcValue(T v) {  // NOLINT(google-explicit-constructor): archive values are ArcValues
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t)) {
      if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return;
    }
    v_ = static_cast<int64_t>(v);
    ok_ = true;
  }

  constexpr bool Ok() const { return ok_; }
  // The value, or `fallback` when it is invalid.
  constexpr int64_t Or(int64_t fallback) const { return ok_ ? v_ : fallback; }
  // A position or size inside a stream of `size` bytes: valid, 0..size.
  constexpr bool Within(int64_t size) const { return ok_ && v_ >= 0 && v_ <= size; }

  friend constexpr ArcValue operator+(ArcValue a, ArcValue b) {
    int64_t r;
    if (!a.ok_ || !b.ok_ || __builtin_add_overflow(a.v_, b.v_, &r)) return {};
    return r;
  }
  friend constexpr ArcValue operator-(ArcValue a, ArcValue b) {
    int64_t r;
    if (!a.ok_ || !b.ok_ || __builtin_sub_overflow(a.v_, b.v_, &r)) return {};
    return r;
  }
  ArcValue& operator+=(ArcValue b) { return *this = *this + b; }

  // A 16-bit high word of a size or offset (bits 32..47).
  static constexpr ArcValue High(uint16_t hi) { return static_cast<int64_t>(hi) << 32; }

 private:
  int64_t v_ = 0;
  bool ok_ = false;
};

// A running total of archive sizes (progress figures): it stops at the
// largest value rather than wrap, and an invalid size adds nothing.
inline void AddToTotal(int64_t& total, ArcValue v) {
  ArcValue sum = ArcValue(total) + ArcValue(v.Or(0));
  total = sum.Ok() ? sum.Or(0) : std::numeric_limits<int64_t>::max();
}

}  // namespace tl::unzip
