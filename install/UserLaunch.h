// Starting the installed product (or a text for the user to read) from the
// elevated installer as the user who sits at the desktop: through the
// desktop's own shell, so that it runs with the user's unelevated token.
// A program started by the installer directly would run as administrator:
// files it saves belong to the administrators, and Explorer's drag and
// drop into it is refused.
#pragma once

#include <windows.h>

#include <string>

namespace install {

enum class LaunchWay {
  DesktopShell,  // handed to the desktop's shell (Explorer's process)
  Direct,        // started by the installer itself, as before
  Failed,        // neither way started it
};

// Whether this process runs with an elevated token. False on Windows XP,
// which knows no elevation (the question is not understood there).
bool RunsElevated();

// Opens `file` (a program or a document) with `folder` as its working
// folder: through the desktop's shell when this process runs `elevated`
// and the desktop's shell can be reached, else with ShellExecute as always
// (a process that is not elevated runs as the user already).
LaunchWay LaunchAsDesktopUser(HWND owner, const std::wstring& file, const std::wstring& folder,
                              bool elevated = RunsElevated());

// Gives the user this process runs for (the same user at the desktop, whose
// unelevated programs are not administrators) read access to `file`, a
// file the installer wrote into its private folder for the user to read;
// the administrators and the system keep full access, nobody else gets
// any. False when the access list cannot be set.
bool LetTheUserRead(const std::wstring& file);

// The desktop's shell alone: false when there is none to reach (no
// Explorer, another shell, Windows XP's older one) or it refused.
bool OpenThroughDesktopShell(const std::wstring& file, const std::wstring& folder);

}  // namespace install
