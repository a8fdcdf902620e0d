// The installation run's private folder: a new, uniquely named folder under
// the user's temporary folder whose access list names only the
// Administrators group and the system. The installer runs elevated; no
// process of the same user without elevation can open it, so nothing it
// holds (the payload's copy, the originals of replaced files) can be read,
// replaced or added to from outside. A folder that already exists is never
// used.
#pragma once

#include <string>

namespace install {

class PrivateFolder {
 public:
  PrivateFolder() = default;
  ~PrivateFolder() { Remove(); }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  // Creates the folder below `temp_root` (ending in '\'). Throws
  // std::runtime_error with the reason when it cannot.
  void Create(const std::wstring& temp_root);
  // Ends in '\'; empty before Create and after Remove.
  const std::wstring& Path() const { return path_; }
  // Removes the folder once it is empty; a file still in it (an original
  // that could not be restored) keeps it. Safe to call more than once.
  void Remove();

 private:
  std::wstring path_;
};

// The access list given to the folder (SDDL): full access for the
// Administrators group and the system, inherited by what is created in it,
// nothing inherited from above.
inline constexpr wchar_t kPrivateFolderAcl[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

}  // namespace install
