// Shrink (ZIP method 1): LZW with codes of 9 to 13 bits and partial clearing.
//
// Code 256 is the control code: 256,1 widens the codes by one bit, 256,2
// frees every leaf of the string table (a code no other code extends), and
// the freed codes are handed out again from the lowest upward.
#pragma once

#include "unzip/legacy/legacy_io.h"

namespace tl::legacy::shrink {

// Decodes until the input ends. Output is flushed before the decoder returns,
// whatever the status.
Status Decode(const Io& io);

}  // namespace tl::legacy::shrink
