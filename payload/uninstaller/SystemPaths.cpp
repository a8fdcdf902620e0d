/*
 * Helpers for the uninstaller's own file, path forms and shell folders. Each returns an empty
 * string on failure (LongPath returns its input instead), so callers can test the result instead
 * of an error code.
 */
#include "SystemPaths.h"

#include <windows.h>
#include <shlobj.h>

#include "HandleOwner.h"
#include "InstallLayout.h"

namespace uninstall {

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    // A result equal to the buffer size means the name was cut short, so the buffer doubles and
    // the call repeats.
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::wstring FolderOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring WithoutTrailingSlash(std::wstring path) {
  // Requiring a size above 3 keeps "C:\" whole, since "C:" alone would be a drive-relative path.
  if (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

std::wstring LongPath(const std::wstring& path) {
  // Asked with too small a buffer, the call returns the size it needs.
  std::wstring buffer(MAX_PATH, L'\0');
  // After three tries, or on any error such as a path that does not exist, the input comes back
  // unchanged.
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD n = GetLongPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return path;
    if (n < buffer.size()) return buffer.substr(0, n);
    // When the buffer is too small, n already counts the terminator.
    buffer.assign(n + 1, L'\0');
  }
  return path;
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring ShellFolder(int csidl) {
  ui::unique_cotaskmem list;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl,
                                        reinterpret_cast<PIDLIST_ABSOLUTE*>(list.put())))) {
    return {};
  }
  wchar_t path[MAX_PATH] = {};
  if (!SHGetPathFromIDListW(static_cast<PCIDLIST_ABSOLUTE>(list.get()), path)) return {};
  // SHGetPathFromIDListW fills at most MAX_PATH characters, so a longer folder path makes it fail
  // and gives empty.
  return WithoutTrailingSlash(path);
}

std::wstring AppDataFolder() {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  return WithoutTrailingSlash(path);
}

std::wstring SettingsFolder() {
  std::wstring appdata = AppDataFolder();
  return appdata.empty() ? std::wstring() : appdata + L"\\" + install::layout::kSettingsFolder;
}

}  // namespace uninstall
