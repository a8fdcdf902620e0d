// The skinned Panel (declared in Controls.h).
#include "Controls.h"

namespace ui {

Panel::Panel(HWND parent, int id, Bounds b, COLORREF color) : color_(color) {
  // WS_EX_CONTROLPARENT lets Tab reach the panel's children; WS_CLIPCHILDREN keeps the fill off
  // them.
  CreateOwn(L"TsPanel", parent, id, b, WS_VISIBLE | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
}

LRESULT Panel::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  // Messages ReflectToChild handles return its result; all others go to the base procedure.
  if (ReflectToChild(msg, wp, lp, result)) return result;
  return Control::WndProc(msg, wp, lp);
}

void Panel::Paint(HDC dc, const RECT& r) { FillSolid(dc, r, color_); }

}  // namespace ui
