/*
 * Keeps the density the application lays out at in one value, read from the screen on first use
 * and replaced by SetCurrent, and scales 96-DPI lengths to it. The per-window calls are found in
 * user32 by name at run time, each looked up once. Where a call is absent, the system-wide
 * equivalent is used.
 */
#include "Dpi.h"

namespace ui::dpi {

namespace {
// Zero means the density has not been read yet; Current fills it from System on its first call.
int current = 0;

template <class Fn>
Fn User32Function(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
                : nullptr;
}
}  // namespace

int System() {
  HDC screen = GetDC(nullptr);
  int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : kBase;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kBase;
}

int Current() {
  if (current == 0) current = System();
  return current;
}

void SetCurrent(int dpi) { current = dpi > 0 ? dpi : kBase; }

// MulDiv rounds rather than truncating: a length of 10 at 120 DPI gives 10*120/96 = 12.5, which
// becomes 13.
int Scale(int length) { return MulDiv(length, Current(), kBase); }

int Line(int width) {
  int scaled = Scale(width);
  return scaled < 1 ? 1 : scaled;
}

int ForWindow(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static auto get = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
  UINT dpi = get && hwnd ? get(hwnd) : 0;
  return dpi ? static_cast<int>(dpi) : System();
}

void AdjustWindowRect(RECT& r, DWORD style, DWORD ex_style, int dpi) {
  using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static auto adjust = User32Function<AdjustForDpiFn>("AdjustWindowRectExForDpi");
  // When the call is missing or fails, the frame is measured at the system's density instead.
  if (adjust && adjust(&r, style, FALSE, ex_style, static_cast<UINT>(dpi))) return;
  AdjustWindowRectEx(&r, style, FALSE, ex_style);
}

}  // namespace ui::dpi
