// Paths the uninstaller works with: its own file, the shell folders an
// installation puts links into, the settings folder.
#pragma once

#include <string>

namespace uninstall {

// This program's file; empty when it cannot be read.
std::wstring ModulePath();

// The folder part of a path, with its trailing '\'.
std::wstring FolderOf(const std::wstring& path);
// `path` without a trailing '\' (a drive's root keeps it).
std::wstring WithoutTrailingSlash(std::wstring path);
// The long form of an existing path; `path` itself otherwise.
std::wstring LongPath(const std::wstring& path);

bool Exists(const std::wstring& path);

// A shell folder as the installer looks it up (through the folder's item
// list), without a trailing '\'; empty when the lookup fails.
std::wstring ShellFolder(int csidl);
// The user's application-data folder without a trailing '\'; empty when
// the lookup fails.
std::wstring AppDataFolder();
// The folder of the settings file, ending in '\'; empty when the
// application-data folder is unknown.
std::wstring SettingsFolder();

}  // namespace uninstall
