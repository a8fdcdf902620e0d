// What an installation left on the machine, read back for the tests: the
// payload's directory, files' CRC-32, shell links, registry values, the
// settings file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace insttest {

struct PayloadEntry {
  std::wstring name;  // with '\' separators; folders end in '\'
  uint32_t crc32 = 0;
  bool folder = false;
};
// The central directory of a ZIP file (names as stored, ASCII).
std::vector<PayloadEntry> ReadZipDirectory(const std::wstring& zip_path);

// CRC-32 of a file's bytes; false when it cannot be read.
bool FileCrc32(const std::wstring& path, uint32_t& crc);
bool Exists(const std::wstring& path);

struct LinkInfo {
  bool loaded = false;
  std::wstring target, working_folder, description, arguments;
};
LinkInfo ReadLink(const std::wstring& lnk_path);

// A shell folder (CSIDL) without trailing '\'.
std::wstring ShellFolder(int csidl);
// The .lnk files of a folder (names only).
std::vector<std::wstring> LinksIn(const std::wstring& folder);

// A REG_SZ value under HKEY_LOCAL_MACHINE; false when missing.
bool ReadMachineString(const std::wstring& key, const std::wstring& name, std::wstring& value);
bool MachineKeyExists(const std::wstring& key);

std::string ReadBytes(const std::wstring& path);

// A new folder below the temporary folder, its name starting with
// `prefix`; ends in '\'.
std::wstring FreshFolder(const wchar_t* prefix);

// Top-level windows of any process with this exact caption.
HWND FindWindowByCaption(const std::wstring& caption);

// The access list (DACL) of a file or folder as SDDL text ("" when unreadable).
std::wstring DaclText(const std::wstring& path);
// Whether this file system keeps the access list a folder was created with
// (Wine keeps it only where the Unix file system has extended attributes).
bool FileSystemKeepsAccessLists();

// Folders of our installer's temporary archives left in the temporary folder.
std::vector<std::wstring> LeftoverTemporaryFolders();

}  // namespace insttest
