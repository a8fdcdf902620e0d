/*
 * Starts a file either through the desktop shell's automation object or with ShellExecuteW, and
 * sets a file's access list so that the process's own user may read it. LaunchAsDesktopUser tries
 * OpenThroughDesktopShell first, but only when elevated. That route walks DesktopShellDispatch's
 * chain of COM objects and calls the dispatch's ShellExecute; any failing link falls back to a
 * direct ShellExecuteW. RunsElevated supplies the default for the elevated flag, and
 * LetTheUserRead builds its list from ProcessTokenUser.
 */
#include "UserLaunch.h"

// Before shldisp.h: its ShellExecute macro then names the dispatch's
// method consistently.
#include <shellapi.h>

#include <exdisp.h>
#include <sddl.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include "HandleOwner.h"
#include "SystemAccount.h"

#include <vector>

namespace install {

namespace {

// A VARIANT holding a string, freed with it.
struct TextVariant {
  // Holds a BSTR copy of the text, which VariantClear in the destructor frees. Copying is deleted
  // so that the string is freed exactly once.
  explicit TextVariant(const std::wstring& text) {
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text.c_str());
  }
  ~TextVariant() { VariantClear(&v); }
  TextVariant(const TextVariant&) = delete;
  TextVariant& operator=(const TextVariant&) = delete;
  VARIANT v;
};

// The automation object of the shell that draws the desktop: the desktop
// window's browser, its active view, the view's background object, and
// that object's application (the shell's own dispatch, in its process).
bool DesktopShellDispatch(ui::unique_com<IShellDispatch2>& dispatch) {
  ui::unique_com<IShellWindows> windows;
  // ShellWindows is requested as a local server, outside this process, so the objects reached
  // belong to the shell that draws the desktop.
  if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                              reinterpret_cast<void**>(windows.put()))) ||
      !windows)
    return false;
  // Both variants stay VT_EMPTY: with SWC_DESKTOP the search is for the desktop window, not for a
  // folder location.
  VARIANT location, root;
  VariantInit(&location);
  VariantInit(&root);
  long hwnd = 0;
  ui::unique_com<IDispatch> desktop;
  if (windows.get()->FindWindowSW(&location, &root, SWC_DESKTOP, &hwnd, SWFO_NEEDDISPATCH,
                                  desktop.put()) != S_OK ||
      !desktop)
    return false;
  ui::unique_com<IServiceProvider> services;
  if (FAILED(desktop.get()->QueryInterface(IID_IServiceProvider,
                                           reinterpret_cast<void**>(services.put()))))
    return false;
  ui::unique_com<IShellBrowser> browser;
  // SID_STopLevelBrowser yields the desktop window's browser, whose active view is the desktop
  // itself.
  if (FAILED(services.get()->QueryService(SID_STopLevelBrowser, IID_IShellBrowser,
                                          reinterpret_cast<void**>(browser.put()))) ||
      !browser)
    return false;
  ui::unique_com<IShellView> view;
  if (FAILED(browser.get()->QueryActiveShellView(view.put())) || !view) return false;
  ui::unique_com<IDispatch> background;
  if (FAILED(view.get()->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch,
                                      reinterpret_cast<void**>(background.put()))) ||
      !background)
    return false;
  ui::unique_com<IShellFolderViewDual> folder_view;
  if (FAILED(background.get()->QueryInterface(IID_IShellFolderViewDual,
                                              reinterpret_cast<void**>(folder_view.put()))))
    return false;
  ui::unique_com<IDispatch> application;
  if (FAILED(folder_view.get()->get_Application(application.put())) || !application)
    return false;
  // Success needs both a good HRESULT and a non-null interface, as at each earlier step.
  return SUCCEEDED(application.get()->QueryInterface(IID_IShellDispatch2,
                                                     reinterpret_cast<void**>(dispatch.put()))) &&
         dispatch;
}

}  // namespace

bool RunsElevated() {
  ui::unique_handle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  // Windows XP does not know the question: not elevated.
  if (!GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size))
    return false;
  return elevation.TokenIsElevated != 0;
}

bool LetTheUserRead(const std::wstring& file) {
  std::vector<BYTE> user = ProcessTokenUser();
  if (user.empty()) return false;
  wchar_t* sid_text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid_text))
    return false;
  // A protected DACL (P: no inherited entries). Built-in administrators (BA) and LocalSystem (SY)
  // get full access (FA), and this process's user SID gets file read (FR).
  const std::wstring acl =
      std::wstring(L"D:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;FR;;;") + sid_text + L")";
  LocalFree(sid_text);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(acl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    return false;
  const bool set = SetFileSecurityW(file.c_str(), DACL_SECURITY_INFORMATION, descriptor) != FALSE;
  LocalFree(descriptor);
  return set;
}

bool OpenThroughDesktopShell(const std::wstring& file, const std::wstring& folder) {
  ui::unique_com<IShellDispatch2> shell;
  if (!DesktopShellDispatch(shell)) return false;
  ui::unique_bstr name(SysAllocString(file.c_str()));
  TextVariant arguments(L""), directory(folder), operation(L"open");
  VARIANT show;
  VariantInit(&show);
  show.vt = VT_I4;
  // SW_SHOW: the program opens as it last was, maximised included.
  show.lVal = SW_SHOW;
  return SUCCEEDED(shell.get()->ShellExecute(name.get(), arguments.v, directory.v, operation.v,
                                             show));
}

LaunchWay LaunchAsDesktopUser(HWND owner, const std::wstring& file, const std::wstring& folder,
                              bool elevated) {
  if (elevated && OpenThroughDesktopShell(file, folder)) return LaunchWay::DesktopShell;
  // An empty folder is passed as null, so the started program gets the current folder instead of
  // an empty path.
  const HINSTANCE started = ShellExecuteW(owner, L"open", file.c_str(), nullptr,
                                          folder.empty() ? nullptr : folder.c_str(), SW_SHOW);
  // ShellExecuteW reports success with a value above 32; 32 and below are error codes. For
  // example, 2 (file not found) gives Failed.
  return reinterpret_cast<INT_PTR>(started) > 32 ? LaunchWay::Direct : LaunchWay::Failed;
}

}  // namespace install
