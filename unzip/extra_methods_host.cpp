// The extractor's side of the extra decoders (LZMA, XZ, Zstandard, PPMd): input
// through the read block, bounded by the entry's packed size (a split or
// spanned set reads as one stream); output through the write block; the
// reports their results call for.

#include <algorithm>
#include <new>

#include "unzip/methods.h"
#include "unzip/unzip.h"

namespace tl::unzip {

void TUnZip::ExtraMethodDecoder(uint32_t method, tl::extra::Decoder decode, TStream32*& in, TStream32* out) {
  const int64_t packed = InflateRec.PackedSize;
  const int64_t unpacked = InflateRec.UnpackedSize;
  const bool encrypted = (InflateRec.BitFlag & 1) != 0;
  int64_t readSoFar = 0;
  int64_t written = 0;
  tl::DecoderIo io = PackedStreamIo(*in, out, readSoFar);
  // Never past the entry's packed bytes: what follows them (an AES
  // authentication code, a data descriptor, the next header) is no input.
  io.read = [&](uint8_t* buf, size_t n) -> size_t {
    const int64_t want = std::min<int64_t>(static_cast<int64_t>(n), packed - readSoFar);
    if (want <= 0 || !in) return 0;
    const int64_t r = ReadBlock(*in, buf, encrypted, 0, want, dtData);
    if (r <= 0) return 0;
    readSoFar += r;
    return static_cast<size_t>(r);
  };
  auto write = io.write;
  io.write = [&written, write](const uint8_t* buf, size_t n) -> size_t {
    const size_t w = write(buf, n);
    written += static_cast<int64_t>(w);
    return w;
  };
  tl::extra::Entry entry;
  entry.bitFlag = InflateRec.BitFlag;
  entry.unpackedSize = static_cast<uint64_t>(std::max<int64_t>(unpacked, 0));
  tl::extra::Result result;
  try {
    result = decode(io, entry);
  } catch (const std::bad_alloc&) {
    result.kind = tl::extra::Result::Refused;
    result.message = tl::extra::kOutOfMemory;
    result.detail = std::string(CompressionMethodName(method)) + " decoder";
  } catch (...) {
    // A write that failed for good (a full disk) or a decoder that could not
    // be set up: reported further up.
    fDecodeFailed = true;
    throw;
  }
  if (result.kind == tl::extra::Result::Done) return;
  // Whatever the stored CRC (0 included) and whatever an authentication
  // code says of the archive's bytes, the entry fails.
  fDecodeFailed = true;
  if (result.kind == tl::extra::Result::Refused) RaiseErrorStr(fFileName, result.detail, fVolumeName, result.message);
  // The rest of the entry will not come: the archive's progress moves on.
  ProgressPosUnpacked -= std::max<int64_t>(unpacked - written, 0);
  doBranchProgress(unpacked, unpacked, fTotalUnpackedSize);
}

}  // namespace tl::unzip
