// Deflate64 ("enhanced deflate", ZIP method 9) decoder.
//
// Deflate64 is RFC 1951 with three changes: a 64 KB window, length code 285
// meaning base 3 plus 16 extra bits (instead of the fixed length 258), and
// distance codes 30 and 31 (bases 32769 and 49153, 14 extra bits each). The
// fixed-code block uses the same tables.
#pragma once

#include "unzip/decoder_io.h"

namespace tl::deflate64 {

// Stores decoded bytes one full 64 KB window (or the final part) at a time.
using Io = tl::DecoderIo;

enum class Status { Done, DataError, InputEnded, WriteShort, Cancelled };

// Decodes one raw Deflate64 stream (window 64 KB). Reads input in chunks of at most 32768 bytes.
Status Decode(const Io& io);

}  // namespace tl::deflate64
