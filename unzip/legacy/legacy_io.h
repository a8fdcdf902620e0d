// What the Shrink, Reduce and Implode decoders share: the callbacks through
// which they read compressed input and hand over decoded bytes, their
// statuses, a bounded LSB-first bit reader and a 32 KB output buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "unzip/decoder_io.h"

namespace tl::legacy {

// Decoded bytes are handed over at most 32768 at a time; the cancel flag is
// also read before every input refill.
using Io = tl::DecoderIo;

enum class Status {
  Done,           // the stream or the expected size ended normally
  InputEnded,     // the compressed data ran out before the expected size was reached
  BadBlock,       // Shrink: no first code, a bad control code or code size; a broken code chain
  StackOverflow,  // Shrink: a code chain longer than the 8192-byte stack
  BadTables,      // Reduce follower sets or Implode trees that cannot be right
  DataError,      // Implode: a code with no table entry
  WriteShort,     // the output stored fewer bytes than given
  Cancelled,
};

constexpr size_t kInputChunk = 32768;
constexpr size_t kOutputChunk = 32768;

// Bits are taken least significant first, bytes in order. Reads at most 24
// bits at a time; fails (and keeps failing) once the input is used up or the
// cancel flag is set.
class BitReader {
 public:
  explicit BitReader(const Io& io) : io_(io) {}

  bool Bits(unsigned n, uint32_t& v) {
    while (count_ < n) {
      int b = Byte();
      if (b < 0) return false;
      buf_ |= static_cast<uint32_t>(b) << count_;
      count_ += 8;
    }
    v = buf_ & ((1u << n) - 1);
    buf_ >>= n;
    count_ -= n;
    return true;
  }
  bool Bit(uint32_t& v) {
    if (count_ == 0) {
      int b = Byte();
      if (b < 0) return false;
      buf_ = static_cast<uint32_t>(b);
      count_ = 8;
    }
    v = buf_ & 1;
    buf_ >>= 1;
    --count_;
    return true;
  }
  bool Cancelled() const { return io_.cancel && *io_.cancel; }
  bool Ended() const { return ended_; }

 private:
  // Every byte asks the cancel flag: a cancel from a progress handler stops
  // decoding at the next byte, not at the end of the buffered input.
  int Byte() {
    if (ended_ || Cancelled()) {
      ended_ = true;
      return -1;
    }
    if (pos_ == len_) {
      len_ = io_.read(in_, kInputChunk);
      pos_ = 0;
      if (len_ == 0 || len_ > kInputChunk) {
        len_ = 0;
        ended_ = true;
        return -1;
      }
    }
    return in_[pos_++];
  }

  const Io& io_;
  uint32_t buf_ = 0;
  unsigned count_ = 0;
  size_t pos_ = 0, len_ = 0;
  bool ended_ = false;
  uint8_t in_[kInputChunk];
};

// Collects decoded bytes and hands them over 32 KB at a time.
class OutBuffer {
 public:
  explicit OutBuffer(const Io& io) : io_(io) {}
  // False once a write stored fewer bytes than given.
  bool Put(uint8_t b) {
    buf_[n_++] = b;
    return n_ < kOutputChunk || Flush();
  }
  bool Flush() {
    if (n_ == 0) return ok_;
    const size_t want = n_;
    n_ = 0;
    const size_t w = ok_ ? io_.write(buf_, want) : 0;
    written_ += w;
    if (w != want) ok_ = false;
    if (io_.progress) io_.progress(written_);
    return ok_;
  }
  bool Ok() const { return ok_; }
  uint64_t Written() const { return written_; }
  uint64_t Total() const { return written_ + n_; }

 private:
  const Io& io_;
  size_t n_ = 0;
  uint64_t written_ = 0;
  bool ok_ = true;
  uint8_t buf_[kOutputChunk];
};

}  // namespace tl::legacy
