/*
 * Carries out the run's shell and registry steps: links saved under a free name, special folder
 * paths, the uninstall entry below HKEY_LOCAL_MACHINE, a named shell verb run on a file, and a
 * folder's icon. When the link object cannot be obtained, or a registry write fails, a ShellError
 * or RegistryError is thrown carrying the system's message and code. The verb and folder-icon
 * steps report nothing or skip silently instead. The COM calls need COM initialised on the calling
 * thread.
 */
#include "ShellIntegration.h"

#include <shlobj.h>
#include <shldisp.h>

#include "HandleOwner.h"
#include "HelperRules.h"
#include "InstallLayout.h"
#include "SystemHelpers.h"
#include "TextConvert.h"

namespace install {

namespace {

// Builds "what: message (code)"; the system message loses its final full stop, so code 5 gives
// "Failed to create key: <message> (5)".
std::string LastErrorText(const std::string& what, DWORD code) {
  std::string message = app::SystemMessage(code);
  if (!message.empty() && message.back() == '.') message.pop_back();
  return what + ": " + message + " (" + std::to_string(code) + ")";
}

// Any attribute result counts as existing, folders included, and a path whose attributes cannot be
// read counts as missing.
bool FileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Keeps the trailing separator: "C:\App\app.exe" gives "C:\App\", and a bare name gives an empty
// string.
std::wstring FolderOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

}  // namespace

// The counter starts at 1 and climbs until `exists` says no, so with "Foo.lnk" and "Foo(1).lnk"
// taken the result is "Foo(2).lnk". The loop has no bound, so `exists` must eventually return
// false.
std::wstring FreeLinkFileName(const std::wstring& link_name,
                              const std::function<bool(const std::wstring&)>& exists) {
  // The name is the product's name, whole: a version in it ("Foo Viewer
  // 2.5") is no extension to replace, or every installation would make a
  // link under a name the next one does not delete.
  std::wstring file = link_name + L".lnk";
  if (!exists(file)) return file;
  // Strips the ".lnk" just appended, so `base` equals link_name.
  const std::wstring base = file.substr(0, file.size() - 4);
  for (unsigned n = 1;; ++n) {
    file = base + L"(" + ui::DecimalText(n) + L").lnk";
    if (!exists(file)) return file;
  }
}

// Returns the file name the link was saved under, or an empty string when Save fails; a missing
// link object or IPersistFile throws ShellError instead. The working directory is the target's
// folder. The name is not joined to any folder here, so where the link lands depends on link_name.
std::wstring CreateShellLink(const std::wstring& target, const std::wstring& link_name,
                     const std::wstring& arguments, const std::wstring& description) {
  ui::unique_com<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(link.put()))))
    throw ShellError("The shell's link object is not available");
  ui::unique_com<IPersistFile> file;
  if (FAILED(link.get()->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.put()))))
    throw ShellError("The shell's link object cannot save links");
  link.get()->SetPath(target.c_str());
  link.get()->SetArguments(arguments.c_str());
  link.get()->SetWorkingDirectory(FolderOf(target).c_str());
  link.get()->SetDescription(description.c_str());
  std::wstring name = FreeLinkFileName(link_name, FileExists);
  // FALSE: the link object does not adopt the saved name as its current file.
  if (FAILED(file.get()->Save(name.c_str(), FALSE))) return {};
  return name;
}

// Creates one link object and releases it at once; the result of CoCreateInstance is ignored and
// nothing is kept.
void PrepareShellLinks() {
  ui::unique_com<IShellLinkW> link;
  CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                   reinterpret_cast<void**>(link.put()));
}

// Returns an empty string when the folder has no location or no file-system path.
std::wstring ShellFolderPath(HWND owner, int csidl) {
  ui::unique_cotaskmem pidl;
  if (FAILED(SHGetSpecialFolderLocation(owner, csidl,
                                        reinterpret_cast<LPITEMIDLIST*>(pidl.put()))) ||
      !pidl)
    return {};
  wchar_t path[MAX_PATH] = {};
  if (!SHGetPathFromIDListW(static_cast<LPCITEMIDLIST>(pidl.get()), path)) return {};
  std::wstring result = path;
  while (result.size() > 3 && result.back() == L'\\') result.pop_back();
  return result;
}

// A missing file counts as success; otherwise the result is whether DeleteFileW succeeded.
bool DeleteIfExists(const std::wstring& path) {
  if (!FileExists(path)) return true;
  return DeleteFileW(path.c_str()) != 0;
}

// The same twelve names that WriteUninstallEntry writes: eight text values and four numbers.
std::vector<std::wstring> UninstallValueNames() {
  return {L"DisplayIcon",     L"DisplayName",    L"UninstallString", L"QuietUninstallString",
          L"DisplayVersion",  L"Publisher",      L"InstallLocation", L"URLInfoAbout",
          L"EstimatedSize",   L"NoModify",       L"NoRepair",        L"AllUsers"};
}

// Creates or opens the key with full access and writes each value in turn. The first failing write
// throws RegistryError, and the values before it stay written. KeyCloser closes the key on every
// exit, including a throw.
void WriteUninstallEntry(const UninstallValues& values) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, layout::UninstallKey().c_str(), 0, nullptr,
                                   REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) throw RegistryError(LastErrorText("Failed to create key", status));
  struct KeyCloser {
    HKEY k;
    ~KeyCloser() { RegCloseKey(k); }
  } closer{key};
  auto check = [](LSTATUS result, const wchar_t* name) {
    if (result != ERROR_SUCCESS)
      throw RegistryError(
          LastErrorText("Failed to set data for '" + ui::WideToUtf8(name) + "'", result));
  };
  const std::pair<const wchar_t*, const std::wstring*> texts[] = {
      {L"DisplayIcon", &values.display_icon},
      {L"DisplayName", &values.display_name},
      {L"UninstallString", &values.uninstall_string},
      {L"QuietUninstallString", &values.quiet_uninstall_string},
      {L"DisplayVersion", &values.display_version},
      {L"Publisher", &values.publisher},
      {L"InstallLocation", &values.install_location},
      {L"URLInfoAbout", &values.url_info_about}};
  // The REG_SZ size includes the terminating null, so "App" is stored as (3 + 1) * 2 = 8 bytes.
  for (const auto& [name, data] : texts)
    check(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data->c_str()),
                         static_cast<DWORD>((data->size() + 1) * sizeof(wchar_t))),
          name);
  // NoModify and NoRepair are always 1; AllUsers is 1 or 0, and EstimatedSize is passed through in
  // kilobytes.
  const std::pair<const wchar_t*, DWORD> numbers[] = {
      {L"EstimatedSize", values.estimated_size_kb},
      {L"NoModify", 1},
      {L"NoRepair", 1},
      {L"AllUsers", values.all_users ? 1u : 0u}};
  for (const auto& [name, number] : numbers)
    check(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                         sizeof number),
          name);
}

// Looks up the verb by comparing upper-cased names against string resource `verb_text_id` of
// Shell32.dll. Returns true when at least one matching verb ran. A failure before the scan returns
// false. Exceptions are swallowed, and the result then reflects only the verbs that ran before
// them.
bool InvokeShellVerb(const std::wstring& folder, const std::wstring& file_name, int verb_text_id) {
  bool ran = false;
  try {
    ui::unique_com<IShellDispatch> shell;
    if (FAILED(CoCreateInstance(CLSID_Shell, nullptr, CLSCTX_INPROC_SERVER, IID_IShellDispatch,
                                reinterpret_cast<void**>(shell.put()))))
      return false;
    VARIANT where;
    VariantInit(&where);
    ui::unique_bstr folder_text(SysAllocString(folder.c_str()));
    where.vt = VT_BSTR;
    where.bstrVal = folder_text.get();
    ui::unique_com<Folder> folder_object;
    // A missing folder gives S_FALSE and no object.
    if (FAILED(shell.get()->NameSpace(where, folder_object.put())) || !folder_object) return false;
    ui::unique_bstr name(SysAllocString(file_name.c_str()));
    ui::unique_com<FolderItem> item;
    if (FAILED(folder_object.get()->ParseName(name.get(), item.put())) || !item) return false;
    ui::unique_com<FolderItemVerbs> verbs;
    if (FAILED(item.get()->Verbs(verbs.put())) || !verbs) return false;

    wchar_t verb_text[256] = {};
    {
      // Shell32 is loaded only to read the verb's text, and the enclosing block frees it again
      // before the scan.
      ui::unique_hmodule shell32(LoadLibraryW(L"Shell32.dll"));
      if (!shell32 || LoadStringW(shell32.get(), verb_text_id, verb_text, 256) <= 0) return false;
    }
    const std::wstring wanted = app::UpperAscii(verb_text);
    long count = 0;
    if (FAILED(verbs.get()->get_Count(&count))) return false;
    for (long i = 0; i < count; ++i) {
      VARIANT index;
      VariantInit(&index);
      index.vt = VT_I4;
      index.lVal = i;
      ui::unique_com<FolderItemVerb> verb;
      if (FAILED(verbs.get()->Item(index, verb.put())) || !verb) continue;
      ui::unique_bstr verb_name;
      if (FAILED(verb.get()->get_Name(verb_name.put())) || !verb_name) continue;
      // Every matching verb runs; the scan does not stop at the first.
      if (app::UpperAscii(verb_name.get()) == wanted && SUCCEEDED(verb.get()->DoIt())) ran = true;
    }
  } catch (...) {
    // Pinning is a courtesy: whatever fails, the installation goes on.
  }
  return ran;
}

namespace {
// The shell's folder-settings record (SHFOLDERCUSTOMSETTINGS). The shell has
// it since Windows 2000; the SDK headers declare it for Vista and later only,
// and the installer is built for XP, so it is spelled out here.
#pragma pack(push, 8)
struct FolderCustomSettings {
  // Field order and types follow SHFOLDERCUSTOMSETTINGS exactly, because the shell reads the
  // record by its layout; reordering or retyping a field breaks it.
  DWORD dwSize;
  DWORD dwMask;
  SHELLVIEWID* pvid;
  LPWSTR pszWebViewTemplate;
  DWORD cchWebViewTemplate;
  LPWSTR pszWebViewTemplateVersion;
  LPWSTR pszInfoTip;
  DWORD cchInfoTip;
  CLSID* pclsid;
  DWORD dwFlags;
  LPWSTR pszIconFile;
  DWORD cchIconFile;
  int iIconIndex;
  LPWSTR pszLogo;
  DWORD cchLogo;
};
#pragma pack(pop)
#if defined(_WIN32) && !defined(_WIN64)
// On 32-bit, all 15 fields are 4 bytes, so 15 * 4 = 60.
static_assert(sizeof(FolderCustomSettings) == 60, "the shell expects the 60-byte record");
#else
// On 64-bit, the seven pointers take 8 bytes each (56) and the eight 4-byte fields take 32.
// Padding after cchWebViewTemplate, cchInfoTip and dwFlags, plus at the end, adds 16, for 104.
static_assert(sizeof(FolderCustomSettings) == 104, "the shell expects the 104-byte record");
#endif
}  // namespace

void SetFolderIcon(const std::wstring& folder, const std::wstring& icon_file, int icon_index) {
  using SetFolderSettingsFn = HRESULT(WINAPI*)(FolderCustomSettings*, PCWSTR, DWORD);
  // GetModuleHandleW does not load shell32: if it is not already in the process, or lacks the
  // export, nothing happens. The call's result is ignored as well.
  HMODULE shell32 = GetModuleHandleW(L"shell32.dll");
  if (!shell32) return;
  // Exported by ordinal only on the oldest systems that have it.
  auto set_settings = reinterpret_cast<SetFolderSettingsFn>(
      reinterpret_cast<void*>(GetProcAddress(shell32, MAKEINTRESOURCEA(709))));
  if (!set_settings) return;
  // The record takes a non-const LPWSTR, so a copy of icon_file supplies a writable buffer that
  // lives until the call returns.
  std::wstring icon = icon_file;
  FolderCustomSettings settings = {};
  settings.dwSize = sizeof settings;
  // Only the icon file and index are set; FCS_FORCEWRITE writes them even when the folder already
  // has settings.
  settings.dwMask = FCSM_ICONFILE;
  settings.pszIconFile = icon.data();
  settings.cchIconFile = 0;
  settings.iIconIndex = icon_index;
  set_settings(&settings, folder.c_str(), FCS_FORCEWRITE);
}

}  // namespace install
