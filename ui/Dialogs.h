// Message boxes and the folder dialog.
#pragma once

#include <windows.h>

#include <string>

namespace ui {

// The confirmation box with Yes and No; true for Yes. Every box is shown
// through the wide API: its text reads the same whatever the system's ANSI
// code page.
bool ConfirmYesNo(HWND owner, const std::wstring& text, const std::wstring& title = L"Confirm");
// An error box with a single OK button.
void ErrorBox(HWND owner, const std::wstring& text, const std::wstring& title = L"Error");

// A warning box with a single OK button.
void WarningBox(HWND owner, const std::wstring& text, const std::wstring& title);

// The folder dialog: the system's item dialog picking folders where the
// system has it (Vista on), the shell's folder browser elsewhere. The user
// can create a folder in either. Starts at the desktop.
class PathDialog {
 public:
  std::wstring Caption;
  // Runs the dialog; true and the chosen folder's path when the user chose
  // one. The path has no trailing '\' except for a drive root.
  bool Execute(HWND owner, std::wstring& path);
};

}  // namespace ui
