// The decoders of the methods beyond the engine's core set (LZMA, XZ,
// Zstandard, PPMd): each runs one entry's compressed data through a library
// decoder (PPMd: our own), over the same host callbacks as the engine's own decoders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "unzip/decoder_io.h"

namespace tl::extra {

// What a decoder knows of its entry.
struct Entry {
  uint16_t bitFlag = 0;       // general-purpose bits (LZMA: bit 1 = end marker written)
  uint64_t unpackedSize = 0;  // bytes the entry declares; never more are written
};

struct Result {
  enum Kind {
    Done,       // the stream ended (or the declared size was reached)
    DataError,  // damaged, cut short or longer than declared: the integrity check reports it
    Refused,    // a header this decoder will not take (message + detail say why)
    Stopped,    // cancelled, or the host stored fewer bytes than given
  };
  Kind kind = Done;
  int message = 0;     // for Refused: the engine message number to report
  std::string detail;  // for Refused: what was refused, for the report's extended text
};

// The engine messages a refusal uses.
constexpr int kCorruptInput = 25146;  // "Corrupt input": a header no writer makes
constexpr int kOutOfMemory = 25246;   // "Out of memory": above the decoder's memory limit

// Memory limits, whatever the entry asks for. 7-Zip, xz and zstd at their
// strongest settings stay below them (7-Zip's LZMA for ZIP and xz -9 use
// 64 MiB dictionaries, zstd -22 a 128 MiB window).
constexpr uint32_t kLzmaDictionaryLimit = 256u << 20;  // LZMA dictionary
constexpr uint64_t kXzMemoryLimit = 288ull << 20;      // a 256 MiB LZMA2 dictionary with its decoder state
constexpr int kZstdWindowLogLimit = 28;                // 256 MiB window

using Decoder = Result (*)(const tl::DecoderIo& io, const Entry& entry);

// The decoder of a ZIP method, or null when this build decodes no such
// method. Two tables exist: extra_methods.cpp (LZMA, XZ, Zstandard, PPMd) and
// no_extra_methods.cpp (none); a program links one of them.
Decoder FindDecoder(uint32_t method);

// Shared plumbing of the decoders ------------------------------------------

// Compressed input in chunks through the host's read callback.
class Input {
 public:
  explicit Input(const tl::DecoderIo& io) : io_(io) {}
  // Refills the buffer once it is used up; false when the entry's data has ended.
  bool Fill();
  const uint8_t* next = nullptr;
  size_t avail = 0;
  bool ended = false;

 private:
  static constexpr size_t kSize = 32768;
  const tl::DecoderIo& io_;
  std::unique_ptr<uint8_t[]> buf_{new uint8_t[kSize]};
};

// Decoded output through the host's write callback in blocks of at most
// 32 KB, never beyond the entry's declared size: past it the decoder
// writes into a scratch byte, and any byte there means the stream is longer
// than declared.
class Output {
 public:
  Output(const tl::DecoderIo& io, uint64_t limit) : io_(io), limit_(limit) {}
  // Where the decoder may write next, and how much.
  uint8_t* Space() { return AtLimit() ? &scratch_ : buf_.get() + fill_; }
  size_t Room() const;
  // Takes the n bytes just decoded into Space(); a full block goes to the
  // host (progress included). False when the host stored fewer bytes.
  bool Produced(size_t n);
  // Hands the rest to the host; false when it stored fewer bytes.
  bool Flush();
  bool AtLimit() const { return written_ + fill_ >= limit_; }
  bool Overran() const { return overran_; }
  bool Cancelled() const { return io_.cancel && *io_.cancel; }

 private:
  static constexpr size_t kSize = 32768;
  const tl::DecoderIo& io_;
  uint64_t limit_;
  uint64_t written_ = 0;
  size_t fill_ = 0;
  bool overran_ = false;
  uint8_t scratch_ = 0;
  std::unique_ptr<uint8_t[]> buf_{new uint8_t[kSize]};
};

// A Refused result.
Result Refuse(int message, std::string detail);

}  // namespace tl::extra
