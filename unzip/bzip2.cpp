// BZip2 entries: TBzDecompressStream over libbzip2 and the extractor's loop
// that writes what it decodes.

#include "unzip/bzip2.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "unzip/unzip.h"

namespace tl::unzip {

TBzDecompressStream::TBzDecompressStream(TZipCommon& o, TStream32& source, int64_t sourceSize, int64_t unpackedSize,
                                         bool encrypted, std::function<void(uint8_t, uint8_t)> onProgress)
    : owner(o), fSourceSize(sourceSize), Stream(source), FOnProgress(std::move(onProgress)), PS(sourceSize),
      UPS(unpackedSize), encrypted_(encrypted) {
  if (FOnProgress) FOnProgress(0, Pct(owner.TotalPackedSize() - owner.ProgressPosPacked, owner.TotalPackedSize()));
  // Verbosity 0, and the normal (not the small-memory) decoder.
  initialised_ = BZ2_bzDecompressInit(&FBZStreamRec, 0, 0) == BZ_OK;
  FreeLib = !initialised_;
}

TBzDecompressStream::~TBzDecompressStream() { End(); }

void TBzDecompressStream::End() {
  if (initialised_) BZ2_bzDecompressEnd(&FBZStreamRec);
  initialised_ = false;
  FreeLib = true;
}

int64_t TBzDecompressStream::Read(void* buf, int64_t n) {
  if (FreeLib || n <= 0) return 0;
  FBZStreamRec.next_out = static_cast<char*>(buf);
  FBZStreamRec.avail_out = static_cast<unsigned>(std::min<int64_t>(n, INT32_MAX));
  const unsigned asked = FBZStreamRec.avail_out;
  while (FBZStreamRec.avail_out > 0) {
    if (FBZStreamRec.avail_in == 0) {
      const int64_t want = std::min(PS, kBuffer);
      const int64_t got = want > 0 ? owner.ReadBlock(Stream, BuffIn.get(), encrypted_, 0, want, dtData) : 0;
      PS -= got;
      owner.ProgressPosPacked -= got;
      Max_in += got;
      if (FOnProgress)
        FOnProgress(Pct(Max_in, fSourceSize),
                    Pct(owner.TotalPackedSize() - owner.ProgressPosPacked, owner.TotalPackedSize()));
      if (got <= 0) break;
      FBZStreamRec.next_in = reinterpret_cast<char*>(BuffIn.get());
      FBZStreamRec.avail_in = static_cast<unsigned>(got);
    }
    const int r = BZ2_bzDecompress(&FBZStreamRec);
    if (r == BZ_STREAM_END) {
      End();
      break;
    }
    if (r == BZ_OK) continue;
    End();
    if (r == BZ_DATA_ERROR || r == BZ_DATA_ERROR_MAGIC) {
      CrcError = true;
      break;
    }
    if (r == BZ_MEM_ERROR) throw std::bad_alloc();
    throw std::runtime_error("BZip2 decoder error " + std::to_string(r));
  }
  const int64_t produced = asked - FBZStreamRec.avail_out;
  produced_ += produced;
  return produced;
}

int64_t TBzDecompressStream::Write(const void*, int64_t) { throw std::runtime_error("Invalid stream operation"); }

int64_t TBzDecompressStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t target = origin == soBeginning ? offset : origin == soCurrent ? produced_ + offset : -1;
  if (target < produced_) throw std::runtime_error("Invalid stream operation");
  uint8_t skip[kBuffer];
  while (produced_ < target) {
    if (Read(skip, std::min(kBuffer, target - produced_)) <= 0) break;
  }
  return produced_;
}

void TUnZip::BZip2Decoder(TStream32& in, TStream32* out) {
  try {
    // Progress follows the bytes written, as for every other method, so the
    // archive figure keeps rising across entries of different methods.
    TBzDecompressStream bz(*this, in, InflateRec.PackedSize, InflateRec.UnpackedSize, (InflateRec.BitFlag & 1) != 0,
                           nullptr);
    if (!bz.Ok()) return;
    uint8_t* const buf = ChunkBuffer();
    const int64_t unpacked = InflateRec.UnpackedSize;
    int64_t written = 0;
    for (;;) {
      const int64_t n = bz.Read(buf, TBzDecompressStream::kBuffer);
      // What was decoded before a fault stays written.
      if (n > 0) {
        const int64_t w = ExtractWriteBlock(out, buf, false, 32, n, dtData);
        if (w <= 0) {
          RaiseErrorStr("", "", "0", 25136);
          break;
        }
        written += w;
        ProgressPosUnpacked -= w;
        doBranchProgress(written, unpacked, fTotalUnpackedSize);
      }
      if (bz.CrcError) {
        // Complemented when the entry is finalised, this is the stored CRC
        // with one bit changed: it matches neither the CRC nor its
        // complement, so the entry fails whatever CRC it stores (a register
        // of 0xFFFFFFFF would pass an entry that stores 0).
        Crc32Reg = ~(LocalZipHeader.ZC.CRC32 ^ 1u);
        break;
      }
      if (bz.FreeLib || n <= 0 || Cancel()) break;
    }
  } catch (...) {
    // Memory shortage, a decoder failure or a write failure ends this
    // entry's decoding; the integrity check reports it.
  }
}

}  // namespace tl::unzip
