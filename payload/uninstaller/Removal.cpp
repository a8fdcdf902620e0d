#include "Removal.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cwchar>

#include "BuildSettings.h"
#include "HandleOwner.h"
#include "InstallLayout.h"
#include "Registration.h"
#include "SystemPaths.h"
#include "UninstallRules.h"

namespace uninstall {

namespace {

namespace layout = install::layout;

// The longest path the system's wide-character calls take.
constexpr int kLongestLinkTarget = 32768;

// The list of the product's files, generated when the payload was staged.
constexpr wchar_t kFileListResource[] = L"FILELIST";

void ClearAttributes(const std::wstring& path, DWORD attributes, DWORD clear) {
  if (attributes & clear) SetFileAttributesW(path.c_str(), attributes & ~clear);
}

// Deletes a file when it is there; a file that is already gone is no
// failure, but a file that cannot even be looked at is no proof of that.
void RemoveFile(const std::wstring& path, Outcome& outcome) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (!IsNotFoundError(GetLastError())) outcome.failed.push_back(path);
    return;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    outcome.failed.push_back(path);
    return;
  }
  ClearAttributes(path, attributes,
                  FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
  if (!DeleteFileW(path.c_str()) && !IsNotFoundError(GetLastError()))
    outcome.failed.push_back(path);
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
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (!IsNotFoundError(GetLastError())) outcome.failed.push_back(path);
    return;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  if (!FolderIsEmpty(path)) {
    if (kept) kept->push_back(path);
    return;
  }
  ClearAttributes(path, attributes, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
  if (!RemoveDirectoryW(path.c_str())) outcome.failed.push_back(path);
}

// The path a shell link points at; empty when it cannot be read.
std::wstring LinkTarget(const std::wstring& link) {
  ui::unique_com<IShellLinkW> shell_link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(shell_link.put())))) {
    return {};
  }
  ui::unique_com<IPersistFile> file;
  if (FAILED(shell_link.get()->QueryInterface(IID_IPersistFile,
                                              reinterpret_cast<void**>(file.put()))) ||
      FAILED(file.get()->Load(link.c_str(), STGM_READ))) {
    return {};
  }
  // The call cuts a longer path to the buffer without a word: a buffer
  // the path fills is read again at twice the size.
  for (int size = MAX_PATH; size <= kLongestLinkTarget; size *= 2) {
    std::wstring target(static_cast<size_t>(size), L'\0');
    if (FAILED(shell_link.get()->GetPath(target.data(), size, nullptr, 0))) return {};
    target.resize(std::wcslen(target.c_str()));
    if (target.size() + 1 < static_cast<size_t>(size)) return target;
  }
  return {};
}

// A link an installation makes, by the name it gets.
struct Link {
  std::wstring path;
  bool to_uninstaller = false;  // the Start menu's "Uninstall" link
};

// The Start-menu group's links below `programs` and the desktop link in
// `desktop` (folders without a trailing '\').
void AddGroupAndDesktopLinks(const std::wstring& programs, const std::wstring& desktop,
                             std::vector<Link>& links) {
  if (!programs.empty()) {
    std::wstring group = programs + L"\\" + TL_PROGRAM_NAME + L"\\";
    links.push_back({group + layout::ProgramLinkName()});
    links.push_back({group + layout::WebSiteLinkName()});
    links.push_back({group + layout::kUninstallLinkName, true});
  }
  if (!desktop.empty()) links.push_back({desktop + L"\\" + layout::ProgramLinkName()});
}

std::vector<Link> LinkPlaces(Outcome& outcome) {
  std::vector<Link> links;
  std::wstring programs = ShellFolder(CSIDL_PROGRAMS);
  if (programs.empty()) outcome.unknown.push_back(Place::kStartMenuPrograms);
  std::wstring desktop = ShellFolder(CSIDL_DESKTOP);
  if (desktop.empty()) outcome.unknown.push_back(Place::kDesktop);
  AddGroupAndDesktopLinks(programs, desktop, links);
  // An installation for all users put its links where every user sees
  // them; whoever removes it, they go. Only links into this installation
  // are taken (OwnLinks), so looking there after a per-user installation
  // costs nothing.
  AddGroupAndDesktopLinks(ShellFolder(CSIDL_COMMON_PROGRAMS),
                          ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY), links);
  // The settings file lies below the same folder: one report covers both.
  std::wstring appdata = AppDataFolder();
  if (appdata.empty()) {
    outcome.unknown.push_back(Place::kApplicationData);
  } else {
    links.push_back(
        {appdata + L"\\" + layout::kQuickLaunchFolder + layout::ProgramLinkName()});
  }
  return links;
}

// The links that point into this installation. Another copy of the product
// may own a link of the same name; a link that cannot be read, or a folder
// that cannot be looked up, is left and reported, never counted as removed. Read before the files go, so that a
// short and a long form of a target can still be compared.
std::vector<Link> OwnLinks(const std::wstring& install_folder, Outcome& outcome) {
  std::vector<Link> own;
  std::wstring folder = LongPath(install_folder);
  for (const Link& link : LinkPlaces(outcome)) {
    if (GetFileAttributesW(link.path.c_str()) == INVALID_FILE_ATTRIBUTES) {
      // Not there is fine; not readable is reported.
      if (!IsNotFoundError(GetLastError())) outcome.unread.push_back(link.path);
      continue;
    }
    std::wstring target = LinkTarget(link.path);
    if (target.empty()) {
      outcome.unread.push_back(link.path);
    } else if (IsInsideFolder(LongPath(target), folder)) {
      own.push_back(link);
    }
  }
  return own;
}

// The list embedded at build time (UTF-8 text).
FileList LoadFileList() {
  HRSRC found = FindResourceW(nullptr, kFileListResource, MAKEINTRESOURCEW(10));  // RT_RCDATA
  if (!found) return {};
  HGLOBAL loaded = LoadResource(nullptr, found);
  const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  int size = static_cast<int>(SizeofResource(nullptr, found));
  if (!bytes || size <= 0) return {};
  int wide = MultiByteToWideChar(CP_UTF8, 0, bytes, size, nullptr, 0);
  std::wstring text(wide, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes, size, text.data(), wide);
  return ParseFileList(text);
}

// The product's files except the uninstaller, and the folder-icon step's
// file with the attributes it may have put on the folder (a read-only or
// system folder is what makes the shell read it).
void RemoveProductFiles(const std::wstring& install_folder, const FileList& list,
                        Outcome& outcome) {
  for (const std::wstring& file : list.files) {
    if (SamePath(file, layout::kUninstallExe)) continue;
    RemoveFile(install_folder + file, outcome);
  }
  RemoveFile(install_folder + layout::kFolderIconIni, outcome);
  std::wstring folder = WithoutTrailingSlash(install_folder);
  DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    ClearAttributes(folder, attributes, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
  }
}

// The installation folder and the vendor's folder above it, each only when
// empty.
void RemoveUpperFolders(const std::wstring& install_folder, Outcome& outcome,
                        std::vector<std::wstring>* kept) {
  RemoveFolderIfEmpty(install_folder, outcome, kept);
  std::wstring vendor = VendorFolderOf(install_folder, layout::kVendorFolder);
  if (!vendor.empty()) RemoveFolderIfEmpty(vendor, outcome, nullptr);
}

// The list's folders, the installation folder and the vendor's folder above
// it, each only when empty. Folders that still hold files are reported only
// when the product is gone: otherwise its own remaining files are what
// holds them.
void RemoveFolders(const std::wstring& install_folder, const FileList& list, bool product_remains,
                   bool leave_uninstaller, Outcome& outcome) {
  std::vector<std::wstring> kept;
  for (const std::wstring& sub : list.folders) RemoveFolderIfEmpty(install_folder + sub, outcome, &kept);
  if (!leave_uninstaller) RemoveUpperFolders(install_folder, outcome, &kept);
  if (!product_remains) outcome.kept.insert(outcome.kept.end(), kept.begin(), kept.end());
}


void RemoveSettings(Outcome& outcome) {
  std::wstring folder = SettingsFolder();  // "...\Telvoria\TL PDFViewer\"
  if (folder.empty()) return;
  RemoveFile(folder + layout::kSettingsFile, outcome);
  RemoveFolderIfEmpty(folder, outcome, nullptr);
  RemoveFolderIfEmpty(FolderOf(WithoutTrailingSlash(folder)), outcome, nullptr);
}

}  // namespace

Outcome RemoveInstallation(const std::wstring& install_folder, bool leave_uninstaller) {
  Outcome outcome;
  FileList list = LoadFileList();
  std::vector<Link> links = OwnLinks(install_folder, outcome);
  for (const Link& link : links) {
    if (!link.to_uninstaller) RemoveFile(link.path, outcome);
  }
  RemoveProductFiles(install_folder, list, outcome);

  // The uninstaller, its link, the entry and the settings go only with the
  // last of the product: until then they are how the user tries again.
  bool product_remains = !outcome.failed.empty();
  if (!product_remains && !leave_uninstaller) {
    RemoveFile(install_folder + layout::kUninstallExe, outcome);
    product_remains = !outcome.failed.empty();
  }
  if (!product_remains) {
    for (const Link& link : links) {
      if (link.to_uninstaller) RemoveFile(link.path, outcome);
    }
  }
  RemoveFolders(install_folder, list, product_remains, leave_uninstaller, outcome);
  for (int csidl : {CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS}) {
    std::wstring programs = ShellFolder(csidl);
    if (!programs.empty()) RemoveFolderIfEmpty(programs + L"\\" + TL_PROGRAM_NAME, outcome, nullptr);
  }

  if (product_remains) {
    outcome.kept_for_retry = true;
    return outcome;
  }
  if (!RemoveRegistration()) outcome.failed.push_back(RegistrationName());
  RemoveSettings(outcome);
  return outcome;
}

void FinishRemoval(const std::wstring& install_folder) {
  Outcome outcome;
  const std::wstring uninstaller = install_folder + layout::kUninstallExe;
  RemoveFile(uninstaller, outcome);
  if (!outcome.failed.empty()) {
    MoveFileExW(uninstaller.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    MoveFileExW(WithoutTrailingSlash(install_folder).c_str(), nullptr,
                MOVEFILE_DELAY_UNTIL_REBOOT);
    return;
  }
  RemoveUpperFolders(install_folder, outcome, nullptr);
}

}  // namespace uninstall
