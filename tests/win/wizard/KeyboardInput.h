// Keyboard input for the tests that drive the installer from the keyboard
// alone: real key presses (SendInput), which reach the window that has the
// focus as a user's would, with Shift and Alt held as a user holds them.
#pragma once

#include <windows.h>

#include <initializer_list>

namespace wiztest {

// Presses and releases `vk` while the modifier keys `held` are down.
inline void PressKey(UINT vk, std::initializer_list<UINT> held = {}) {
  INPUT inputs[8] = {};
  int n = 0;
  auto add = [&](UINT key, bool up) {
    INPUT& in = inputs[n++];
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = static_cast<WORD>(key);
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    if (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN)
      in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
  };
  for (UINT m : held) add(m, false);
  add(vk, false);
  add(vk, true);
  for (auto it = held.end(); it != held.begin();) add(*--it, true);
  SendInput(static_cast<UINT>(n), inputs, sizeof(INPUT));
  Sleep(150);  // let the installer take the keys before the next step looks
}

// The colour the screen shows at a point.
inline COLORREF ScreenPixel(int x, int y) {
  HDC screen = GetDC(nullptr);
  COLORREF c = GetPixel(screen, x, y);
  ReleaseDC(nullptr, screen);
  return c;
}

}  // namespace wiztest
