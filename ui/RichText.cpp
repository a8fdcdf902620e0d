// The skinned RichText (declared in Controls.h).
#include "Controls.h"

#include <richedit.h>

#include "ControlSupport.h"
#include "Dpi.h"

namespace ui {

using namespace controls;

RichText::RichText(HWND parent, int id, Bounds b, COLORREF back) {
  static HMODULE rich = LoadLibraryW(L"msftedit.dll");
  (void)rich;
  CreateSystem(MSFTEDIT_CLASS, parent, id, b,
               WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
                   ES_NOHIDESEL);
  SendMessageW(hwnd_, EM_SETBKGNDCOLOR, 0, back);
  CHARFORMAT2W cf{};
  cf.cbSize = sizeof(cf);
  cf.dwMask = CFM_FACE | CFM_SIZE | CFM_COLOR | CFM_CHARSET | CFM_BOLD;
  cf.yHeight = 8 * 20;
  cf.crTextColor = RGB(0, 0, 0);
  cf.bCharSet = RUSSIAN_CHARSET;
  lstrcpynW(cf.szFaceName, L"MS Sans Serif", LF_FACESIZE);
  SendMessageW(hwnd_, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&cf));
  FitText();
}

void RichText::FitText() {
  // The box draws its text at the system's density: where the window is at
  // another, a zoom makes up the difference (100 % otherwise).
  const int system = dpi::System(), current = dpi::Current();
  if (current == system) {
    SendMessageW(hwnd_, EM_SETZOOM, 0, 0);
  } else {
    SendMessageW(hwnd_, EM_SETZOOM, current, system);
  }
  // A little air between the frame and the text.
  RECT r;
  GetClientRect(hwnd_, &r);
  InflateRect(&r, -S(6), -S(4));
  SendMessageW(hwnd_, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&r));
}

void RichText::ApplyDpi() {
  // Not its font: the licence keeps its own formatting.
  Place();
  FitText();
}

LRESULT RichText::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_GETDLGCODE: {
      // Read-only text: Tab leaves the box, Enter and Esc belong to the form.
      LRESULT code = DefaultProc(msg, wp, lp);
      return code & ~static_cast<LRESULT>(DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE);
    }
    case WM_PAINT: {
      // The focus mark: a frame in the accent colour inside the box, in
      // the margin around the text.
      LRESULT r = DefaultProc(msg, wp, lp);
      if (ShowsFocusMark(hwnd_)) FrameClientArea(hwnd_, 2);
      return r;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      LRESULT r = Control::WndProc(msg, wp, lp);
      Invalidate();
      return r;
    }
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN: {
      // Scrolling moves the frame's lines with the text: draw it anew.
      LRESULT r = Control::WndProc(msg, wp, lp);
      if (ShowsFocusMark(hwnd_)) Invalidate();
      return r;
    }
  }
  return Control::WndProc(msg, wp, lp);
}

}  // namespace ui
