// TDecompressClass: output files on disk. Each file is written under a
// temporary name in its own folder and takes its final name (replacing the
// old file in one rename) only after its check passed; the times and modes
// of files and of stored folders. Symbolic links are made in
// output_links.cpp.
#include <algorithm>
#include <vector>

#include "platform/platform.h"
#include "unzip/decompress.h"
#include "unzip/output_paths.h"

namespace tl::unzip {

namespace {

constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixLink = 0120000;
constexpr uint8_t kHostUnix = 3;

}  // namespace

uint32_t TDecompressClass::UnixModeOf(uint32_t fa) const {
  if ((CentralZipHeader.VersionMadeBy >> 8) != kHostUnix) return 0;
  return fa >> 16;
}

bool TDecompressClass::EntryTime(uint32_t dt, platform::FileTime* t) const {
  if (DateAttribute == daFileDate && ExtraTimes.Best(t)) return true;
  const uint32_t date = DateAttribute == daSysDate       ? platform::CurrentDosTime()
                        : DateAttribute == daMaxFileDate ? fMaxAge
                                                         : dt;
  return platform::DosToFileTime(date, t);
}

std::string TDecompressClass::LinkOnTheWay(const std::string& folder) {
  // Only what lies below the extraction folder: a folder the host chose
  // (the extraction folder itself, a new name it gave) is its own business.
  if (fExtractDir.empty() || !StartsWith(folder, fExtractDir)) return {};
  std::string path = fExtractDir;
  for (const std::string& part : Components(folder.substr(fExtractDir.size()))) {
    path += part;
    path += '\\';
    if (fPlainFolders.count(path)) continue;
    if (platform::IsSymlink(path)) return path;
    fPlainFolders.insert(path);
  }
  return {};
}

bool TDecompressClass::OpenFileOutput(const std::string& fileName, bool mayExist) {
  fOutputCut = false;
  fEntryRefused = false;
  const std::string folder = FolderOf(fileName);
  if (mayExist) {
    const uint32_t a = platform::GetAttributes(fileName);
    if (a != platform::kAttrInvalid && (a & platform::kAttrDirectory)) {
      RaiseErrorStr(fFileName, "", fVolumeName, 25110);
      return false;
    }
    // As Windows has it: a read-only, hidden or system file is not replaced.
    if (a != platform::kAttrInvalid && (a & platform::kAttrReadOnly)) {
      fOpenRefusal = "the file is read-only";
      return false;
    }
    if (a != platform::kAttrInvalid && (a & (platform::kAttrHidden | platform::kAttrSystem))) {
      fOpenRefusal = "a hidden or system file is not replaced";
      return false;
    }
  }
  if (fSweptFolders.insert(folder).second) platform::RemoveStaleTempFiles(folder);
  fOutFile = TFileStream32::CreateTemp(folder);
  if (!fOutFile->Ok()) {
    fOpenRefusal = platform::LastErrorText();
    fOutFile.reset();
    if (platform::DirExists(fileName)) RaiseErrorStr(fFileName, "", fVolumeName, 25110);
    return false;
  }
  fOutTempName = fOutFile->FileName();
  return true;
}

void TDecompressClass::DiscardOutFile() {
  if (fOutFile) {
    fOutFile->Close();
    fOutFile.reset();
  }
  if (!fOutTempName.empty()) {
    platform::RemoveFile(fOutTempName);
    fOutTempName.clear();
  }
}

bool TDecompressClass::CloseAndSetDate(const std::string& fileName, uint32_t dt, uint32_t fa, bool passed) {
  if (!WriteToFile()) {
    fFileName = ActualFileName;
    return true;
  }
  if (!fOutFile) return true;
  if (fOutTempName.empty()) {
    // Appended to in place (faAppend): nothing to rename.
    const bool closed = fOutFile->Close();
    fOutFile.reset();
    if (!closed) RaiseErrorStr(fileName, "", fVolumeName, 25142);
    return true;
  }
  // Cut short (a cancel, a full disk, a write that failed): the partial
  // file goes; so does a link that failed (no file stands for it).
  if (!passed && (Cancel() || fOutputCut || fOutIsLink)) {
    DiscardOutFile();
    return true;
  }
  if (passed && fOutIsLink) return FinishLink(fileName);
  const uint32_t mode = RestoreFileAttr ? UnixModeOf(fa) : 0;
  const bool setAttr = passed && RestoreFileAttr && fa != 0x20;
  bool attrDone = false;
  if (passed) {
    platform::FileTime t;
    if (EntryTime(dt, &t)) fOutFile->SetTime(t);
    // Never set-uid, set-gid or sticky from an archive.
    if (mode & 0777) attrDone = fOutFile->SetMode(mode & 0777);
    // Through the open file where the system allows it (no second look up
    // of the path), else by path once it has its name.
    if (setAttr && !attrDone) attrDone = fOutFile->SetAttributes(fa);
  }
  const bool closed = fOutFile->Close();
  fOutFile.reset();
  const std::string temp = fOutTempName;
  fOutTempName.clear();
  if (!closed) RaiseErrorStr(fileName, "", fVolumeName, 25142);
  // A failed entry's output replaces nothing: it takes the name (undated)
  // only where no file has it.
  if (!passed && platform::PathExists(fileName)) {
    platform::RemoveFile(temp);
    return true;
  }
  if (!platform::RenameOver(temp, fileName)) {
    const std::string why = platform::LastErrorText();
    platform::RemoveFile(temp);
    RaiseErrorStr(fileName, why, fVolumeName, 25215);
    return false;
  }
  if (setAttr && !attrDone) platform::SetAttributes(fileName, fa);
  return true;
}

bool TDecompressClass::WriteLinkAsFile(const std::string& fileName, const std::string& why) {
  fOutIsLink = false;
  RaiseErrorStr(ActualFileName, "a symbolic link cannot be made here (" + why + "); written as a file holding its target",
                fVolumeName, 25217);
  return CloseAndSetDate(fileName, GlobalDate, 0x20, true);
}

void TDecompressClass::NoteFolder(const std::string& path, uint32_t dt, uint32_t fa) {
  FolderToFinish f;
  f.path = path;
  f.hasTime = EntryTime(dt, &f.time);
  f.mode = RestoreFileAttr ? UnixModeOf(fa) & 0777 : 0;
  fFoldersToFinish.push_back(std::move(f));
}

void TDecompressClass::FinishFolders() {
  // The deepest first (each after what it holds); a folder that became a
  // link since is left alone.
  for (auto it = fFoldersToFinish.rbegin(); it != fFoldersToFinish.rend(); ++it) {
    if (platform::IsSymlink(it->path) || !platform::DirExists(it->path)) continue;
    if (it->mode) platform::SetFolderMode(it->path, it->mode);
    if (it->hasTime) platform::SetFolderTime(it->path, it->time);
  }
  fFoldersToFinish.clear();
}

}  // namespace tl::unzip
