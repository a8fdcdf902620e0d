/*
 * Implements the skin's shared drawing helpers: a cache of GDI fonts keyed by face, size, weight
 * and density, and PNG loading from the module's raw-data resources into GDI+ bitmaps. It also
 * provides image lists built on those bitmaps, a double-buffered paint scope, and small fill,
 * frame and shadowed-text routines. Fonts are created on first request and kept for the life of
 * the process. A reverse map lets a cached font be found again at another density. GDI+ must be
 * started with StartGraphics before any bitmap is loaded or drawn. BufferedPaint wraps one
 * WM_PAINT: controls draw into its memory DC, and its destructor copies the result to the window.
 */
#include "Skin.h"

#include "Dpi.h"

#include <algorithm>
#include <map>
#include <tuple>

#include <objbase.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstring>

namespace ui {

void StartGraphics() {
  static ULONG_PTR token = 0;
  // The static token guards repeat calls; if startup fails it stays 0 and a later call tries
  // again.
  if (token) return;
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
}

namespace {
struct FontKey {
  std::wstring face;
  int points;
  bool bold;
  int dpi;
  bool operator<(const FontKey& o) const {
    return std::tie(face, points, bold, dpi) < std::tie(o.face, o.points, o.bold, o.dpi);
  }
};
// Fonts are never deleted, so every returned handle stays valid; the density in the key gives each
// density its own font.
std::map<FontKey, HFONT>& Fonts() {
  static std::map<FontKey, HFONT> fonts;
  return fonts;
}
// The reverse map lets AtCurrentDpi recover face, size and weight from a handle.
std::map<HFONT, FontKey>& FontKeys() {
  static std::map<HFONT, FontKey> keys;
  return keys;
}
}  // namespace

HFONT SkinFont(const wchar_t* face, int points, bool bold) {
  FontKey key{face, points, bold, dpi::Current()};
  auto it = Fonts().find(key);
  if (it != Fonts().end()) return it->second;
  // The forms are laid out in pixels at 96 dots per inch and scaled to the
  // screen's density; fonts follow the same measure, so that texts keep
  // fitting their controls at every density.
  int height = -MulDiv(points, key.dpi, 72);
  HFONT font = CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, face);
  Fonts()[key] = font;
  FontKeys()[font] = key;
  return font;
}

HFONT AtCurrentDpi(HFONT font) {
  auto it = FontKeys().find(font);
  // Fonts not made by SkinFont, or already at the current density, come back unchanged.
  if (it == FontKeys().end() || it->second.dpi == dpi::Current()) return font;
  const FontKey& key = it->second;
  return SkinFont(key.face.c_str(), key.points, key.bold);
}

HFONT DefaultFont() { return SkinFont(L"Verdana", 8); }
HFONT BoldFont() { return SkinFont(L"Verdana", 8, true); }

std::unique_ptr<Gdiplus::Bitmap> LoadPngResource(const wchar_t* name) {
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(self, name, RT_RCDATA);
  if (!info) return nullptr;
  HGLOBAL loaded = LoadResource(self, info);
  if (!loaded) return nullptr;
  const BYTE* bytes = static_cast<const BYTE*>(LockResource(loaded));
  DWORD size = SizeofResource(self, info);
  if (!bytes || size == 0) return nullptr;
  // A stream over a movable copy of the bytes (the stream frees it): the
  // same on every Windows from XP on.
  HGLOBAL copy_of_bytes = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!copy_of_bytes) return nullptr;
  void* target = GlobalLock(copy_of_bytes);
  if (!target) {
    GlobalFree(copy_of_bytes);
    return nullptr;
  }
  std::memcpy(target, bytes, size);
  GlobalUnlock(copy_of_bytes);
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(copy_of_bytes, TRUE, &stream)) || !stream) {
    // The stream was not created, so the copy is still ours to free.
    GlobalFree(copy_of_bytes);
    return nullptr;
  }
  // Bitmap::FromStream keeps reading the stream lazily; a copy made at once
  // lets the stream go now.
  std::unique_ptr<Gdiplus::Bitmap> decoded(Gdiplus::Bitmap::FromStream(stream));
  std::unique_ptr<Gdiplus::Bitmap> copy;
  // On a decode failure copy stays empty and null is returned, after the stream is still released.
  if (decoded && decoded->GetLastStatus() == Gdiplus::Ok) {
    copy.reset(new Gdiplus::Bitmap(decoded->GetWidth(), decoded->GetHeight(),
                                   PixelFormat32bppPARGB));
    Gdiplus::Graphics g(copy.get());
    g.DrawImage(decoded.get(), 0, 0, decoded->GetWidth(), decoded->GetHeight());
  }
  decoded.reset();
  stream->Release();
  return copy;
}

void ImageList::Add(const wchar_t* resource_name) {
  // A failed load still adds an entry, keeping indices aligned with the Add calls; ImageSize and
  // Draw check for null.
  images_.push_back(std::shared_ptr<Gdiplus::Bitmap>(LoadPngResource(resource_name).release()));
}

SIZE ImageList::ImageSize(int index) const {
  // Out of range or missing pictures measure 0 by 0; callers draw nothing when cx is 0.
  if (index < 0 || index >= Count() || !images_[index]) return SIZE{0, 0};
  return SIZE{dpi::Scale(static_cast<int>(images_[index]->GetWidth())),
              dpi::Scale(static_cast<int>(images_[index]->GetHeight()))};
}

void ImageList::Draw(HDC dc, int index, int x, int y, bool enabled) const {
  if (index < 0 || index >= Count() || !images_[index]) return;
  SIZE s = ImageSize(index);
  DrawPicture(dc, images_[index].get(), x, y, s.cx, s.cy, enabled ? 1.0f : 0.35f);
}

void DrawPicture(HDC dc, Gdiplus::Bitmap* picture, int x, int y, int w, int h, float opacity) {
  if (!picture) return;
  // A negative width or height means the picture's own size.
  if (w < 0) w = static_cast<int>(picture->GetWidth());
  if (h < 0) h = static_cast<int>(picture->GetHeight());
  Gdiplus::Graphics g(dc);
  g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
  g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  Gdiplus::Rect dest(x, y, w, h);
  if (opacity >= 1.0f) {
    g.DrawImage(picture, dest, 0, 0, picture->GetWidth(), picture->GetHeight(),
                Gdiplus::UnitPixel);
    return;
  }
  // Only the alpha row is scaled: at 0.35 a fully opaque pixel's alpha becomes about 89 of 255.
  Gdiplus::ColorMatrix m = {{{1, 0, 0, 0, 0},
                             {0, 1, 0, 0, 0},
                             {0, 0, 1, 0, 0},
                             {0, 0, 0, opacity, 0},
                             {0, 0, 0, 0, 1}}};
  Gdiplus::ImageAttributes attributes;
  attributes.SetColorMatrix(&m);
  g.DrawImage(picture, dest, 0, 0, picture->GetWidth(), picture->GetHeight(), Gdiplus::UnitPixel,
              &attributes);
}

BufferedPaint::BufferedPaint(HWND hwnd) : hwnd_(hwnd) {
  win_ = BeginPaint(hwnd_, &ps_);
  GetClientRect(hwnd_, &rc_);
  mem_ = CreateCompatibleDC(win_);
  // At least 1 by 1, so an empty client area still gets a bitmap.
  bmp_ = CreateCompatibleBitmap(win_, std::max<LONG>(rc_.right, 1), std::max<LONG>(rc_.bottom, 1));
  old_ = SelectObject(mem_, bmp_);
  SetBkMode(mem_, TRANSPARENT);
}

BufferedPaint::~BufferedPaint() {
  // The whole client area is copied; the old bitmap is put back before the bitmap and DC are
  // deleted, and EndPaint comes last.
  BitBlt(win_, 0, 0, rc_.right, rc_.bottom, mem_, 0, 0, SRCCOPY);
  SelectObject(mem_, old_);
  DeleteObject(bmp_);
  DeleteDC(mem_);
  EndPaint(hwnd_, &ps_);
}

void FillSolid(HDC dc, const RECT& r, COLORREF c) {
  COLORREF old = SetBkColor(dc, c);
  // ETO_OPAQUE with no text fills the rectangle in the background colour without a brush; the old
  // colour is restored.
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  SetBkColor(dc, old);
}

void FrameSolid(HDC dc, const RECT& r, COLORREF c) {
  const int t = dpi::Line(1);
  // Four strips of thickness t inside r; the corners are filled twice.
  FillSolid(dc, RECT{r.left, r.top, r.right, r.top + t}, c);
  FillSolid(dc, RECT{r.left, r.bottom - t, r.right, r.bottom}, c);
  FillSolid(dc, RECT{r.left, r.top, r.left + t, r.bottom}, c);
  FillSolid(dc, RECT{r.right - t, r.top, r.right, r.bottom}, c);
}

void DrawShadowText(HDC dc, const std::wstring& text, RECT r, UINT format, COLORREF color,
                    bool shadow) {
  SetBkMode(dc, TRANSPARENT);
  // The shadow is drawn first so the text covers it; the DC keeps the transparent mode and the
  // text colour afterwards.
  if (shadow) {
    RECT s = r;
    OffsetRect(&s, dpi::Line(1), dpi::Line(1));
    SetTextColor(dc, skin::kShadow);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &s, format);
  }
  SetTextColor(dc, color);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
}

}  // namespace ui
