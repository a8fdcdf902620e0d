// Shrunk, Reduced and Imploded entries: the extractor's side of the legacy
// decoders (input through the read block, output through the write block,
// progress, and the reports the decoders' statuses call for).

#include <algorithm>

#include "unzip/legacy/implode.h"
#include "unzip/legacy/reduce.h"
#include "unzip/legacy/shrink.h"
#include "unzip/unzip.h"

namespace tl::unzip {

namespace {
constexpr int kBadBlock = 25116;
constexpr int kWriteError = 25136;
constexpr int kStackOverflow = 25305;
}  // namespace

// Shrink and Reduce: input counted down in Bytes_To_Go, output counted down
// in the remaining-output counter, progress after every 32 KB written.
struct TUnZip::LegacyGlue {
  TUnZip& z;
  legacy::Io io;
  bool zeroWrite = false;

  LegacyGlue(TUnZip& owner, TStream32& in, TStream32* out) : z(owner) {
    const bool encrypted = (z.InflateRec.BitFlag & 1) != 0;
    io.read = [this, &in, encrypted](uint8_t* buf, size_t n) -> size_t {
      const int64_t want = std::min<int64_t>(static_cast<int64_t>(n), z.Bytes_To_Go);
      if (want <= 0) return 0;
      const int64_t r = z.ReadBlock(in, buf, encrypted, 0, want, dtData);
      z.Bytes_To_Go -= r;
      return static_cast<size_t>(r);
    };
    io.write = [this, out](const uint8_t* buf, size_t n) -> size_t {
      const int64_t w = z.ExtractWriteBlock(out, const_cast<uint8_t*>(buf), false, 32, static_cast<int64_t>(n), dtData);
      if (w <= 0) zeroWrite = true;
      z.ProgressPosUnpacked -= std::max<int64_t>(w, 0);
      z.RemainingOutput -= std::max<int64_t>(w, 0);
      return static_cast<size_t>(std::max<int64_t>(w, 0));
    };
    io.progress = [this](uint64_t) {
      const int64_t unpacked = z.InflateRec.UnpackedSize;
      z.doBranchProgress(unpacked - z.RemainingOutput, unpacked, z.fTotalUnpackedSize);
    };
    io.cancel = z.pCancel;
  }

  // The statuses that are reported; everything else shows in the integrity check.
  void Report(legacy::Status s) {
    if (s == legacy::Status::WriteShort && zeroWrite) z.RaiseError(z.fFileName, "", "0", kWriteError);
    if (s == legacy::Status::BadBlock || s == legacy::Status::BadTables) z.RaiseError(z.fFileName, "", "0", kBadBlock);
    if (s == legacy::Status::StackOverflow) z.RaiseError(z.fFileName, "", "0", kStackOverflow);
  }
};

void TUnZip::ShrinkDecoder(TStream32& in, TStream32* out) {
  LegacyGlue g(*this, in, out);
  g.Report(legacy::shrink::Decode(g.io));
}

void TUnZip::ReduceDecoder(TStream32& in, TStream32* out, int factor) {
  LegacyGlue g(*this, in, out);
  const uint64_t size = static_cast<uint64_t>(std::max<int64_t>(InflateRec.UnpackedSize, 0));
  g.Report(legacy::reduce::Decode(g.io, factor, size));
}

// Implode: input and output as the Deflate64 decoder has them; nothing is
// reported, the integrity check decides.
void TUnZip::ImplodeDecoder(TStream32& in, TStream32* out) {
  int64_t readSoFar = 0;
  legacy::implode::Decode(PackedStreamIo(in, out, readSoFar), (InflateRec.BitFlag & 2) != 0,
                          (InflateRec.BitFlag & 4) != 0,
                          static_cast<uint64_t>(std::max<int64_t>(InflateRec.UnpackedSize, 0)));
}

}  // namespace tl::unzip
