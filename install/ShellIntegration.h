// The installation's traces in the Windows shell: links, the entry in the
// list of installed programs, the taskbar pin and the folder icon.
#pragma once

#include <windows.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace install {

// Raised when a link folder cannot be created or the shell's link object
// is not available.
class ShellError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// Raised when the uninstall key or one of its values cannot be written.
class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The link file for `link_name`: the whole name followed by ".lnk" (a dot in
// the name is part of it). When that file exists, "<name>(1).lnk",
// "<name>(2).lnk", ... until a free name.
std::wstring FreeLinkFileName(const std::wstring& link_name,
                              const std::function<bool(const std::wstring&)>& exists);

// Saves a shell link to `target` (working folder: the target's folder) as
// FreeLinkFileName(link_name) and returns that file name (empty when the
// save failed). Throws ShellError when the shell's link object cannot be
// created.
std::wstring CreateShellLink(const std::wstring& target, const std::wstring& link_name,
                     const std::wstring& arguments, const std::wstring& description);

// Loads the shell's link object once and lets it go, so that the first
// link of the run does not pay for loading it.
void PrepareShellLinks();

// The path of a shell folder (CSIDL) without a trailing '\', looked up
// through its item-id list; empty when the lookup fails.
std::wstring ShellFolderPath(HWND owner, int csidl);

// Deletes `path` when it exists; false only when it exists and stays.
bool DeleteIfExists(const std::wstring& path);

// The values of the product's entry in the list of installed programs.
struct UninstallValues {
  std::wstring display_icon;
  std::wstring display_name;
  std::wstring uninstall_string;
  std::wstring quiet_uninstall_string;  // the uninstaller without questions
  std::wstring display_version;
  std::wstring publisher;
  std::wstring install_location;
  std::wstring url_info_about;
  DWORD estimated_size_kb = 0;  // what the installation takes on disk
  // The links went to the folders every user sees (the uninstaller of any
  // user then removes them there).
  bool all_users = false;
};
// The names of every value WriteUninstallEntry writes (for the journal).
std::vector<std::wstring> UninstallValueNames();

// Writes the values under HKLM\...\Uninstall\<program name>, text values as
// REG_SZ, EstimatedSize, NoModify (1), NoRepair (1) and AllUsers (0 or 1) as
// REG_DWORD; other
// values stay. Throws RegistryError.
void WriteUninstallEntry(const UninstallValues& values);

// Runs every verb of `folder`\`file_name` whose name is the string
// `verb_text_id` of shell32 (5386: pin to the taskbar). Never raises: a
// system without such a verb simply gets nothing. True when a verb ran.
bool InvokeShellVerb(const std::wstring& folder, const std::wstring& file_name, int verb_text_id);

// Gives `folder` the icon `icon_index` of `icon_file` (desktop.ini through
// the shell). Failures are ignored.
void SetFolderIcon(const std::wstring& folder, const std::wstring& icon_file, int icon_index);

}  // namespace install
