// The skinned ShadowLabel (declared in Controls.h).
#include "Controls.h"

#include <oleacc.h>

#include "ControlSupport.h"
#include "Dpi.h"

namespace ui {

using namespace controls;

ShadowLabel::ShadowLabel(HWND parent, int id, Bounds b, const std::wstring& text, UINT align,
                         COLORREF color, HFONT font)
    : align_(align), color_(color), font_(font ? font : DefaultFont()) {
  CreateOwn(L"TsLabelFX", parent, id, b, WS_VISIBLE);
  SetText(text);
}

LRESULT ShadowLabel::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  // HTTRANSPARENT passes mouse input to the window beneath the label.
  if (msg == WM_NCHITTEST) return HTTRANSPARENT;
  return Control::WndProc(msg, wp, lp);
}

long ShadowLabel::AccessibleRole(int) const { return ROLE_SYSTEM_STATICTEXT; }
long ShadowLabel::AccessibleState(int) const { return STATE_SYSTEM_READONLY; }

void ShadowLabel::Paint(HDC dc, const RECT& r) {
  FillSolid(dc, r, ParentColor(hwnd_));
  // A font from SkinFont is swapped for its twin at the current density; any other font is used as
  // given.
  SelectObject(dc, AtCurrentDpi(font_));
  RECT text = r;
  // Shrinking by the shadow's offset keeps the shadow, drawn one line right and down, inside the
  // label.
  text.right -= dpi::Line(1);
  text.bottom -= dpi::Line(1);
  DrawShadowText(dc, Text(), text, align_ | DT_NOPREFIX | DT_END_ELLIPSIS, color_);
}

}  // namespace ui
