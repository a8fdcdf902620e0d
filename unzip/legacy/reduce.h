// Reduce (ZIP methods 2 to 5, compression factor 1 to 4).
//
// The stream starts with 256 follower sets (for byte values 255 down to 0: a
// 6-bit count, then that many bytes); each byte then comes either as 8 raw
// bits or as an index into the follower set of the byte before it. The
// resulting bytes are run-expanded: 144 (0x90) escapes a back-reference into
// a 4 KB window whose length and distance split the following bytes by the
// factor.
#pragma once

#include <cstdint>

#include "unzip/legacy/legacy_io.h"

namespace tl::legacy::reduce {

// factor: 1 to 4 (the method number minus 1). Decodes until `size` bytes were
// produced or the input ends. A follower set of more than 32 bytes, or input
// that ends inside the sets, is BadTables and produces nothing.
Status Decode(const Io& io, int factor, uint64_t size);

}  // namespace tl::legacy::reduce
