// PPMd variant I, revision 1 (ZIP method 98) decoder.
//
// A ZIP PPMd stream starts with a two-byte little-endian header: bits 0-3
// hold the model order - 1 (2 to 16), bits 4-11 the model's memory in MB - 1
// (1 to 256), bits 12-15 the restoration method (what the model does when
// its memory is full: 0 restart, 1 cut off, 2 freeze). The range-coded
// symbols follow; the encoder ends them with an end mark.
#pragma once

#include <cstddef>
#include <cstdint>

#include "unzip/decoder_io.h"

namespace tl::ppmd {

using Io = tl::DecoderIo;

// Compressed input is read in chunks of at most this many bytes.
constexpr size_t kInputChunk = 32768;

enum class Status {
  Done,           // `size` bytes decoded, or the stream's end mark reached
  DataError,      // the symbols cannot come from an encoder: damaged data
  InputEnded,     // the compressed data ran out before the stream ended
  WriteShort,     // the output stored fewer bytes than given
  Cancelled,
  BadHeader,      // the header is cut or names an order below 2
  Unsupported,    // restoration method 2 (freeze) or one the format lacks
  OverMemoryCap,  // the header asks for more model memory than the cap allows
  OutOfMemory,    // the model's memory could not be had
};

struct Header {
  unsigned order = 0;         // model order, 2..16
  uint32_t memoryMB = 0;      // model memory in MB, 1..256
  unsigned restoreMethod = 0;
};

// Reads the fields of the two header bytes; no checks.
Header ParseHeader(uint16_t value);

// The format's largest model, and the largest this decoder allocates unless
// told otherwise.
constexpr uint32_t kMaxMemoryMB = 256;

// Decodes one stream (header included) until `size` bytes were produced or
// its end mark is reached, the data is bad, the input ends or the cancel flag
// is set. The model's memory is the header's, refused above `memoryCapMB`.
// Output is handed over 32 KB at a time, flushed before returning. `header`,
// when given, receives the header (also when it is refused).
Status Decode(const Io& io, uint64_t size, uint32_t memoryCapMB = kMaxMemoryMB, Header* header = nullptr);

}  // namespace tl::ppmd
