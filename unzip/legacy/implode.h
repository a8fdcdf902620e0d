// Implode (ZIP method 6): a sliding dictionary of 4 KB or 8 KB with
// Shannon-Fano coded lengths and distances, and optionally coded literals.
//
// General-purpose flag bit 1 selects the 8 KB dictionary (7 raw low distance
// bits instead of 6); bit 2 adds a literal tree and raises the minimum match
// length from 2 to 3. Each tree is stored as run-length coded bit lengths;
// codes are stored with their bits inverted.
#pragma once

#include <cstdint>

#include "unzip/legacy/legacy_io.h"

namespace tl::legacy::implode {

// Decodes until `size` bytes were produced, the input ends, the data is bad
// or the cancel flag is set. Output goes through a 32 KB window.
Status Decode(const Io& io, bool bigDictionary, bool literalTree, uint64_t size);

}  // namespace tl::legacy::implode
