/*
 * Shows the application's message boxes and its folder dialog, each owned by the root window of
 * the window passed in, or by the application's window when none is given. PathDialog tries the
 * item dialog first and falls back to the shell's browser only when the first reports it
 * unavailable.
 */
#include "Dialogs.h"

#include "Application.h"
#include "FolderDialogs.h"

namespace ui {

namespace {
// A null window gives the application's window; otherwise the root ancestor, so the box belongs to
// the whole form rather than to a control. The window itself is used when it has no root.
HWND OwnerOf(HWND w) {
  if (!w) return Application::Instance().Handle();
  HWND root = GetAncestor(w, GA_ROOT);
  return root ? root : w;
}
}  // namespace

bool ConfirmYesNo(HWND owner, const std::wstring& text, const std::wstring& title) {
  return MessageBoxW(OwnerOf(owner), text.c_str(), title.c_str(),
                     MB_YESNO | MB_ICONQUESTION | MB_APPLMODAL) == IDYES;
}

void ErrorBox(HWND owner, const std::wstring& text, const std::wstring& title) {
  MessageBoxW(OwnerOf(owner), text.c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_APPLMODAL);
}

void WarningBox(HWND owner, const std::wstring& text, const std::wstring& title) {
  MessageBoxW(OwnerOf(owner), text.c_str(), title.c_str(), MB_OK | MB_ICONWARNING | MB_APPLMODAL);
}

bool PathDialog::Execute(HWND owner, std::wstring& path) {
  using folder_dialogs::Outcome;
  HWND root = OwnerOf(owner);
  Outcome outcome = folder_dialogs::PickWithItemDialog(root, Caption, path);
  // Windows XP (and any system without the item dialog): the shell's browser.
  if (outcome == Outcome::Unavailable) outcome = folder_dialogs::PickWithBrowseDialog(root, Caption, path);
  // A cancel in the item dialog is final: only Unavailable leads on to the second dialog.
  return outcome == Outcome::Chosen;
}

}  // namespace ui
