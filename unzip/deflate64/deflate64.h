// Deflate64 ("enhanced deflate", ZIP method 9) decoder.
//
// Deflate64 is RFC 1951 with three changes: a 64 KB window, length code 285
// meaning base 3 plus 16 extra bits (instead of the fixed length 258), and
// distance codes 30 and 31 (bases 32769 and 49153, 14 extra bits each). The
// fixed-code block uses the same tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tl::deflate64 {

struct Io {
  // Fills buf with up to n bytes of (already decrypted) compressed input; returns 0 at end of input.
  std::function<size_t(uint8_t* buf, size_t n)> read;
  // Stores decoded bytes (one full 64 KB window, or the final part); returns the bytes stored.
  // Storing fewer than n stops decoding.
  std::function<size_t(const uint8_t* buf, size_t n)> write;
  // Called after every window write with the total bytes written so far (progress + message pump).
  std::function<void(uint64_t written)> progress;
  // Read before every symbol; decoding stops when it is true. May be null.
  const bool* cancel = nullptr;
};

enum class Status { Done, DataError, InputEnded, WriteShort, Cancelled };

// Decodes one raw Deflate64 stream (window 64 KB). Reads input in chunks of at most 32768 bytes.
Status Decode(const Io& io);

}  // namespace tl::deflate64
