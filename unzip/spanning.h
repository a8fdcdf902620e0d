// Spanned sets (one archive over several removable disks, each disk holding
// a file of the same name) and the disk requests that walk them.
//
// Split sets (name.z01, name.z02, ..., name.zip in one folder) are handled by
// TUnZip's volume operations in spanning.cpp; spanned sets go through
// TDiskSpannObj::GetDisk, which asks the host to put the wanted disk in the
// drive and checks that it is the right one before reopening the archive.
#pragma once

#include <cstdint>
#include <string>

namespace tl::unzip {

class TStream32;
class TUnZip;

// "PKBACK# 001" -> 1; 0 for a label of any other form.
int ZipDiskLabelToNum(const std::string& label);

class TDiskSpannObj {
 public:
  // The extractor whose archive, events and reports are used.
  TUnZip* ZipObj = nullptr;
  // The disk wanted next: 0 = the last disk (it holds the directory), 1 = the
  // first, 2 and up the following ones.
  uint16_t VolNum = 0;

  // Closes `strm`, has the host put the disk holding `offset` (for disk
  // VolNum) in the drive and reopens the archive there as `strm`. False when
  // the request was cancelled, an event is missing or the file cannot be
  // opened (each reported).
  bool GetDisk(TStream32*& strm, int64_t offset);

  // Requests before a disk that still is not the right one ends with a
  // report: a host that keeps answering without changing the disk would
  // otherwise be asked for ever.
  static constexpr int kMaxRequests = 64;

 private:
  bool IsWantedDisk(int64_t offset) const;
  bool LastDisk();
};

}  // namespace tl::unzip
