#include "Dialogs.h"

#include <shlobj.h>
#include <shobjidl.h>

#include "Application.h"

namespace ui {

namespace {
HWND OwnerOf(HWND w) {
  if (!w) return Application::Instance().Handle();
  HWND root = GetAncestor(w, GA_ROOT);
  return root ? root : w;
}

template <class T>
struct ComPtr {
  T* p = nullptr;
  ~ComPtr() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
  T** put() { return &p; }
};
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
  ComPtr<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFileOpenDialog, reinterpret_cast<void**>(dialog.put())))) {
    return false;
  }
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  if (!Caption.empty()) dialog->SetTitle(Caption.c_str());
  ComPtr<IShellItem> desktop;
  if (SUCCEEDED(SHGetKnownFolderItem(FOLDERID_Desktop, KF_FLAG_DEFAULT, nullptr, IID_IShellItem,
                                     reinterpret_cast<void**>(desktop.put())))) {
    dialog->SetFolder(desktop.p);
  }
  if (FAILED(dialog->Show(OwnerOf(owner)))) return false;
  ComPtr<IShellItem> chosen;
  if (FAILED(dialog->GetResult(chosen.put()))) return false;
  wchar_t* name = nullptr;
  if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &name)) || !name) return false;
  path = name;
  CoTaskMemFree(name);
  return true;
}

}  // namespace ui
