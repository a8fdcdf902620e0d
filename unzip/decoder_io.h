// How the engine's own decoders (Deflate64, Shrink, Reduce, Implode) talk to
// their host: callbacks for compressed input, decoded output, progress and
// cancellation. The decoders know nothing of archives or files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tl {

struct DecoderIo {
  // Fills buf with up to n bytes of (already decrypted) compressed input; returns 0 at end of input.
  std::function<size_t(uint8_t* buf, size_t n)> read;
  // Stores decoded bytes (a decoder hands over at most one window at a time); returns the bytes
  // stored. Storing fewer than n stops decoding.
  std::function<size_t(const uint8_t* buf, size_t n)> write;
  // Called after every write with the total bytes written so far (progress + message pump). May be null.
  std::function<void(uint64_t written)> progress;
  // Read before every symbol; decoding stops when it is true. May be null.
  const bool* cancel = nullptr;
};

}  // namespace tl
