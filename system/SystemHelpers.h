// Small operating-system services of the installer. Free functions without
// state; each call stands alone.
#pragma once

#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace app {

// Raised for platform failures that the message loop's default handler shows
// (a missing resource, a file that cannot be created).
class PlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The system's text for an error code, without the trailing line break.
std::string SystemMessage(DWORD code);

// Writes the raw-data resource `res_name` of our own module to `file_name`,
// replacing an existing file. Throws PlatformError.
void SaveResourceToFile(const std::wstring& res_name, const std::wstring& file_name);

// Loads the raw-data resource `res_name` (RTF) into the rich-edit `box`,
// replacing its contents. A missing resource leaves the box empty.
void LoadLicenseText(const std::wstring& res_name, HWND box);

// The Windows name ("Windows 7"), or empty for a version we do not name.
std::wstring GetOSName();

// Creates every missing folder of `path`; true when all exist afterwards.
bool CreateFolderPath(const std::wstring& path);

// Terminates every process running `exe_name` (exit code 0, not waited
// for). Returns the result of the last termination tried, 0 when none.
int KillProcessByExeName(const std::wstring& exe_name);

// The stored (long) name of the last component of `path`; the name as
// written when the file cannot be found.
std::wstring FindLongName(const std::wstring& path);
// `path` made absolute, with each component's long name.
std::wstring ExpandToLongPath(const std::wstring& path);
// The temporary folder as the system reports it, ending in '\'.
std::wstring GetTempDirectory();
// The folder of a CSIDL ending in '\'; empty when the lookup fails.
std::wstring GetShellFolder(int csidl);
// Indexes 0-32: shell folders (empty when the system cannot name one);
// 33: the temporary folder in long form; other indexes leave `path`
// unchanged.
void GetSpecialFolder(uint8_t index, std::wstring& path);

// Waits `milliseconds` while dispatching every message of the application.
void Delay(int16_t milliseconds);

}  // namespace app
