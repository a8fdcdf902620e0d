// The item dialog's interfaces are declared for Vista and later only, so this
// one file is compiled for Vista. Nothing in it is imported from a newer
// system: the dialog is a COM class that CoCreateInstance finds or not, and
// the one newer shell function comes from the run-time list.
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#undef WINVER
#define WINVER 0x0600

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "FolderDialogs.h"
#include "HandleOwner.h"
#include "platform/windows/system_api.h"

namespace ui::folder_dialogs {

namespace {
// The desktop as a shell item, through its item-identifier list.
unique_com<IShellItem> DesktopItem() {
  unique_com<IShellItem> item;
  auto create_item = tl::sysapi::SHCreateItemFromIDList();
  if (!create_item) return item;
  LPITEMIDLIST desktop = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop)) || !desktop) return item;
  unique_cotaskmem owned_list(desktop);
  IShellItem* raw = nullptr;
  if (SUCCEEDED(create_item(desktop, IID_IShellItem, reinterpret_cast<void**>(&raw))) && raw) {
    item.reset(raw);
  }
  return item;
}
}  // namespace

Outcome PickWithItemDialog(HWND owner, const std::wstring& caption, std::wstring& path) {
  // The start folder needs a Vista call: without it, the older dialog.
  if (!tl::sysapi::SHCreateItemFromIDList()) return Outcome::Unavailable;
  IFileOpenDialog* raw = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFileOpenDialog, reinterpret_cast<void**>(&raw))) ||
      !raw) {
    return Outcome::Unavailable;
  }
  unique_com<IFileOpenDialog> dialog(raw);
  FILEOPENDIALOGOPTIONS options = 0;
  dialog.get()->GetOptions(&options);
  dialog.get()->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  if (!caption.empty()) dialog.get()->SetTitle(caption.c_str());
  if (unique_com<IShellItem> desktop = DesktopItem()) dialog.get()->SetFolder(desktop.get());
  if (FAILED(dialog.get()->Show(owner))) return Outcome::Cancelled;
  IShellItem* chosen_raw = nullptr;
  if (FAILED(dialog.get()->GetResult(&chosen_raw)) || !chosen_raw) return Outcome::Cancelled;
  unique_com<IShellItem> chosen(chosen_raw);
  wchar_t* name = nullptr;
  if (FAILED(chosen.get()->GetDisplayName(SIGDN_FILESYSPATH, &name)) || !name) {
    return Outcome::Cancelled;
  }
  unique_cotaskmem owned_name(name);
  path = name;
  return Outcome::Chosen;
}

}  // namespace ui::folder_dialogs
