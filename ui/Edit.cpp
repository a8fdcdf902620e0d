// The skinned Edit (declared in Controls.h).
#include "Controls.h"

#include <oleacc.h>

#include "ControlSupport.h"

namespace ui {

using namespace controls;

// The brush is made once from the back colour and handed back on every colour message; the
// destructor frees it.
Edit::Edit(HWND parent, int id, Bounds b, bool read_only, COLORREF back, COLORREF text)
    : back_(back), text_(text), brush_(CreateSolidBrush(back)) {
  CreateSystem(L"Edit", parent, id, b,
               WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | (read_only ? ES_READONLY : 0));
}

Edit::~Edit() { DeleteObject(brush_); }

// While the edit stands in for another control, screen readers see a combo box whose value is that
// control's text.
void Edit::StandFor(Control* shown, const std::wstring& name) {
  shown_ = shown;
  SetAccessibleName(name);
}

long Edit::AccessibleRole(int) const { return shown_ ? ROLE_SYSTEM_COMBOBOX : 0; }

std::wstring Edit::AccessibleValue(int) const { return shown_ ? shown_->Text() : Text(); }

LRESULT Edit::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
    case WM_NCPAINT: {
      // The focus mark: the frame in the accent colour. The edit draws its
      // frame either around its client area or at its edge, by system.
      LRESULT r = DefaultProc(msg, wp, lp);
      if (ShowsFocusMark(hwnd_)) {
        // With WS_BORDER the frame lies in the non-client area, so the accent frame is drawn there
        // on WM_NCPAINT; without it the frame is drawn inside the client area on WM_PAINT.
        const bool outside = (GetWindowLongW(hwnd_, GWL_STYLE) & WS_BORDER) != 0;
        if (msg == WM_NCPAINT && outside) {
          HDC dc = GetWindowDC(hwnd_);
          RECT w;
          GetWindowRect(hwnd_, &w);
          FrameSolid(dc, RECT{0, 0, w.right - w.left, w.bottom - w.top}, skin::kAccent);
          ReleaseDC(hwnd_, dc);
        } else if (msg == WM_PAINT && !outside) {
          FrameClientArea(hwnd_, 1);
        }
      }
      return r;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      LRESULT r = Control::WndProc(msg, wp, lp);
      // RDW_FRAME makes the non-client frame repaint as well, so the focus mark appears or goes as
      // the focus changes.
      RedrawWindow(hwnd_, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
      return r;
    }
  }
  return Control::WndProc(msg, wp, lp);
}

bool Edit::Reflected(UINT msg, WPARAM wp, LPARAM, LRESULT& result) {
  // Answers the colour messages the parent reflects to it; a read-only edit asks with
  // WM_CTLCOLORSTATIC, so both are handled the same way.
  if (msg != WM_CTLCOLOREDIT && msg != WM_CTLCOLORSTATIC) return false;
  HDC dc = reinterpret_cast<HDC>(wp);
  SetBkColor(dc, back_);
  SetTextColor(dc, text_);
  result = reinterpret_cast<LRESULT>(brush_);
  return true;
}

}  // namespace ui
