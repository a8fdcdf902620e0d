/*
 * Copies an embedded RCDATA resource into a file and keeps the stream open and rewound for the
 * extraction. Remove closes and deletes the file, and Write begins with Remove, so a second Write
 * replaces the first file.
 */
#include "TemporaryArchive.h"

#include <windows.h>

#include <stdexcept>

#include "SystemHelpers.h"
#include "TextConvert.h"

namespace install {

namespace {
constexpr wchar_t kArchiveName[] = L"Setup_files.zip";
}

void TemporaryArchive::Write(const std::wstring& folder, const std::wstring& resource) {
  Remove();
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(self, resource.c_str(), RT_RCDATA);
  HGLOBAL loaded = info ? LoadResource(self, info) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) throw std::runtime_error("Resource " + ui::WideToUtf8(resource) + " not found");
  const int64_t size = SizeofResource(self, info);

  path_ = folder + kArchiveName;
  // Created with no sharing (read and write access for us alone).
  stream_ = std::make_unique<tl::unzip::TFileStream32>(ui::WideToUtf8(path_), tl::unzip::fmCreate);
  if (!stream_->Ok()) {
    // The error is taken before anything else can change it. path_ is cleared so that no later
    // Remove deletes a file of that name this call never created.
    const DWORD error = GetLastError();
    stream_.reset();
    path_.clear();
    throw std::runtime_error("Cannot create file \"" + ui::WideToUtf8(folder + kArchiveName) +
                             "\". " + app::SystemMessage(error));
  }
  if (stream_->Write(bytes, size) != size) {
    const DWORD error = GetLastError();
    // The path is copied first because Remove clears path_.
    const std::string path = ui::WideToUtf8(path_);
    Remove();
    throw std::runtime_error("Error writing file \"" + path + "\". " + app::SystemMessage(error));
  }
  // Rewound so that the extraction reads the archive from its first byte through this same handle.
  stream_->Seek(0, tl::unzip::soBeginning);
}

void TemporaryArchive::Remove() {
  stream_.reset();
  if (!path_.empty()) DeleteFileW(path_.c_str());
  path_.clear();
}

}  // namespace install
