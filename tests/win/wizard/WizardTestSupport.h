// Shared pieces of the wizard's Windows tests: options, paths, the
// installer under test and small window helpers on top of the driver.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "Driver.h"

namespace wiztest {

extern std::wstring g_installer;  // --installer=PATH (Windows path)
extern std::wstring g_winver;     // --winver=winxp|win2k|win7|win8 for the installer
extern std::wstring g_language;   // --language=ru|en

// Z:\... for a Linux path.
std::wstring FromLinuxPath(const std::string& path);
// TL_SOURCE_DIR / TL_BUILD_DIR as Windows paths, ending in '\'.
std::wstring SourceDir();
std::wstring BuildDir();
std::string ReadFileBytes(const std::wstring& path);

// Copies the installer into a fresh folder of its own and starts it, with
// the Windows version Wine reports to it set as asked. `before_launch` runs
// after the copy, just before the start (a test sets the environment the
// installer inherits there).
tldriver::Process StartInstaller(std::wstring* folder = nullptr,
                                 const std::function<void()>& before_launch = nullptr);

// The child of `form` with control id `id` (null when there is none).
HWND Child(HWND form, int id);
// A top-level window of `pid` of class `cls`, visible or not.
HWND FindTop(DWORD pid, const std::wstring& cls);
// The page form window of class `cls` below the host.
HWND Page(HWND host, const std::wstring& cls);
bool Checked(HWND check_box);
std::vector<std::wstring> ComboItems(HWND combo);
int ComboSelection(HWND combo);
HWND FocusOf(HWND top);
// Splits a text at '\n' (a trailing '\n' gives no empty last line).
std::vector<std::wstring> Lines(const std::wstring& text);
// Saves a screenshot of `window` under <build>/screens/.
void Screenshot(HWND window, const std::wstring& name);
// Waits for a message box of `pid`, checks nothing, returns it.
HWND WaitBox(DWORD pid, DWORD timeout_ms = 10000);
// Presses Yes/No/OK of `box` and waits for it to go.
void Answer(HWND box, int id);
// Closes every Notepad window (the description opens one).
void CloseNotepads();

}  // namespace wiztest
