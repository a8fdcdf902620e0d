// TDecompressClass: symbolic links (Unix-made entries whose data is the
// link's target), made as links when the target stays inside the extraction
// folder, and refused with a report when it leads out of it. A program whose
// archives hold no links (the installer) links no_output_links.cpp instead.
#include <algorithm>
#include <vector>

#include "platform/platform.h"
#include "unzip/decompress.h"
#include "unzip/output_paths.h"

namespace tl::unzip {

namespace {

// A link's target is a path: anything longer is no link a writer made.
constexpr int64_t kMaxLinkTarget = 4096;

}  // namespace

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
  // No links here (a system or file system without them, no privilege).
  return WriteLinkAsFile(fileName, platform::LastErrorText());
}

}  // namespace tl::unzip
