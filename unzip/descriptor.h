// Data descriptors: where an entry written as a stream (general-purpose bit
// 3, sizes and CRC unknown when its local header was written) ends, found
// without a central directory.
#pragma once

#include <cstdint>
#include <optional>

#include "unzip/streams.h"

namespace tl::unzip {

struct TDataDescriptor {
  uint32_t Crc32 = 0;
  int64_t PackedSize = 0;
  int64_t UnpackedSize = 0;
  int64_t Length = 0;  // of the descriptor itself: 16 bytes, 24 with ZIP64 sizes
};

// Scans forward from dataStart for a signed data descriptor whose packed
// size is exactly the distance from dataStart, followed by another record's
// signature or the end of the file. Both descriptor forms are tried, the
// ZIP64 one first when the local header carried a ZIP64 field. With
// checkCrc (plain stored data) the bytes up to the descriptor must also have
// its CRC, since a stored entry may itself hold descriptor-like bytes.
// Nothing when no such descriptor exists. Leaves the stream anywhere.
std::optional<TDataDescriptor> FindDataDescriptor(TStream32& s, int64_t dataStart, bool zip64First, bool checkCrc);

// For a streamed Deflate entry whose descriptor carries no signature (the
// signature is optional): decodes the stream to its end, which tells where
// the data stops, and takes the descriptor found there, signed or not, when
// its CRC and sizes are those of what was decoded and another record's
// signature or the end of the file follows it. Nothing when the stream is
// damaged or no such descriptor follows. Leaves the stream anywhere.
std::optional<TDataDescriptor> DescriptorAfterDeflateStream(TStream32& s, int64_t dataStart, bool zip64First);

}  // namespace tl::unzip
