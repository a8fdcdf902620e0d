// TDecompressClass: output files on disk. Each file is written under a
// temporary name in its own folder and takes its final name (replacing the
// old file in one rename) only after its check passed; symbolic links; the
// times and modes of files and of stored folders.
#include <algorithm>
#include <vector>

#include "platform/platform.h"
#include "unzip/decompress.h"

namespace tl::unzip {

namespace {

constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixLink = 0120000;
constexpr uint8_t kHostUnix = 3;
// A link's target is a path: anything longer is no link a writer made.
constexpr int64_t kMaxLinkTarget = 4096;

std::string FolderOf(const std::string& n) {
  size_t p = n.find_last_of('\\');
  return p == std::string::npos ? std::string() : n.substr(0, p + 1);
}

std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> out;
  std::string part;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) out.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) out.push_back(part);
  return out;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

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

bool TDecompressClass::LinkStaysInside(const std::string& fileName, const std::string& target, std::string* why) {
  if (target.empty() || target.find('\0') != std::string::npos) {
    *why = "symbolic link without a usable target";
    return false;
  }
  if (target[0] == '/' || target[0] == '\\' || (target.size() > 1 && target[1] == ':')) {
    *why = "symbolic link to an absolute path (" + target + ") leaves the extraction folder";
    return false;
  }
  // The link's own folder, as components below the root it must stay in.
  const std::string root = StartsWith(fileName, fExtractDir) ? fExtractDir : FolderOf(fileName);
  std::vector<std::string> at = Components(FolderOf(fileName).substr(root.size()));
  const std::vector<std::string> steps = Components(target);
  for (size_t i = 0; i < steps.size(); ++i) {
    const std::string& step = steps[i];
    if (step == ".") continue;
    if (step == "..") {
      if (at.empty()) {
        *why = "symbolic link to " + target + " leaves the extraction folder";
        return false;
      }
      at.pop_back();
      continue;
    }
    at.push_back(step);
    // A link on the way would lead elsewhere than the names say: only the
    // last step may be one.
    if (i + 1 < steps.size()) {
      std::string path = root;
      for (const std::string& part : at) path += part + '\\';
      if (platform::IsSymlink(path)) {
        *why = "symbolic link to " + target + " goes through another link";
        return false;
      }
    }
  }
  return true;
}

bool TDecompressClass::FinishLink(const std::string& fileName) {
  std::string target;
  const int64_t size = fOutFile->Size();
  if (size > 0 && size <= kMaxLinkTarget && fOutFile->Seek(0, soBeginning) == 0) {
    target.resize(static_cast<size_t>(size));
    target.resize(static_cast<size_t>(std::max<int64_t>(fOutFile->Read(target.data(), size), 0)));
  }
  std::string why;
  if (!LinkStaysInside(fileName, target, &why)) {
    DiscardOutFile();
    fEntryRefused = true;
    RaiseErrorStr(ActualFileName, why, fVolumeName, 25235);
    return false;
  }
  // The link is made under a name of its own beside the old file and then
  // renamed over it, as a file is.
  const std::string folder = FolderOf(fileName);
  auto placeholder = TFileStream32::CreateTemp(folder);
  std::string linkTemp;
  if (placeholder->Ok()) {
    linkTemp = placeholder->FileName();
    placeholder->Close();
    platform::RemoveFile(linkTemp);
  }
  if (!linkTemp.empty() && platform::CreateSymlink(target, linkTemp)) {
    DiscardOutFile();
    if (platform::RenameOver(linkTemp, fileName)) return true;
    const std::string replaceWhy = platform::LastErrorText();
    platform::RemoveFile(linkTemp);
    RaiseErrorStr(fileName, replaceWhy, fVolumeName, 25215);
    return false;
  }
  // No links here (a system or file system without them, no privilege):
  // the file holding the target, as the entry's data stands, and said.
  const std::string linkWhy = platform::LastErrorText();
  fOutIsLink = false;
  RaiseErrorStr(ActualFileName, "a symbolic link cannot be made here (" + linkWhy + "); written as a file holding its target",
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
