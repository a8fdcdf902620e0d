// Test driver for the installer's windows: start a program, find its
// top-level and child windows by class, caption or control id, read texts,
// check visibility, press buttons, take screenshots.
//
// Buttons are pressed with PostMessage: a SendMessage that opens a modal box
// in the installer would block the driver until someone closed the box.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tldriver {

struct Process {
  HANDLE handle = nullptr;
  DWORD pid = 0;
};

// Starts `exe` with `args` (the command line after the program name).
Process Launch(const std::wstring& exe, const std::wstring& args = L"",
               const std::wstring& folder = L"");
// Waits for the process to end; its exit code, or STILL_ACTIVE on timeout.
DWORD WaitExit(const Process& p, DWORD timeout_ms);
void Kill(const Process& p);
void Close(Process& p);

// Visible top-level windows of a process (pid 0: of any process).
std::vector<HWND> TopWindows(DWORD pid);
// Waits for a visible top-level window of `pid` whose class and caption
// match (an empty string matches anything). Null on timeout.
HWND WaitForWindow(DWORD pid, const std::wstring& class_name, const std::wstring& caption,
                   DWORD timeout_ms);
// Waits until `hwnd` is hidden or destroyed.
bool WaitGone(HWND hwnd, DWORD timeout_ms);
// Waits until `predicate` holds, polling every 20 ms.
template <class Pred>
bool WaitUntil(Pred predicate, DWORD timeout_ms) {
  DWORD start = GetTickCount();
  while (!predicate()) {
    if (GetTickCount() - start > timeout_ms) return false;
    Sleep(20);
  }
  return true;
}

// Depth-first search among the descendants of `parent`.
HWND FindChild(HWND parent, const std::wstring& class_name, const std::wstring& text);
HWND FindChildById(HWND parent, int id);
std::vector<HWND> Children(HWND parent);  // all descendants, in Z order

std::wstring ClassOf(HWND hwnd);
std::wstring Text(HWND hwnd);
bool Visible(HWND hwnd);  // the window and all its parents are visible
bool Enabled(HWND hwnd);
RECT ScreenRect(HWND hwnd);

void Click(HWND button);  // BM_CLICK, posted
void PostClose(HWND window);  // WM_CLOSE, posted
void PostKey(HWND window, UINT vk);

// A standard message box (class #32770) of `pid`; its text and buttons.
HWND WaitForMessageBox(DWORD pid, DWORD timeout_ms);
std::wstring MessageBoxText(HWND box);
HWND MessageBoxButton(HWND box, int id);  // IDOK, IDYES, IDNO...

// Saves what `window` shows on the screen (or the whole screen when null)
// as a PNG file.
bool SaveScreenshot(HWND window, const std::wstring& png_path);

}  // namespace tldriver
