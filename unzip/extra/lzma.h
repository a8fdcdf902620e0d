// LZMA (ZIP method 14) through liblzma's raw LZMA1 decoder.
//
// The entry's data starts with a header of its own: the LZMA SDK version
// (2 bytes), the size of the properties (2 bytes, little-endian, always 5)
// and the properties: one byte for lc/lp/pb and a 32-bit dictionary size.
// General-purpose bit 1 says that the stream ends with an end marker; the
// decoder stops at the entry's size either way, and accepts the marker right
// there.
#pragma once

#include "unzip/extra/extra_method.h"

namespace tl::extra {

Result DecodeLzma(const tl::DecoderIo& io, const Entry& entry);

}  // namespace tl::extra
