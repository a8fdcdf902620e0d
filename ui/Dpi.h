// Screen density. The forms are laid out in pixels at 96 dots per inch
// (100 %); every length goes through Scale on its way to the screen, so
// that at 125, 150 or 200 % the installer looks the same, only larger.
// The application lays out at one density at a time: the system's at
// start, then that of the monitor its window is on (WM_DPICHANGED). The
// calls that tell a window's density exist from Windows 10 on; they are
// looked up when the program runs, so that it still starts on Windows XP.
#pragma once

#include <windows.h>

namespace ui::dpi {

constexpr int kBase = 96;
// WM_DPICHANGED (Windows 8.1 on; the headers declare it only for newer
// targets than ours).
constexpr UINT kDpiChangedMessage = 0x02E0;

// The density the application lays out at now.
int Current();
void SetCurrent(int dpi);

// A length given at 96 DPI, at the current density.
int Scale(int length);
// The same for a pixel line (a frame, a shadow): at least one pixel.
int Line(int width);

// The system's density (what GetDeviceCaps reports for the screen).
int System();
// The density of the monitor `hwnd` is on, where the system can tell it;
// the system's density otherwise.
int ForWindow(HWND hwnd);

// AdjustWindowRectEx for a density (the frame's metrics at that density
// where the system offers them).
void AdjustWindowRect(RECT& r, DWORD style, DWORD ex_style, int dpi);

}  // namespace ui::dpi
