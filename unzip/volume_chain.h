// The volumes of a split or spanned set read as one stream: a record (a
// central or local header, a name, an extra field, an end record) or an
// entry's data that runs past the end of one volume goes on at the start of
// the next, over as many volume ends as it needs.
//
// Positions count from the start of an origin volume, the one a stored
// offset belongs to (the directory's disk, an entry's disk): the volumes
// before it are never needed, so a missing part fails only what lies in it.
// Only one volume is open at a time (a spanned set has one disk in the drive).
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "unzip/streams.h"

namespace tl::unzip {

class TVolumeChain : public TStream32 {
 public:
  // Makes volume `number` (1 = the first, `last` = the one holding the end
  // record) the current one in `current`, letting go of what `current` was.
  // `hint` is where on that volume a header is expected to begin (-1: none
  // known; a record or data goes on there). False when the volume cannot be
  // had; the opener reports why.
  using Opener = std::function<bool(uint32_t number, int64_t hint, TStream32*& current)>;

  // `current` is volume `currentNumber`, already open (the host opened it).
  TVolumeChain(uint32_t last, Opener open, TStream32* current, uint32_t currentNumber);

  // Positions from now on count from the start of volume `number`; a volume
  // that could not be had is asked for again.
  void SetOrigin(uint32_t number);
  // Where (from the origin) the next header is expected: a volume opened on
  // the way there is checked against it.
  void ExpectRecordAt(int64_t position) { expect_ = position; }

  int64_t Read(void* buf, int64_t n) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // The bytes from the origin to the end of the set, as far as the volumes'
  // sizes are known (a volume not opened yet counts nothing).
  int64_t Size() override;

 protected:
  // For volumes whose sizes are known before they are opened.
  void SetKnownSize(uint32_t number, int64_t size) { sizes_[number] = size; }

 private:
  // The volume holding `position` and where that volume starts; false when
  // a volume on the way cannot be had.
  bool Locate(int64_t position, uint32_t& number, int64_t& start);
  bool Ensure(uint32_t number, int64_t start);
  int64_t SizeOf(uint32_t number, int64_t start);

  uint32_t last_;
  Opener open_;
  TStream32* current_ = nullptr;
  uint32_t currentNumber_ = 0;
  uint32_t origin_;
  int64_t pos_ = 0;
  int64_t expect_ = -1;
  uint32_t failed_ = 0;        // the volume that could not be had since SetOrigin
  // By volume number, once known: only the volumes visited, whatever count
  // the end records claim.
  std::map<uint32_t, int64_t> sizes_;
};

}  // namespace tl::unzip
