// The CRC-32 of ZIP entries (the reflected IEEE polynomial, zlib's crc32()
// semantics: start from 0, feed the previous result back in to go on). The
// engine checks every byte it produces with it, so it takes the fastest
// routine the build has: ISA-L's (carry-less multiplication where the CPU
// has it) in the builds that decode Deflate with ISA-L, zlib's elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tl::unzip {

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t n);

}  // namespace tl::unzip
