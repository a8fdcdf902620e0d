// The range decoder of PPMd variant I (a carry-less range coder after
// Subbotin) over a bounded input buffer.
//
// Input comes through DecoderIo::read in chunks of at most kInputChunk
// bytes. Past the end of the input the decoder is fed zero bytes and
// remembers that it was: a symbol decoded from such bytes is not trusted
// (a complete stream never needs a byte its encoder did not write).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "unzip/decoder_io.h"
#include "unzip/ppmd/ppmd.h"

namespace tl::ppmd {

class InputReader {
 public:
  explicit InputReader(const DecoderIo& io) : io_(io), buf_(new uint8_t[kInputChunk]) {}

  uint8_t Byte() {
    if (pos_ != end_) return *pos_++;
    return Refill();
  }
  // True once a byte was asked for after the input had ended.
  bool Overran() const { return overran_; }
  uint64_t Consumed() const { return consumed_ - static_cast<uint64_t>(end_ - pos_); }

 private:
  uint8_t Refill() {
    size_t n = ended_ ? 0 : io_.read(buf_.get(), kInputChunk);
    if (n == 0 || n > kInputChunk) {
      ended_ = true;
      overran_ = true;
      pos_ = end_ = buf_.get();
      return 0;
    }
    consumed_ += n;
    pos_ = buf_.get();
    end_ = pos_ + n;
    return *pos_++;
  }

  const DecoderIo& io_;
  std::unique_ptr<uint8_t[]> buf_;
  const uint8_t* pos_ = nullptr;
  const uint8_t* end_ = nullptr;
  uint64_t consumed_ = 0;
  bool ended_ = false;
  bool overran_ = false;
};

class RangeDecoder {
 public:
  explicit RangeDecoder(InputReader& in) : in_(in) {}

  // Reads the first four bytes. A stream cannot begin with four 0xFF bytes.
  bool Init() {
    low_ = 0;
    range_ = 0xFFFFFFFFu;
    code_ = 0;
    for (int i = 0; i < 4; ++i) code_ = code_ << 8 | in_.Byte();
    return code_ != 0xFFFFFFFFu;
  }

  // Scales the range to `total` and returns where the code lies in it, or
  // kBadTotal when the range is too narrow for the total (damaged data; a
  // stream a real encoder wrote never gets there).
  static constexpr uint32_t kBadTotal = 0xFFFFFFFFu;
  uint32_t Threshold(uint32_t total) {
    if (total == 0 || range_ < total) return kBadTotal;
    range_ /= total;
    return code_ / range_;
  }
  // The binary contexts' variant: a total of 2^14.
  uint32_t BinThreshold() {
    range_ >>= 14;
    return code_ / range_;
  }

  void Decode(uint32_t start, uint32_t size) {
    start *= range_;
    low_ += start;
    code_ -= start;
    range_ *= size;
    Normalize();
  }

  bool Overran() const { return in_.Overran(); }

 private:
  static constexpr uint32_t kTop = 1u << 24;
  static constexpr uint32_t kBot = 1u << 15;

  void Normalize() {
    for (;;) {
      if ((low_ ^ (low_ + range_)) >= kTop) {
        if (range_ >= kBot) return;
        range_ = (0u - low_) & (kBot - 1);
      }
      code_ = code_ << 8 | in_.Byte();
      range_ <<= 8;
      low_ <<= 8;
    }
  }

  InputReader& in_;
  uint32_t low_ = 0, range_ = 0, code_ = 0;
};

}  // namespace tl::ppmd
