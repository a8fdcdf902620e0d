#include "TemporaryArchive.h"

#include <windows.h>

#include <cstdio>
#include <stdexcept>

#include "SystemHelpers.h"
#include "TextConvert.h"

namespace install {

namespace {

constexpr wchar_t kArchiveName[] = L"Setup_files.zip";

// Distinct per process and per attempt; uniqueness is what CreateDirectory
// then guarantees.
std::wstring CandidateName(unsigned attempt) {
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  wchar_t name[64];
  std::swprintf(name, 64, L"TelvoriaSetup-%08lX%08lX", GetCurrentProcessId() ^ (attempt << 20),
                static_cast<unsigned long>(counter.LowPart ^ GetTickCount()));
  return name;
}

}  // namespace

void TemporaryArchive::Write(const std::wstring& temp_root, const std::wstring& resource) {
  Remove();
  std::wstring folder;
  for (unsigned attempt = 0; folder.empty(); ++attempt) {
    std::wstring candidate = temp_root + CandidateName(attempt);
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      folder = candidate;
    } else if (GetLastError() != ERROR_ALREADY_EXISTS || attempt >= 100) {
      throw std::runtime_error("Cannot create a folder in " + ui::WideToUtf8(temp_root));
    }
  }
  folder_ = folder + L"\\";
  path_ = folder_ + kArchiveName;
  app::SaveResourceToFile(resource, path_);
}

void TemporaryArchive::Remove() {
  if (!path_.empty()) DeleteFileW(path_.c_str());
  if (!folder_.empty()) RemoveDirectoryW(folder_.c_str());
  path_.clear();
  folder_.clear();
}

}  // namespace install
