// The skinned Picture (declared in Controls.h).
#include "Controls.h"

#include <gdiplus.h>

namespace ui {

Picture::Picture(HWND parent, int id, Bounds b, const wchar_t* png_resource, COLORREF back)
    : picture_(LoadPngResource(png_resource)), back_(back) {
  CreateOwn(L"TsImage", parent, id, b, WS_VISIBLE);
}

Picture::~Picture() = default;

void Picture::Paint(HDC dc, const RECT& r) {
  FillSolid(dc, r, back_);
  // The picture is stretched over the whole client area.
  DrawPicture(dc, picture_.get(), r.left, r.top, r.right - r.left, r.bottom - r.top);
}

}  // namespace ui
