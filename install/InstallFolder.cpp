/*
 * Checks a proposed base folder before anything is written. Each backslash-separated name is
 * tested for empty or dot steps, a trailing dot or space, and device names. Drive and UNC paths
 * must come back unchanged from the system's full-path call. The whole folder must also fit in
 * what kLongestPath leaves after the payload's longest path, which is read from a resource the
 * build embeds. The registered installation is found through the product's uninstall entry under
 * HKEY_LOCAL_MACHINE, and installing into any other folder is refused. Every refusal is returned
 * as Russian or English text; empty text means the folder is acceptable.
 */
#include "InstallFolder.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>

#include "BuildSettings.h"
#include "InstallLayout.h"
#include "TextConvert.h"

namespace install {

namespace {

// The build writes the length beside the archive (payload/pack.cmake).
constexpr wchar_t kLongestPathResource[] = L"PAYLOADPATHMAX";

// Russian text gets guillemets, English gets straight double quotes.
std::wstring Quoted(const std::wstring& text, bool russian) {
  return russian ? L"«" + text + L"»" : L"\"" + text + L"\"";
}

// Appended to each refusal from BaseFolderProblem; the leading space lets it follow the refusal's
// closing period.
std::wstring ChooseAnother(bool russian) {
  return russian ? L" Выберите другую папку." : L" Choose another folder.";
}

// Only a–z are raised; other characters stay as they are, which is enough for the ASCII device
// names and the superscript digits compared below.
std::wstring UpperAscii(std::wstring s) {
  for (wchar_t& c : s)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return s;
}

// CON, NUL, COM1, LPT¹ …, also with an extension or trailing spaces
// ("nul.txt", "CON "): Windows opens the device instead.
bool IsDeviceName(const std::wstring& name) {
  // The stem is everything before the first dot, or the whole name when there is none: "nul.txt"
  // gives "NUL", and "Con " gives "CON " before the trailing spaces are trimmed.
  std::wstring stem = UpperAscii(name.substr(0, name.find(L'.')));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
    if (stem == device) return true;
  // Only a four-character stem can be a COM or LPT port, so "COM10" and a bare "COM" both return
  // false here.
  if (stem.size() != 4 || (stem.compare(0, 3, L"COM") != 0 && stem.compare(0, 3, L"LPT") != 0))
    return false;
  const wchar_t digit = stem[3];
  // Digits 1 to 9 and the superscripts one, two and three count; "COM0" is not taken as a device.
  return (digit >= L'1' && digit <= L'9') || digit == L'\u00b9' || digit == L'\u00b2' ||
         digit == L'\u00b3';
}

// Where the folder names begin: after "C:\" or "\\server\" (the share is
// a name like the others), or after a leading '\'.
size_t FirstName(const std::wstring& folder) {
  // "C:\App\" gives 3, so names start after the root's backslash. A drive-relative "C:App" fails
  // this test and gives 0 below.
  if (folder.size() >= 3 && folder[1] == L':' && folder[2] == L'\\') return 3;
  // For "\\server\share\" the names start at the server, so the server and share are checked like
  // any other folder name.
  if (folder.size() >= 2 && folder[0] == L'\\' && folder[1] == L'\\') return 2;
  // Relative or empty paths start at 0, and a rooted "\App\" starts at 1.
  return folder.empty() || folder[0] != L'\\' ? 0 : 1;
}

// Checks one path component; empty text means it passes. The empty and dot-step test comes first,
// because "." and ".." also end in a dot and would otherwise get the trailing-dot message.
std::wstring NameProblem(const std::wstring& name, bool russian) {
  if (name.empty() || name == L"." || name == L"..")
    return russian ? L"В пути к папке есть пустое имя или шаг «.» или «..»."
                   : L"The folder's path holds an empty name or a \".\" or \"..\" step.";
  if (name.back() == L'.' || name.back() == L' ')
    return (russian ? L"Имя папки не может оканчиваться точкой или пробелом: "
                    : L"A folder name cannot end in a dot or a space: ") +
           Quoted(name, russian) + L".";
  if (IsDeviceName(name))
    return Quoted(name, russian) +
           (russian ? L" — имя устройства Windows; папкой оно быть не может."
                    : L" is a name Windows keeps for a device; it cannot be a folder.");
  return {};
}

// The folder as the system's full-path call writes it; empty when it
// cannot.
std::wstring FullPath(const std::wstring& folder) {
  // The first call, with no buffer, returns the size needed including the terminator. If the
  // second call reports that size or more, the buffer was too small, and the result is dropped
  // rather than retried.
  const DWORD n = GetFullPathNameW(folder.c_str(), 0, nullptr, nullptr);
  if (n == 0) return {};
  std::wstring full(n, L'\0');
  const DWORD written = GetFullPathNameW(folder.c_str(), n, full.data(), nullptr);
  if (written == 0 || written >= n) return {};
  full.resize(written);
  return full;
}

std::wstring WithSlash(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder;
}

// Accepts only REG_SZ and REG_EXPAND_SZ values; an expandable string is returned as stored,
// without expansion. Returns false when the key or value is missing or has another type.
bool ReadMachineString(const std::wstring& key_name, const wchar_t* value, std::wstring& text) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_name.c_str(), 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS)
    return false;
  DWORD type = 0, bytes = 0;
  bool ok = RegQueryValueExW(key, value, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ);
  if (ok) {
    // One character more than the reported size guarantees a terminator even when the stored data
    // has none; copying through c_str() then stops at the first zero.
    std::wstring buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    ok = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                          &bytes) == ERROR_SUCCESS;
    if (ok) text = buffer.c_str();
  }
  RegCloseKey(key);
  return ok;
}

// The comparison ignores case and adds a trailing backslash to both sides, so "C:\App" and
// "c:\app\" count as the same folder.
bool SameFolder(const std::wstring& a, const std::wstring& b) {
  return _wcsicmp(WithSlash(a).c_str(), WithSlash(b).c_str()) == 0;
}

}  // namespace

// Reads the leading ASCII digits of the RT_RCDATA resource and stops at the first non-digit, so
// "87" gives 87. A missing or unloadable resource leaves the value at 0.
size_t PayloadLongestPath() {
  size_t longest = 0;
  if (HRSRC found = FindResourceW(nullptr, kLongestPathResource, MAKEINTRESOURCEW(10))) {
    HGLOBAL loaded = LoadResource(nullptr, found);
    const char* digits = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    const DWORD size = SizeofResource(nullptr, found);
    for (DWORD i = 0; digits && i < size && digits[i] >= '0' && digits[i] <= '9'; ++i)
      longest = longest * 10 + static_cast<size_t>(digits[i] - '0');
  }
  // The folder-icon step writes one file of its own into the folder.
  const size_t folder_icon =
      std::wcslen(TL_PROGRAM_NAME) + 1 + std::wcslen(layout::kFolderIconIni);
  // The +1 is the backslash between the product's folder and the ini file; for an 11-character
  // program name this gives 11 + 1 + 11 = 23.
  return std::max(longest, folder_icon);
}

size_t LongestBaseFolder() {
  const size_t payload = PayloadLongestPath();
  // A payload path of 80 characters leaves 259 − 80 = 179 for the base folder. A payload at or
  // over the limit gives 0, so every non-empty folder is then too long.
  return payload < kLongestPath ? kLongestPath - payload : 0;
}

std::wstring BaseFolderProblem(const std::wstring& base_folder, bool russian) {
  // The added trailing backslash gives every name, including the last, a closing backslash, so
  // find inside the loop finds one.
  const std::wstring folder = WithSlash(base_folder);
  for (size_t start = FirstName(folder); start < folder.size();) {
    const size_t end = folder.find(L'\\', start);
    const std::wstring problem = NameProblem(folder.substr(start, end - start), russian);
    if (!problem.empty()) return problem + ChooseAnother(russian);
    start = end + 1;
  }
  // Only drive-rooted (3) and UNC (2) paths are compared with the full path; rooted and relative
  // ones skip this check.
  if (FirstName(folder) > 1) {
    // Anything else the system would write otherwise than it is spelled.
    const std::wstring full = FullPath(folder);
    // The comparison is exact. For example, "C:\a/b\" comes back as "C:\a\b\" and is refused.
    if (full != folder)
      return (russian ? L"Windows читает путь к папке не так, как он записан: "
                      : L"Windows reads the folder's path otherwise than it is written: ") +
             Quoted(full, russian) + L"." + ChooseAnother(russian);
  }
  const size_t limit = LongestBaseFolder();
  // The length counts UTF-16 code units, including the trailing backslash.
  if (folder.size() > limit) {
    const std::wstring has = ui::DecimalText(folder.size());
    const std::wstring most = ui::DecimalText(limit);
    return russian ? L"Путь к папке слишком длинный (" + has +
                         L" знаков): чтобы ни один путь установленной программы не был длиннее " +
                         ui::DecimalText(kLongestPath) + L" знаков, в нём может быть не больше " +
                         most + L" знаков." + ChooseAnother(russian)
                   : L"The folder's path is too long (" + has +
                         L" characters): for no path of the installed product to exceed " +
                         ui::DecimalText(kLongestPath) + L" characters, it may have at most " +
                         most + L"." + ChooseAnother(russian);
  }
  return {};
}

std::wstring RegisteredInstallationFolder() {
  std::wstring folder;
  // A missing or empty InstallLocation falls back to the folder of the uninstall command.
  if (!ReadMachineString(layout::UninstallKey(), L"InstallLocation", folder) || folder.empty()) {
    // An entry of an older installer: the folder of its uninstaller.
    std::wstring command;
    if (!ReadMachineString(layout::UninstallKey(), L"UninstallString", command)) return {};
    // For a quoted command, the text between the first quote and the next one is kept:
    // "\"C:\App\Uninstall.exe\" /S" gives C:\App\Uninstall.exe. An unmatched quote keeps the rest
    // of the string.
    if (!command.empty() && command[0] == L'"') {
      const size_t close = command.find(L'"', 1);
      command = command.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
    }
    const size_t slash = command.find_last_of(L'\\');
    if (slash == std::wstring::npos) return {};
    // The folder is everything up to and including the last backslash, so the example gives
    // C:\App\.
    folder = command.substr(0, slash + 1);
  }
  folder = WithSlash(folder);
  // Without its uninstaller the entry names nothing that could be removed.
  const std::wstring uninstaller = folder + layout::kUninstallExe;
  const DWORD attributes = GetFileAttributesW(uninstaller.c_str());
  // A directory with the uninstaller's name does not count either.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
  return folder;
}

std::wstring OtherInstallationProblem(const std::wstring& installation_folder,
                                      const std::wstring& registered, bool russian) {
  // An empty registered folder means nothing is installed yet; the same folder means the run
  // updates that installation.
  if (registered.empty() || SameFolder(installation_folder, registered)) return {};
  const std::wstring name = TL_PROGRAM_NAME;
  return russian ? name + L" уже установлен в папку " + Quoted(registered, russian) +
                       L". Программа установки обновляет его только там; чтобы установить его в "
                       L"другую папку, сначала удалите установленную копию."
                 : name + L" is already installed in " + Quoted(registered, russian) +
                       L". Setup updates it there only; to install it into another folder, "
                       L"remove the installed copy first.";
}

}  // namespace install
