// Memory for a large table that is read at random places, such as a
// decoder's model of several megabytes.
//
// Where the system offers it, the block is backed by large pages: a random
// walk over many megabytes then costs few address translations, which
// otherwise miss the processor's caches nearly as often as the data does.
#pragma once

#include <cstddef>

namespace tl::platform {

// A zeroed block of `size` bytes, or null when it cannot be had.
void* AllocateLargeBlock(size_t size);
// Gives back a block AllocateLargeBlock returned for the same size.
void FreeLargeBlock(void* block, size_t size);

}  // namespace tl::platform
