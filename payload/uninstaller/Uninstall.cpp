// The product's uninstaller. Started from the installation folder, it asks
// for confirmation, copies itself into a fresh private folder under the
// user's temporary folder and hands over to that copy: a running program
// cannot delete its own file, and the installation folder cannot go while a
// process runs from it. The copy waits for the original to end, removes what
// the installation left, reports the result and has itself deleted at the
// next restart.
#include <windows.h>
#include <objbase.h>
#include <sddl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>
#include <vector>

#include "BuildSettings.h"
#include "HandleOwner.h"
#include "InstallLayout.h"
#include "UninstallRules.h"

namespace {

namespace layout = install::layout;
using uninstall::CopyRequest;
using uninstall::Language;

template <class I>
void ReleaseCom(I* p) {
  p->Release();
}
void FreeItemList(void* p) { CoTaskMemFree(p); }
template <class I>
using ComPtr = ui::unique_any<I*, ReleaseCom<I>>;
using ItemList = ui::unique_any<void*, FreeItemList>;

// The list of the product's files, generated when the payload was staged.
constexpr wchar_t kFileListResource[] = L"FILELIST";
// Name prefix of the temporary copy's folder.
constexpr wchar_t kCopyFolderPrefix[] = L"TLUninstall-";
// How long the copy waits for the original uninstaller to end.
constexpr DWORD kParentWaitMs = 60000;

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// The folder part of a path, with its trailing '\'.
std::wstring FolderOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring WithoutTrailingSlash(std::wstring path) {
  if (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

std::wstring LongPath(const std::wstring& path) {
  wchar_t buffer[MAX_PATH * 2];
  DWORD n = GetLongPathNameW(path.c_str(), buffer, MAX_PATH * 2);
  return n > 0 && n < MAX_PATH * 2 ? std::wstring(buffer, n) : path;
}

// A shell folder as the installer looks it up (through the folder's item
// list), without a trailing '\'; empty when the lookup fails.
std::wstring ShellFolder(int csidl) {
  ItemList list;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl,
                                        reinterpret_cast<PIDLIST_ABSOLUTE*>(list.put())))) {
    return {};
  }
  wchar_t path[MAX_PATH] = {};
  if (!SHGetPathFromIDListW(static_cast<PCIDLIST_ABSOLUTE>(list.get()), path)) return {};
  return WithoutTrailingSlash(path);
}

std::wstring AppDataFolder() {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  return WithoutTrailingSlash(path);
}

std::wstring SettingsFolder() {
  std::wstring appdata = AppDataFolder();
  return appdata.empty() ? std::wstring() : appdata + L"\\" + layout::kSettingsFolder;
}

Language ReadLanguage() {
  std::wstring folder = SettingsFolder();
  if (folder.empty()) return Language::kEnglish;
  std::wstring file = folder + layout::kSettingsFile;
  return uninstall::LanguageFromSetting(static_cast<int>(GetPrivateProfileIntW(
      layout::kSettingsSection, layout::kLanguageKey, layout::kEnglish, file.c_str())));
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// ---------------------------------------------------------------------------
// The original: ask, copy, hand over.

// A new folder under the user's temporary folder that only administrators
// and the system may write to: the copy runs elevated from it, so nobody
// else may place a file (a DLL) beside it. CreateDirectoryW must create it;
// an existing folder of the same name is never reused.
std::wstring CreatePrivateFolder() {
  wchar_t temp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) return {};
  std::wstring base = LongPath(temp);
  if (base.back() != L'\\') base += L'\\';

  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, FALSE};
  ui::unique_any<PSECURITY_DESCRIPTOR, LocalFree> sd;
  if (ConvertStringSecurityDescriptorToSecurityDescriptorW(
          L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", SDDL_REVISION_1, sd.put(), nullptr)) {
    sa.lpSecurityDescriptor = sd.get();
  }
  DWORD stamp = GetTickCount() ^ (GetCurrentProcessId() << 16);
  for (DWORD attempt = 0; attempt < 100; ++attempt) {
    wchar_t name[64];
    wsprintfW(name, L"%s%08lX-%lu", kCopyFolderPrefix, stamp, attempt);
    std::wstring folder = base + name;
    if (CreateDirectoryW(folder.c_str(), &sa)) return folder + L"\\";
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

bool StartCopy(const std::wstring& self, const std::wstring& install_folder) {
  std::wstring folder = CreatePrivateFolder();
  if (folder.empty()) return false;
  std::wstring copy = folder + layout::kUninstallExe;
  if (CopyFileW(self.c_str(), copy.c_str(), TRUE)) {
    std::wstring command =
        uninstall::CopyCommandLine(copy, CopyRequest{install_folder, GetCurrentProcessId()});
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    // The copy works from its own folder, so that it holds no handle on
    // the installation folder.
    if (CreateProcessW(copy.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       folder.c_str(), &si, &pi)) {
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
      return true;
    }
    DeleteFileW(copy.c_str());
  }
  RemoveDirectoryW(folder.c_str());
  return false;
}

int AskAndHandOver() {
  Language language = ReadLanguage();
  std::wstring question = uninstall::QuestionText(language, TL_PROGRAM_NAME);
  if (MessageBoxW(nullptr, question.c_str(), TL_PROGRAM_NAME,
                  MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) != IDYES) {
    return 0;
  }
  std::wstring self = ModulePath();
  // The long form: the uninstall entry and the links name the folder so.
  if (self.empty() || !StartCopy(self, FolderOf(LongPath(self)))) {
    MessageBoxW(nullptr, uninstall::StartFailedText(language, TL_PROGRAM_NAME).c_str(),
                TL_PROGRAM_NAME, MB_OK | MB_ICONERROR);
    return 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The copy: remove, report, schedule its own deletion.

struct Outcome {
  std::vector<std::wstring> failed;
  std::vector<std::wstring> kept;
};

void ClearAttributes(const std::wstring& path, DWORD attributes, DWORD clear) {
  if (attributes & clear) SetFileAttributesW(path.c_str(), attributes & ~clear);
}

// Deletes a file when it is there; a file that is already gone is no failure.
void RemoveFile(const std::wstring& path, Outcome& outcome) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    outcome.failed.push_back(path);
    return;
  }
  ClearAttributes(path, attributes,
                  FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
  if (!DeleteFileW(path.c_str())) outcome.failed.push_back(path);
}

bool FolderIsEmpty(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((WithoutTrailingSlash(folder) + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return true;
  bool empty = true;
  do {
    std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") empty = false;
  } while (empty && FindNextFileW(find, &data));
  FindClose(find);
  return empty;
}

// Removes a folder only when nothing is left in it; `kept` (when given)
// collects folders that still hold other files.
void RemoveFolderIfEmpty(const std::wstring& folder, Outcome& outcome,
                         std::vector<std::wstring>* kept) {
  std::wstring path = WithoutTrailingSlash(folder);
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  if (!FolderIsEmpty(path)) {
    if (kept) kept->push_back(path);
    return;
  }
  ClearAttributes(path, attributes, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
  if (!RemoveDirectoryW(path.c_str())) outcome.failed.push_back(path);
}

// The path a shell link points at; empty when it cannot be read.
std::wstring LinkTarget(const std::wstring& link) {
  ComPtr<IShellLinkW> shell_link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(shell_link.put())))) {
    return {};
  }
  ComPtr<IPersistFile> file;
  if (FAILED(shell_link.get()->QueryInterface(IID_IPersistFile,
                                              reinterpret_cast<void**>(file.put()))) ||
      FAILED(file.get()->Load(link.c_str(), STGM_READ))) {
    return {};
  }
  wchar_t target[MAX_PATH] = {};
  if (FAILED(shell_link.get()->GetPath(target, MAX_PATH, nullptr, 0))) return {};
  return target;
}

// A desktop or quick-launch link goes only when it points into this
// installation: another copy of the product may own a link of that name.
void RemoveLinkInto(const std::wstring& link, const std::wstring& install_folder,
                    Outcome& outcome) {
  if (!Exists(link)) return;
  std::wstring target = LinkTarget(link);
  if (target.empty()) return;
  if (uninstall::IsInsideFolder(LongPath(target), LongPath(install_folder))) {
    RemoveFile(link, outcome);
  }
}

void RemoveLinks(const std::wstring& install_folder, Outcome& outcome) {
  std::wstring programs = ShellFolder(CSIDL_PROGRAMS);
  if (!programs.empty()) {
    std::wstring group = programs + L"\\" + TL_PROGRAM_NAME + L"\\";
    RemoveFile(group + layout::ProgramLinkName(), outcome);
    RemoveFile(group + layout::WebSiteLinkName(), outcome);
    RemoveFile(group + layout::kUninstallLinkName, outcome);
    RemoveFolderIfEmpty(group, outcome, nullptr);
  }
  std::wstring desktop = ShellFolder(CSIDL_DESKTOP);
  if (!desktop.empty()) {
    RemoveLinkInto(desktop + L"\\" + layout::ProgramLinkName(), install_folder, outcome);
  }
  std::wstring appdata = AppDataFolder();
  if (!appdata.empty()) {
    RemoveLinkInto(appdata + L"\\" + layout::kQuickLaunchFolder + layout::ProgramLinkName(),
                   install_folder, outcome);
  }
}

// The list embedded at build time (UTF-8 text).
uninstall::FileList LoadFileList() {
  HRSRC found = FindResourceW(nullptr, kFileListResource, MAKEINTRESOURCEW(10));  // RT_RCDATA
  if (!found) return {};
  HGLOBAL loaded = LoadResource(nullptr, found);
  const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  int size = static_cast<int>(SizeofResource(nullptr, found));
  if (!bytes || size <= 0) return {};
  int wide = MultiByteToWideChar(CP_UTF8, 0, bytes, size, nullptr, 0);
  std::wstring text(wide, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes, size, text.data(), wide);
  return uninstall::ParseFileList(text);
}

void RemoveFiles(const std::wstring& install_folder, Outcome& outcome) {
  uninstall::FileList list = LoadFileList();
  for (const std::wstring& file : list.files) RemoveFile(install_folder + file, outcome);

  // The folder-icon step's file, and the attributes it may have put on the
  // folder (a read-only or system folder is what makes the shell read it).
  RemoveFile(install_folder + layout::kFolderIconIni, outcome);
  std::wstring folder = WithoutTrailingSlash(install_folder);
  DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    ClearAttributes(folder, attributes, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
  }

  for (const std::wstring& sub : list.folders) {
    RemoveFolderIfEmpty(install_folder + sub, outcome, &outcome.kept);
  }
  RemoveFolderIfEmpty(install_folder, outcome, &outcome.kept);
}

// The entry in the list of installed programs goes only when it is this
// installation's (another folder may have been installed over it later).
void RemoveUninstallEntry(const std::wstring& install_folder, Outcome& outcome) {
  std::wstring key_name = layout::UninstallKey();
  ui::unique_any<HKEY, RegCloseKey> key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_name.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) {
    return;
  }
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key.get(), L"UninstallString", nullptr, &type, nullptr, &size) !=
          ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return;
  }
  std::wstring command(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key.get(), L"UninstallString", nullptr, nullptr,
                       reinterpret_cast<BYTE*>(command.data()), &size) != ERROR_SUCCESS) {
    return;
  }
  command.resize(wcsnlen(command.c_str(), command.size()));
  key.reset();
  if (!uninstall::NamesUninstaller(command, install_folder)) return;
  if (RegDeleteKeyW(HKEY_LOCAL_MACHINE, key_name.c_str()) != ERROR_SUCCESS) {
    outcome.failed.push_back(L"HKEY_LOCAL_MACHINE\\" + key_name);
  }
}

void RemoveSettings(Outcome& outcome) {
  std::wstring folder = SettingsFolder();  // "...\Telvoria\TL PDFViewer\"
  if (folder.empty()) return;
  RemoveFile(folder + layout::kSettingsFile, outcome);
  RemoveFolderIfEmpty(folder, outcome, nullptr);
  RemoveFolderIfEmpty(FolderOf(WithoutTrailingSlash(folder)), outcome, nullptr);
}

// True when this program runs from a folder of our own under the temporary
// folder: only such a copy removes anything without asking, and only such a
// copy schedules its own deletion.
bool RunsAsPrivateCopy() {
  std::wstring self = LongPath(ModulePath());
  std::wstring folder = WithoutTrailingSlash(FolderOf(self));
  wchar_t temp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (self.empty() || folder.empty() || n == 0 || n > MAX_PATH) return false;
  std::wstring name = folder.substr(folder.find_last_of(L'\\') + 1);
  return uninstall::SamePath(FolderOf(folder), LongPath(temp)) &&
         name.rfind(kCopyFolderPrefix, 0) == 0;
}

// The copy cannot delete itself while it runs: the system does it at the
// next restart.
void ScheduleOwnDeletion() {
  std::wstring self = ModulePath();
  std::wstring folder = WithoutTrailingSlash(FolderOf(self));
  MoveFileExW(self.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  MoveFileExW(folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

int RemoveInstallation(const CopyRequest& request) {
  ui::unique_handle parent(OpenProcess(SYNCHRONIZE, FALSE, request.parent_pid));
  if (parent) WaitForSingleObject(parent.get(), kParentWaitMs);

  Language language = ReadLanguage();
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  Outcome outcome;
  // Links first: their targets still exist, so that short and long forms
  // of a path can be compared.
  RemoveLinks(request.folder, outcome);
  RemoveFiles(request.folder, outcome);
  RemoveUninstallEntry(request.folder, outcome);
  RemoveSettings(outcome);
  if (SUCCEEDED(com)) CoUninitialize();

  std::wstring report = uninstall::ReportText(language, TL_PROGRAM_NAME, outcome.failed, outcome.kept);
  MessageBoxW(nullptr, report.c_str(), TL_PROGRAM_NAME,
              MB_OK | MB_SETFOREGROUND |
                  (outcome.failed.empty() ? MB_ICONINFORMATION : MB_ICONWARNING));
  ScheduleOwnDeletion();
  return outcome.failed.empty() ? 0 : 1;
}

// No DLL beside the program (the temporary folder, the installation
// folder) is loaded in place of a system one.
void HardenDllSearch() {
  using SetDirs = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto set_dirs = kernel ? reinterpret_cast<SetDirs>(reinterpret_cast<void*>(
                               GetProcAddress(kernel, "SetDefaultDllDirectories")))
                         : nullptr;
  if (set_dirs) set_dirs(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  HardenDllSearch();
  std::vector<std::wstring> args = uninstall::SplitCommandLine(GetCommandLineW());
  if (!args.empty()) args.erase(args.begin());
  std::optional<CopyRequest> request = uninstall::ParseCopyRequest(args);
  if (request && RunsAsPrivateCopy()) return RemoveInstallation(*request);
  return AskAndHandOver();
}
