/*
 * Reads the UninstallString of the product's key under HKLM and classifies the entry as missing,
 * unreadable, naming this folder or naming another. RemoveRegistration deletes the key, and
 * RegistrationName gives its full name for the report.
 */
#include "Registration.h"

#include <windows.h>

#include "HandleOwner.h"
#include "InstallLayout.h"
#include "SystemPaths.h"
#include "UninstallRules.h"

namespace uninstall {

namespace {

constexpr wchar_t kUninstallValue[] = L"UninstallString";

// The entry's command; false when the key is there but the value cannot
// be read as text. `present` tells whether there is a key at all.
bool ReadCommand(bool& present, std::wstring& command) {
  present = false;
  ui::unique_any<HKEY, RegCloseKey> key;
  LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, install::layout::UninstallKey().c_str(), 0,
                              KEY_READ, key.put());
  // No key at all is a readable state: the function returns true with present false, which
  // RegistrationOf turns into kMissing.
  if (opened == ERROR_FILE_NOT_FOUND) return true;
  present = true;
  // Any other failure to open, such as access denied, counts as an entry that is present but
  // unreadable.
  if (opened != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key.get(), kUninstallValue, nullptr, &type, nullptr, &size) !=
          ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return false;
  }
  // One extra character so that the text ends with a null even when the stored value has none.
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key.get(), kUninstallValue, nullptr, nullptr,
                       reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS) {
    return false;
  }
  // The returned size is in bytes: a 20-byte value gives 10 characters. A stored terminating null
  // among them is cut off next.
  text.resize(size / sizeof(wchar_t));
  size_t end = text.find(L'\0');
  if (end != std::wstring::npos) text.resize(end);
  command = text;
  return true;
}

}  // namespace

RegistrationState RegistrationOf(const std::wstring& install_folder) {
  RegistrationState state;
  bool present = false;
  std::wstring command;
  if (!ReadCommand(present, command)) {
    state.registration = Registration::kUnreadable;
    return state;
  }
  if (!present) {
    state.registration = Registration::kMissing;
    return state;
  }
  // The installer writes the long form; a short form names the same file.
  std::wstring program = CommandProgram(command);
  if (!program.empty() && NamesUninstaller(LongPath(program), LongPath(install_folder))) {
    state.registration = Registration::kThisFolder;
    return state;
  }
  state.registration = Registration::kOtherFolder;
  std::wstring folder = ParentFolder(program);
  // With no folder to show, the report names the whole command instead.
  state.registered_folder = folder.empty() ? command : folder;
  return state;
}

bool RemoveRegistration() {
  LONG deleted = RegDeleteKeyW(HKEY_LOCAL_MACHINE, install::layout::UninstallKey().c_str());
  // A key that is already gone counts as removed.
  return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
}

std::wstring RegistrationName() {
  return L"HKEY_LOCAL_MACHINE\\" + install::layout::UninstallKey();
}

}  // namespace uninstall
