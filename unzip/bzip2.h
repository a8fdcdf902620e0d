// BZip2 (ZIP method 12): a read-only stream that decodes an entry's
// compressed data with libbzip2.
#pragma once

#include <bzlib.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "unzip/streams.h"

namespace tl::unzip {

class TZipCommon;

class Tbz2Stream : public TStream32 {};

class TBzDecompressStream : public Tbz2Stream {
 public:
  // Reads `sourceSize` compressed bytes from `source` (at its position)
  // through the owner's read block, which deciphers encrypted entries.
  // Progress goes to `onProgress` (by file, by archive) after every input read.
  TBzDecompressStream(TZipCommon& owner, TStream32& source, int64_t sourceSize, int64_t unpackedSize,
                      bool encrypted, std::function<void(uint8_t, uint8_t)> onProgress);
  ~TBzDecompressStream() override;
  TBzDecompressStream(const TBzDecompressStream&) = delete;
  TBzDecompressStream& operator=(const TBzDecompressStream&) = delete;

  // Decoded bytes, fewer than n at the end of the stream or of the input;
  // 0 once the decoder has ended. Damaged data sets CrcError. Throws
  // std::bad_alloc when libbzip2 runs out of memory and std::runtime_error
  // for any other decoder failure.
  int64_t Read(void* buf, int64_t n) override;
  int64_t Write(const void* buf, int64_t n) override;
  // Forward only, by decoding and discarding.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return -1; }

  bool Ok() const { return initialised_; }

  TZipCommon& owner;
  int64_t fSourceSize;
  int64_t Max_in = 0;
  TStream32& Stream;
  bz_stream FBZStreamRec{};
  bool FreeLib = false;
  std::function<void(uint8_t, uint8_t)> FOnProgress;
  bool CrcError = false;
  int64_t PS;
  int64_t UPS;
  static constexpr int64_t kBuffer = 16384;
  std::unique_ptr<uint8_t[]> BuffIn{new uint8_t[kBuffer]};

 private:
  void End();
  bool encrypted_;
  bool initialised_ = false;
  int64_t produced_ = 0;
};

}  // namespace tl::unzip
