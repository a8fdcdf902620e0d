/*
 * Window-free string rules for the wizard: cutting a text, the refusal message, the refused
 * Windows names, and the installation and base folder values, each kept with a trailing backslash.
 */
#include "WizardRules.h"

#include <windows.h>

#include <cwchar>

namespace wizard {

// Shorter texts come back whole; a longer one keeps its first 255 characters.
std::wstring ShortText(const std::wstring& text) { return text.substr(0, 255); }

std::wstring AdminRefusalText(const std::wstring& program_name_with_tl) {
  return L"You must be an administrator of this PC\r       to install " + program_name_with_tl +
         L" !";
}

bool IsUnsupportedOS(const std::wstring& os_name) {
  static const wchar_t* const kRefused[] = {L"Windows 95",      L"Windows 98",
                                            L"Windows Me",      L"Windows NT 3.51",
                                            L"Windows NT 4.0",  L"Windows 2000"};
  // Exact, case-sensitive match of the whole name; a name not in the list, even one that only adds
  // a suffix, is accepted.
  for (const wchar_t* name : kRefused) {
    if (os_name == name) return true;
  }
  return false;
}

FolderValues DefaultFolders(const std::wstring& program_files, const std::wstring& program_name) {
  return {program_files + L"Telvoria\\" + program_name + L"\\", program_files + L"Telvoria\\"};
}

FolderValues ChosenFolders(const std::wstring& chosen, const std::wstring& program_name) {
  // A drive root comes with its backslash ("D:\"); other folders without.
  if (chosen.size() < 4) return {chosen + program_name + L"\\", chosen};
  return {chosen + L"\\" + program_name + L"\\", chosen + L"\\"};
}

bool InstalledFolders(const std::wstring& installation, const std::wstring& program_name,
                      FolderValues& values) {
  const std::wstring tail = L"\\" + program_name + L"\\";
  // The tail is compared case-insensitively: "C:\Apps\Prog\" with Prog matches "\Prog\", and the
  // base keeps the backslash before it, "C:\Apps\". A path no longer than the tail fails.
  if (installation.size() <= tail.size() ||
      _wcsicmp(installation.c_str() + installation.size() - tail.size(), tail.c_str()) != 0)
    return false;
  values = {installation, installation.substr(0, installation.size() - tail.size() + 1)};
  return true;
}

}  // namespace wizard
