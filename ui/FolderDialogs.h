// The two system dialogs behind PathDialog: the item dialog of Windows Vista
// and later, and the shell's older folder browser, which every Windows has.
#pragma once

#include <windows.h>

#include <string>

namespace ui::folder_dialogs {

enum class Outcome { Chosen, Cancelled, Unavailable };

// Vista's item dialog picking folders, starting at the desktop. Unavailable
// where the system lacks the dialog or the call that names its start folder.
Outcome PickWithItemDialog(HWND owner, const std::wstring& caption, std::wstring& path);

// The shell's folder browser (SHBrowseForFolderW) rooted at the desktop, with
// a field for typing a path and a button that makes a new folder.
Outcome PickWithBrowseDialog(HWND owner, const std::wstring& caption, std::wstring& path);

}  // namespace ui::folder_dialogs
