// The skinned GroupBox (declared in Controls.h).
#include "Controls.h"

#include <oleacc.h>

#include "ControlSupport.h"

namespace ui {

using namespace controls;

GroupBox::GroupBox(HWND parent, int id, Bounds b, const std::wstring& caption, COLORREF color)
    : Panel(parent, id, b, color) {
  SetText(caption);
}

long GroupBox::AccessibleRole(int) const { return ROLE_SYSTEM_GROUPING; }

void GroupBox::Paint(HDC dc, const RECT& r) {
  FillSolid(dc, r, color_);
  SelectObject(dc, BoldFont());
  std::wstring caption = Text();
  RECT m{0, 0, 0, 0};
  // DT_CALCRECT only measures the caption in the bold font, without drawing it.
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &m,
            DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  int th = m.bottom - m.top;
  // The frame starts half a text height down, so its top line runs through the middle of the
  // caption.
  RECT frame{r.left, r.top + th / 2, r.right, r.bottom};
  FrameSolid(dc, frame, skin::kFrame);
  RECT title{r.left + S(8), r.top, r.left + S(8) + (m.right - m.left) + S(8), r.top + th};
  // The caption's strip, starting eight scaled pixels in and sixteen wider than the text, is
  // filled with the panel colour to hide the frame line behind it.
  FillSolid(dc, title, color_);
  RECT text = title;
  text.left += S(4);
  DrawShadowText(dc, caption, text, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX, skin::kWhite);
}

}  // namespace ui
