// The drive-information service of split and spanned sets: which drive holds
// an archive, waiting until that drive answers, and what its volume is.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"

namespace tl::unzip {

class TZipCommon;

class TDiskManager {
 public:
  explicit TDiskManager(TZipCommon& owner) : owner_(owner) {}

  // Reads the volume of the drive that holds `fileName` (the current folder's
  // drive for a bare name). A drive letter that does not answer is waited
  // for: OnDiskInDrvErr(Abort) decides (Abort left true: 25361 "User
  // canceled"); without a handler 25170 "is not accessible" is reported. A
  // volume that cannot be read is shown in a Retry/Cancel box. True when the
  // volume was read.
  bool GetDriveInfo(const std::string& fileName);

  // What the last successful GetDriveInfo read.
  std::string Root;  // "A:\" ("" on systems without drive letters)
  std::string VolumeLabel;
  std::string SerialNumber;  // 8 hex digits
  std::string FileSystemName;
  uint32_t FileSystemFlags = 0;
  int VolumeNumber = 0;  // from a "PKBACK# nnn" label, else 0
  uint32_t DriveType = 0;
  bool Removable = false;
  bool Floppy = false;  // removable with one of the three floppy sizes
  uint64_t FreeSpace = 0, TotalSpace = 0;

  // How drives are asked: the system by default.
  struct Access {
    std::function<std::string(const std::string& path)> root = platform::DriveRoot;
    std::function<bool(const std::string& root)> answers = platform::DriveAnswers;
    std::function<platform::DriveInfo(const std::string& path)> query = platform::GetDriveInfo;
  };
  Access Drive;

 private:
  void Clear();
  TZipCommon& owner_;
};

}  // namespace tl::unzip
