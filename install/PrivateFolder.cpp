/*
 * Create turns the folder's access-list text into a security descriptor, then tries generated
 * names below `temp_root` until CreateDirectoryW makes a new folder with it. A taken name leads to
 * another try; any other error, or a clash on the 101st try, throws. Remove forgets the path even
 * when the folder stays.
 */
#include "PrivateFolder.h"

#include <windows.h>
#include <sddl.h>

#include <stdexcept>

#include "HandleOwner.h"
#include "SystemHelpers.h"
#include "TextConvert.h"

namespace install {

namespace {

// Distinct per process and per attempt; uniqueness is what CreateDirectory
// then guarantees.
std::wstring CandidateName(unsigned attempt) {
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  // Shifting `attempt` into the upper bits changes the first half at every retry; the counter and
  // tick count vary the second half between processes.
  return L"TelvoriaSetup-" + ui::HexText8(GetCurrentProcessId() ^ (attempt << 20)) +
         ui::HexText8(counter.LowPart ^ GetTickCount());
}

}  // namespace

void PrivateFolder::Create(const std::wstring& temp_root) {
  // A second Create drops the earlier folder first, so `path_` names one folder at most.
  Remove();
  if (temp_root.empty()) throw std::runtime_error("The temporary folder is not known.");
  ui::unique_any<PSECURITY_DESCRIPTOR, LocalFree> descriptor;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kPrivateFolderAcl, SDDL_REVISION_1,
                                                            descriptor.put(), nullptr))
    throw std::runtime_error("Cannot prepare the access list of a private folder: " +
                             app::SystemMessage(GetLastError()));
  SECURITY_ATTRIBUTES security{sizeof(security), descriptor.get(), FALSE};
  for (unsigned attempt = 0;; ++attempt) {
    const std::wstring candidate = temp_root + CandidateName(attempt);
    if (CreateDirectoryW(candidate.c_str(), &security)) {
      path_ = candidate + L"\\";
      return;
    }
    const DWORD error = GetLastError();
    // Only a name clash retries, for attempts 0 through 100.
    if (error != ERROR_ALREADY_EXISTS || attempt >= 100)
      throw std::runtime_error("Cannot create a folder in " + ui::WideToUtf8(temp_root) + ": " +
                               app::SystemMessage(error));
  }
}

void PrivateFolder::Remove() {
  if (path_.empty()) return;
  RemoveDirectoryW(path_.c_str());
  path_.clear();
}

}  // namespace install
