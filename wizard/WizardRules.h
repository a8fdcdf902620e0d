// The wizard's rules that need no window: the cancel question's storage,
// the refusal texts and the folder values of the folder page.
#pragma once

#include <string>

namespace wizard {

// The cancel question as the language form keeps it: UTF-16, so that it
// reads the same whatever the system's ANSI code page, cut at 255
// characters like a short string.
std::wstring ShortText(const std::wstring& text);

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
// The values for the folder of an existing installation (ending in '\');
// false when its last name is not `program_name` (no base folder then).
bool InstalledFolders(const std::wstring& installation, const std::wstring& program_name,
                      FolderValues& values);

}  // namespace wizard
