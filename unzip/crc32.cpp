/*
 * Computes the ZIP CRC-32 with ISA-L's routine when TL_CRC_ISAL is defined, and otherwise with
 * zlib's crc32 called chunk by chunk.
 */
#include "unzip/crc32.h"

#include <zlib.h>

#include <algorithm>

#ifdef TL_CRC_ISAL
#include <isa-l/crc.h>
#endif

namespace tl::unzip {

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t n) {
#ifdef TL_CRC_ISAL
  return n == 0 ? crc : crc32_gzip_refl(crc, data, n);
#else
  while (n > 0) {  // zlib counts in uInt
    // zlib takes a uInt length, so input goes in pieces of at most 2^30 bytes; 3 GiB, for example,
    // takes three calls.
    const uInt chunk = static_cast<uInt>(std::min<size_t>(n, 1u << 30));
    crc = static_cast<uint32_t>(crc32(crc, data, chunk));
    data += chunk;
    n -= chunk;
  }
  return crc;
#endif
}

}  // namespace tl::unzip
