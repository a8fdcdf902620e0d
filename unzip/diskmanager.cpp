/*
 * Fills the TDiskManager fields with the volume facts of the drive that holds a file, asking only
 * through the replaceable Drive functions. GetDriveInfo clears every field first, so after a
 * failed call only Root may still hold a value. It then waits until a drive root answers, letting
 * the owner's OnDiskInDrvErr handler decide each time, and finally reads the volume, repeating
 * while the user picks Retry.
 */
#include "unzip/diskmanager.h"

#include <cctype>
#include <cstdio>

#include "unzip/messages.h"
#include "unzip/spanning.h"
#include "unzip/unzip.h"

namespace tl::unzip {

void TDiskManager::Clear() {
  Root.clear();
  VolumeLabel.clear();
  SerialNumber.clear();
  FileSystemName.clear();
  FileSystemFlags = 0;
  VolumeNumber = 0;
  DriveType = 0;
  Removable = Floppy = false;
  FreeSpace = TotalSpace = 0;
}

bool TDiskManager::GetDriveInfo(const std::string& fileName) {
  Clear();
  const bool hasFolder =
      fileName.find_first_of("\\/") != std::string::npos || (fileName.size() > 1 && fileName[1] == ':');
  // A name with no separator and no colon at index 1 (such as "a.zip") is joined to the current
  // folder; "C:a.zip" counts as having a folder.
  const std::string path = hasFolder ? fileName : platform::CurrentDir() + "\\" + fileName;
  Root = Drive.root(path);
  if (!Root.empty()) {
    // A removable drive may be empty or still spinning up: wait for it.
    while (!Drive.answers(Root)) {
      if (!owner_.OnDiskInDrvErr) {
        owner_.RaiseErrorStr(Root, "", owner_.VolumeName(), 25170);
        return false;
      }
      // Starts true, so a handler that leaves it untouched cancels the wait.
      bool abort = true;
      owner_.OnDiskInDrvErr(owner_, abort);
      if (abort) {
        owner_.RaiseErrorStr(Root, "", owner_.VolumeName(), 25361);
        return false;
      }
    }
  }
  for (;;) {
    const platform::DriveInfo d = Drive.query(path);
    if (d.ok) {
      VolumeLabel = d.label;
      // Eight upper-case hexadecimal digits, as Windows writes a volume's
      // serial number (by hand: the installer links no printf for this).
      const uint32_t value = static_cast<uint32_t>(d.serial);
      SerialNumber.assign(8, '0');
      // The highest nibble comes first: 0x1A2B3C4D gives "1A2B3C4D", 0xFF gives "000000FF".
      for (int i = 0; i < 8; ++i) SerialNumber[i] = "0123456789ABCDEF"[(value >> (28 - 4 * i)) & 0xF];
      FileSystemName = d.fileSystem;
      FileSystemFlags = d.fileSystemFlags;
      VolumeNumber = ZipDiskLabelToNum(d.label);
      DriveType = d.driveType;
      Removable = d.removable;
      FreeSpace = d.freeBytes;
      TotalSpace = d.totalBytes;
      Floppy = Removable && (TotalSpace == 1213952 || TotalSpace == 1457664 || TotalSpace == 2915328);
      return true;
    }
    std::string shown = Root.empty() ? path : Root;
    for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Cancel returns false with the fields still cleared; Retry queries the drive again.
    if (!platform::AskRetryCancel(shown + MessageText(25170) + "\n\n" + d.error)) return false;
  }
}

}  // namespace tl::unzip
