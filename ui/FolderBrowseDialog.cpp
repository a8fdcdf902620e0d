#include <windows.h>
#include <shlobj.h>

#include "FolderDialogs.h"
#include "HandleOwner.h"

namespace ui::folder_dialogs {

namespace {
// The browser has no caption of its own to set: it takes ours once it exists.
int CALLBACK BrowseCallback(HWND dialog, UINT msg, LPARAM, LPARAM data) {
  if (msg == BFFM_INITIALIZED) {
    const auto* caption = reinterpret_cast<const std::wstring*>(data);
    if (caption && !caption->empty()) SetWindowTextW(dialog, caption->c_str());
  }
  return 0;
}
}  // namespace

Outcome PickWithBrowseDialog(HWND owner, const std::wstring& caption, std::wstring& path) {
  wchar_t display_name[MAX_PATH] = L"";
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.pidlRoot = nullptr;  // the desktop
  info.pszDisplayName = display_name;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
  info.lpfn = BrowseCallback;
  info.lParam = reinterpret_cast<LPARAM>(&caption);
  LPITEMIDLIST chosen = SHBrowseForFolderW(&info);
  if (!chosen) return Outcome::Cancelled;
  unique_cotaskmem owned_list(chosen);
  wchar_t buffer[MAX_PATH] = L"";
  // A choice outside the file system (such as a printer) has no path.
  if (!SHGetPathFromIDListW(chosen, buffer) || buffer[0] == L'\0') return Outcome::Cancelled;
  path = buffer;
  return Outcome::Chosen;
}

}  // namespace ui::folder_dialogs
