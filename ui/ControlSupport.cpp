// What the skinned controls share (ControlSupport.h).
#include "ControlSupport.h"

#include "Controls.h"
#include "Dpi.h"
#include "Form.h"
#include "Skin.h"

namespace ui {

namespace controls {

// Lengths given at 96 DPI, at the current density.
int S(int length) { return dpi::Scale(length); }

// The form a control belongs to: its nearest ancestor that is a form.
Form* OwningForm(HWND hwnd) {
  for (HWND w = GetParent(hwnd); w; w = GetParent(w)) {
    if (Form* form = Form::FromHandle(w)) return form;
  }
  return nullptr;
}

// The focus mark of a system control, drawn over its client area's edge
// after it painted itself: `lines` frames, one inside the other.
void FrameClientArea(HWND hwnd, int lines) {
  HDC dc = GetDC(hwnd);
  RECT c;
  GetClientRect(hwnd, &c);
  for (int i = 0; i < lines; ++i) {
    FrameSolid(dc, c, skin::kAccent);
    InflateRect(&c, -dpi::Line(1), -dpi::Line(1));
  }
  ReleaseDC(hwnd, dc);
}

// Whether `hwnd` has the focus and the focus marks are to be shown.
bool ShowsFocusMark(HWND hwnd) { return GetFocus() == hwnd && Form::FocusCuesShown(); }

// The colour a transparent control paints behind itself: its parent's.
COLORREF ParentColor(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  if (auto* panel = dynamic_cast<Panel*>(Control::FromHandle(parent))) return panel->Color();
  if (Form* form = Form::FromHandle(parent)) return form->BackgroundColor();
  return skin::kPanel;
}

}  // namespace controls

}  // namespace ui
