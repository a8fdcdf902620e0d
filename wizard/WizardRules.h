// The wizard's rules that need no window: the cancel question's single-byte
// storage, the refusal texts and the folder values of the folder page.
#pragma once

#include <string>

namespace wizard {

// Stores `text` the way a short string holds it: in the system's ANSI code
// page (characters it lacks become '?'), at most 255 bytes.
std::string ToShortString(const std::wstring& text);
// The short string read back as UTF-16.
std::wstring FromShortString(const std::string& bytes);

// The message shown to a user without administrator rights.
std::wstring AdminRefusalText(const std::wstring& program_name_with_tl);
// Windows names that the installer refuses.
bool IsUnsupportedOS(const std::wstring& os_name);

struct FolderValues {
  std::wstring installation;  // spDirectoryEdit: ends in '\'
  std::wstring base;          // DirectoryLabel: ends in '\'
};
// The default values: below `program_files` (which ends in '\').
FolderValues DefaultFolders(const std::wstring& program_files, const std::wstring& program_name);
// The values for a folder chosen in the folder dialog (no trailing '\'
// except for a drive root such as "D:\").
FolderValues ChosenFolders(const std::wstring& chosen, const std::wstring& program_name);

}  // namespace wizard
