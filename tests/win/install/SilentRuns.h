// Runs of the installer and the uninstaller from outside, as an
// administrator's script starts them: to their end, watched for windows,
// with their exit codes and logs.
#pragma once

#include <windows.h>

#include <string>

namespace insttest {

// The user's temporary folder, ending in '\'.
std::wstring TemporaryFolder();
// A message box of any process (the uninstaller's copy is another one).
bool AnyMessageBox();

struct Ended {
  DWORD exit_code = STILL_ACTIVE;
  bool window = false;  // a window of the program, or any message box
};

// Runs `exe` with `args` to its end, watching for windows all along: its
// own, and any message box (the uninstaller's copy is another process)
// unless `others_boxes` is false (another program shows one meanwhile).
Ended RunWatched(const std::wstring& exe, const std::wstring& args, const std::wstring& folder,
                 bool others_boxes = true);
// The installer under test, copied as a user would download it.
std::wstring Installer();
Ended InstallSilently(const std::wstring& args, bool others_boxes = true);
// Runs the entry's QuietUninstallString as the list of installed programs
// would (from the installation folder) and waits until the folder is gone
// and the uninstaller's copy, which removes it and the folders above it
// that the installer made, has ended.
Ended UninstallSilently(const std::wstring& folder);
// Whether a process named Uninstall.exe runs (the copy ends a moment
// after the removal).
bool AnUninstallerRuns();
// The log as text; empty (and a failure) when it is no valid UTF-8.
std::wstring ReadLog(const std::wstring& path);
void ExpectInLog(const std::wstring& log, const std::wstring& part);

}  // namespace insttest
