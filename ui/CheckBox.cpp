// The skinned CheckBox (declared in Controls.h).
#include "Controls.h"

#include <oleacc.h>

#include <algorithm>

#include "ControlSupport.h"

namespace ui {

using namespace controls;

CheckBox::CheckBox(HWND parent, int id, Bounds b, const std::wstring& caption, bool checked)
    : checked_(checked) {
  CreateOwn(L"TsCheckBox", parent, id, b, WS_VISIBLE | WS_TABSTOP);
  SetText(caption);
}

void CheckBox::SetChecked(bool c) {
  // An unchanged state causes no repaint; setting the state here never runs OnClick.
  if (checked_ == c) return;
  checked_ = c;
  Invalidate();
}

long CheckBox::AccessibleRole(int) const { return ROLE_SYSTEM_CHECKBUTTON; }
long CheckBox::AccessibleState(int) const { return checked_ ? STATE_SYSTEM_CHECKED : 0; }
std::wstring CheckBox::AccessibleAction(int) const { return checked_ ? L"Uncheck" : L"Check"; }
// Posted, not sent: the click runs later from the message loop, through BM_CLICK in WndProc.
void CheckBox::AccessibleDoAction(int) { PostMessageW(hwnd_, BM_CLICK, 0, 0); }

void CheckBox::Click() {
  // A disabled box ignores every route to a click: mouse, space, BM_CLICK and the accessible
  // action.
  if (!Enabled()) return;
  SetChecked(!checked_);
  // OnClick runs after the toggle, so it reads the new state through Checked().
  if (OnClick) OnClick();
}

LRESULT CheckBox::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_GETDLGCODE:
      // Tells dialog navigation to treat this window as a button.
      return DLGC_BUTTON;
    case BM_CLICK:
      Click();
      return 0;
    case BM_GETCHECK:
      return checked_ ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
      // Only BST_CHECKED checks the box; any other value, including BST_INDETERMINATE, unchecks
      // it.
      SetChecked(wp == BST_CHECKED);
      return 0;
    case WM_LBUTTONDOWN:
    // The box takes the focus first, so the click repaints it with its focus mark.
    case WM_LBUTTONDBLCLK:
      ::SetFocus(hwnd_);
      Click();
      return 0;
    case WM_MOUSEMOVE:
      // The first move sets `hot_` and asks for one WM_MOUSELEAVE; tracking is requested again
      // only after the mouse has left.
      if (!hot_) {
        hot_ = true;
        TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, hwnd_, 0};
        TrackMouseEvent(&t);
        Invalidate();
      }
      return 0;
    case WM_MOUSELEAVE:
      hot_ = false;
      Invalidate();
      return 0;
    case WM_KEYUP:
      // Space acts on key release; other keys go on to the default handling.
      if (wp == VK_SPACE) {
        Click();
        return 0;
      }
      break;
    case WM_SETFOCUS:
    // Repaints to draw or remove the focus mark, then falls through so the base still runs
    // OnFocusChange.
    case WM_KILLFOCUS:
      Invalidate();
      break;
  }
  return Control::WndProc(msg, wp, lp);
}

void CheckBox::Paint(HDC dc, const RECT& r) {
  FillSolid(dc, r, ParentColor(hwnd_));
  bool enabled = Enabled();
  int box = S(14);
  // The 14-pixel box is centred vertically in the client area.
  int top = r.top + (r.bottom - r.top - box) / 2;
  RECT b{r.left + S(1), top, r.left + S(1) + box, top + box};
  FillSolid(dc, b, enabled ? (hot_ ? RGB(236, 244, 248) : skin::kLightBack) : RGB(110, 110, 110));
  FrameSolid(dc, b, hot_ ? skin::kAccent : skin::kFrame);
  if (checked_) {
    HPEN pen = CreatePen(PS_SOLID, S(2), enabled ? RGB(30, 30, 30) : RGB(70, 70, 70));
    HGDIOBJ old = SelectObject(dc, pen);
    // Tick points are given at 96 DPI inside the 14-pixel box and scaled with it.
    POINT tick[3] = {{b.left + S(3), b.top + S(7)},
                     {b.left + S(6), b.top + S(10)},
                     {b.left + S(11), b.top + S(3)}};
    Polyline(dc, tick, 3);
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  SelectObject(dc, DefaultFont());
  std::wstring caption = Text();
  RECT text{b.right + S(6), r.top, r.right, r.bottom};
  DrawShadowText(dc, caption, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
                 enabled ? skin::kText : skin::kDisabledText);
  if (ShowsFocusMark(hwnd_)) {
    // The caption is measured so that the focus frame hugs the text, clipped at the control's
    // right edge.
    RECT m{0, 0, 0, 0};
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &m,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    int h = m.bottom - m.top;
    RECT f{text.left - S(2), r.top + (r.bottom - r.top - h) / 2 - S(1),
           std::min<LONG>(text.left + (m.right - m.left) + S(2), r.right),
           r.top + (r.bottom - r.top + h) / 2 + S(1)};
    FrameSolid(dc, f, skin::kAccent);
  }
}

}  // namespace ui
