// The payload's temporary copy: a fresh, uniquely named folder of our own
// under the user's temporary folder, holding "Setup_files.zip". A folder
// that already exists is never used, so no older or planted file can be
// extracted in place of ours.
#pragma once

#include <string>

namespace install {

class TemporaryArchive {
 public:
  TemporaryArchive() = default;
  ~TemporaryArchive() { Remove(); }
  TemporaryArchive(const TemporaryArchive&) = delete;
  TemporaryArchive& operator=(const TemporaryArchive&) = delete;

  // Creates the folder below `temp_root` (ending in '\') and writes the
  // raw-data resource `resource` into it. Throws std::runtime_error with
  // the reason when either fails.
  void Write(const std::wstring& temp_root, const std::wstring& resource);
  // The archive's path; empty before Write.
  const std::wstring& Path() const { return path_; }
  // Deletes the archive and its folder; safe to call more than once.
  void Remove();

 private:
  std::wstring folder_;
  std::wstring path_;
};

}  // namespace install
