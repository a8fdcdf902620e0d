// Split and spanned sets: opening the volume the set's chain asks for, and
// where the set's end records put the directory and the last volume.
//
// Split set (atZipMV): the volumes are files next to each other, name.z01,
// name.z02, ... and name.zip, the last one, which holds the directory and is
// the archive the host opened. Volume numbers here count from 1.
// Spanned set (atZipDS): every disk holds a file of the archive's own name;
// the disk's label ("PKBACK# 001") carries its number. Disk numbers count from
// 1 as well (the directory's disk numbers plus one).
#include "unzip/spanning.h"

#include <cctype>
#include <cstdio>
#include <memory>

#include "platform/platform.h"
#include "unzip/unzip.h"

namespace tl::unzip {

namespace {

constexpr uint32_t kSigSplit = 0x08074B50u;  // also the data descriptor's

}  // namespace

int ZipDiskLabelToNum(const std::string& label) {
  static const char kPrefix[] = "PKBACK# ";
  constexpr size_t kLen = sizeof kPrefix - 1;
  if (label.size() <= kLen) return 0;
  for (size_t i = 0; i < kLen; ++i)
    if (std::toupper(static_cast<unsigned char>(label[i])) != kPrefix[i]) return 0;
  int n = 0;
  for (size_t i = kLen; i < label.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(label[i]))) return 0;
    n = n * 10 + (label[i] - '0');
    if (n > 0xFFFF) return 0;
  }
  return n;
}

// ---------------------------------------------------------------- spanned disks

bool TDiskSpannObj::IsWantedDisk(int64_t offset) const {
  TUnZip& z = *ZipObj;
  TFileStream32 f(z.fArchiveFile, fmOpenRead | fmShareDenyWrite);
  if (!f.Ok()) return false;
  const int64_t size = f.Size();
  if (offset < 0 || offset + 30 > size) {
    // Nothing to recognise at the offset (a record or the entry's data goes
    // on over this whole disk): only the label can tell the disks apart.
    if (z.fArcType != atZipDS) return true;
    return ZipDiskLabelToNum(platform::GetDriveInfo(z.fArchiveFile).label) == VolNum;
  }
  uint8_t b[4];
  if (f.Seek(offset, soBeginning) != offset || f.Read(b, 4) != 4) return false;
  const uint32_t sig = Le32(b);
  return sig == kSigSplit || sig == kSigLocal || sig == kSigCentral;
}

bool TDiskSpannObj::LastDisk() {
  TUnZip& z = *ZipObj;
  const TArcType setKind = z.fArcType;
  z.fArcType = atNA;
  z.HeaderTypeState = THeaderTypeState();
  TFileStream32 f(z.fArchiveFile, fmOpenRead | fmShareDenyWrite);
  if (!f.Ok()) return false;
  TArcType t = atNA;
  try {
    t = z.GetArcType(f);
  } catch (...) {
    t = atNA;
  }
  if (!IsZipType(t) || !z.HeaderTypeState.Has(htEnding)) return false;
  // The run goes on as the set it started as: identification asks the drive
  // again and would call a disk whose label has gone astray a split set.
  z.fArcType = setKind;
  return true;
}

bool TDiskSpannObj::GetDisk(TStream32*& strm, int64_t offset) {
  TUnZip& z = *ZipObj;
  // Let go of the current disk's file before the host asks for another disk.
  if (strm && strm == z.fVolumeStream.get()) {
    z.fVolumeStream.reset();
    strm = nullptr;
  } else if (auto* h = dynamic_cast<THandleStream32*>(strm)) {
    h->Close();
  }
  const char* eventName = VolNum == 0 ? "OnGetZipLastDisk" : VolNum == 1 ? "OnGetZipFirstDisk" : "OnGetZipNextDisk";
  const bool assigned = VolNum == 0 ? static_cast<bool>(z.OnGetZipLastDisk)
                        : VolNum == 1 ? static_cast<bool>(z.OnGetZipFirstDisk)
                                      : static_cast<bool>(z.OnGetZipNextDisk);
  if (!assigned) {
    z.RaiseErrorStr(z.fArchiveFile, eventName, z.fVolumeName, 25281);
    return false;
  }
  const TArcType setKind = z.fArcType;
  int requests = 0;
  for (;;) {
    if (z.Cancel()) return false;
    if (VolNum == 0 ? LastDisk() : IsWantedDisk(offset)) break;
    if (VolNum == 0) z.fArcType = setKind;
    if (++requests > kMaxRequests) {
      z.RaiseErrorStr(z.fArchiveFile, "", z.fVolumeName, 25215);
      return false;
    }
    bool cancel = false;
    if (VolNum == 0)
      z.OnGetZipLastDisk(z, cancel);
    else if (VolNum == 1)
      z.OnGetZipFirstDisk(z, cancel);
    else
      z.OnGetZipNextDisk(z, std::to_string(VolNum), cancel);
    if (cancel) {
      z.SetCancel(true);
      return false;
    }
  }
  if (VolNum != 0) ++VolNum;
  auto f = std::make_unique<TFileStream32>(z.fArchiveFile, fmOpenRead | fmShareDenyWrite);
  if (!f->Ok()) {
    z.RaiseErrorStr(z.fArchiveFile, "", z.fVolumeName, 25215);
    return false;
  }
  f->pCancel = z.pCancel;
  z.FLOF = f->Size();
  z.fVolumeStream = std::move(f);
  strm = z.fVolumeStream.get();
  z.fVolumeName = z.fArchiveFile;
  return true;
}

// ---------------------------------------------------------------- the extractor's side

std::string TUnZip::VolumeFileName(uint32_t number) const {
  // Volumes of a split set: name.z01, name.z02, ... and the last one is the
  // archive itself.
  if (number >= LastVolume()) return fArchiveFile;
  std::string base = fArchiveFile;
  size_t dot = base.find_last_of(".\\");
  if (dot != std::string::npos && base[dot] == '.') base.erase(dot);
  std::string digits = std::to_string(number);  // at least two digits
  if (digits.size() < 2) digits.insert(0, 1, '0');
  return base + ".z" + digits;
}

bool TUnZip::BeginSpannedRun(TStream32*& in) {
  if (fArcType != atZipDS) return true;
  DiskSpannObj.ZipObj = this;
  DiskSpannObj.VolNum = 0;
  // The last disk holds the end record: the run starts there.
  return DiskSpannObj.GetDisk(in, 0);
}

void TUnZip::EndSpannedRun() { fVolumeStream.reset(); }

bool TUnZip::OpenSetVolume(uint32_t number, int64_t hint, TStream32*& current) {
  if (fArcType != atZipDS) return OpenSplitVolume(current, number);
  DiskSpannObj.ZipObj = this;
  DiskSpannObj.VolNum = static_cast<uint16_t>(number);
  return DiskSpannObj.GetDisk(current, hint);
}

uint32_t TUnZip::LastVolume() const {
  // The locator counts the disks; the end records number them from 0. A
  // 16-bit field at its maximum stands for a value in the ZIP64 record.
  if (fPartsBeside > 0) return fPartsBeside + 1;
  if (HeaderTypeState.Has(htLocator) && WZipLocator.TotalNumberOfDisks > 0) return WZipLocator.TotalNumberOfDisks;
  if (EndZipHeader.NumberOfThisDisk == 0xFFFF && HeaderTypeState.Has(htEnding64))
    return WZip_End64.NumberOfThisDisk + 1;
  if (IsVariantEnd()) return EndZipHeader64.NumberOfThisDisk + 1;
  return static_cast<uint32_t>(EndZipHeader.NumberOfThisDisk) + 1;
}

void TUnZip::DirectoryStart(uint32_t& volume, int64_t& offset) const {
  if (HeaderTypeState.Has(htEnding64)) {
    volume = WZip_End64.DiskWithStartOfCentral + 1;
    offset = static_cast<int64_t>(WZip_End64.RelativeOffsetOfCentralHeader);
  } else if (IsVariantEnd()) {
    volume = EndZipHeader64.DiskWithStartOfCentral + 1;
    offset = static_cast<int64_t>(EndZipHeader64.CentralDirOffset);
  } else {
    volume = static_cast<uint32_t>(EndZipHeader.DiskWithStartOfCentral) + 1;
    offset = EndZipHeader.CentralDirOffset;
  }
}

bool TUnZip::OpenSplitVolume(TStream32*& in, uint32_t wanted) {
  if (wanted >= LastVolume()) {
    fVolumeStream.reset();
    in = Global_inStream;
    fVolumeName = fArchiveFile;
    return in != nullptr;
  }
  std::string name = VolumeFileName(wanted);
  while (!platform::FileExists(name)) {
    if (!OnNextVolume) {
      RaiseErrorStr(name, "OnNextVolume", fVolumeName, 25281);
      return false;
    }
    bool cancel = false;
    const std::string asked = name;
    OnNextVolume(*this, name, static_cast<int>(wanted), cancel);
    if (cancel) {
      SetCancel(true);
      return false;
    }
    if (name == asked && !platform::FileExists(name)) {
      // The host offered nothing new: asking again would never end.
      RaiseErrorStr(name, "", fVolumeName, 25215);
      return false;
    }
  }
  auto vol = std::make_unique<TFileStream32>(name, fmOpenRead | fmShareDenyWrite);
  if (!vol->Ok()) {
    RaiseErrorStr(name, "", fVolumeName, 25215);
    return false;
  }
  vol->pCancel = pCancel;
  fVolumeStream = std::move(vol);
  in = fVolumeStream.get();
  fVolumeName = name;
  return true;
}

}  // namespace tl::unzip
