// Operations the component family declares for its writing side and for
// volumes, which an extraction does not use (see zipcommon.h).
#include "unzip/zipcommon.h"

namespace tl::unzip {

int64_t TZipCommon::CompressWriteBlock(TStream32*, uint8_t*, bool, int, int64_t, TDataType) { return 0; }

std::string TZipCommon::VolumeNameOf(int) const { return fArchiveFile; }

bool TZipCommon::RequestNextVolume(std::string& volumeName, int number) {
  if (!OnNextVolume) {
    RaiseErrorStr(volumeName, "OnNextVolume", fVolumeName, 25281);
    return false;
  }
  bool cancel = false;
  OnNextVolume(*this, volumeName, number, cancel);
  if (cancel) SetCancel(true);
  return !cancel;
}

}  // namespace tl::unzip
