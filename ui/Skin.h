// The look of the installer: one dark flat skin. Colours, fonts, PNG
// pictures loaded from our resources, image lists and the double-buffered
// paint helper used by every skinned control.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace Gdiplus {
class Bitmap;
}

namespace ui {

// Colour values as the forms give them (0x00BBGGRR, like COLORREF).
namespace skin {
constexpr COLORREF kPanel = 4605511;        // dark grey panels: red 71, green 70, blue 70
constexpr COLORREF kLightBack = 15195590;   // edits and the licence: red 198, green 221, blue 231
constexpr COLORREF kLabelGrey = 10329501;   // grey label text
constexpr COLORREF kText = RGB(214, 214, 214);
constexpr COLORREF kShadow = RGB(28, 28, 28);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kAccent = RGB(0, 206, 238);
constexpr COLORREF kBar = RGB(58, 57, 57);          // button bars
constexpr COLORREF kHeader = RGB(45, 45, 46);       // the step header
constexpr COLORREF kButton = RGB(86, 85, 86);
constexpr COLORREF kButtonHot = RGB(106, 105, 107);
constexpr COLORREF kButtonDown = RGB(44, 44, 45);
constexpr COLORREF kButtonDisabled = RGB(66, 65, 65);
constexpr COLORREF kDisabledText = RGB(128, 128, 128);
constexpr COLORREF kFrame = RGB(120, 120, 122);
}  // namespace skin

// Starts GDI+ once for the process (called by Application::Initialize).
void StartGraphics();

// A font by face, point size and weight; created once and kept.
HFONT SkinFont(const wchar_t* face, int points, bool bold = false);
// The font of the same face, size and weight as `font` (one of SkinFont's)
// at the current density.
HFONT AtCurrentDpi(HFONT font);
HFONT DefaultFont();  // 8-point Verdana
HFONT BoldFont();     // 8-point Verdana, bold

// A PNG stored as a raw-data resource of our module; null when missing.
std::unique_ptr<Gdiplus::Bitmap> LoadPngResource(const wchar_t* name);

// An ordered list of PNG pictures (the forms' image lists).
class ImageList {
 public:
  void Add(const wchar_t* resource_name);
  int Count() const { return static_cast<int>(images_.size()); }
  // Draws picture `index` at x, y, its size scaled to the current density;
  // faded when disabled.
  void Draw(HDC dc, int index, int x, int y, bool enabled = true) const;
  SIZE ImageSize(int index) const;

 private:
  std::vector<std::shared_ptr<Gdiplus::Bitmap>> images_;
};

// Draws `picture` into `dc` at x, y with its own size, or scaled into w x h.
void DrawPicture(HDC dc, Gdiplus::Bitmap* picture, int x, int y, int w = -1, int h = -1,
                 float opacity = 1.0f);

// WM_PAINT helper: paints into an off-screen bitmap and copies it in one go,
// so that nothing flickers.
class BufferedPaint {
 public:
  explicit BufferedPaint(HWND hwnd);
  ~BufferedPaint();
  BufferedPaint(const BufferedPaint&) = delete;
  BufferedPaint& operator=(const BufferedPaint&) = delete;
  HDC dc() const { return mem_; }
  const RECT& rect() const { return rc_; }

 private:
  HWND hwnd_;
  PAINTSTRUCT ps_{};
  HDC win_ = nullptr;
  HDC mem_ = nullptr;
  HBITMAP bmp_ = nullptr;
  HGDIOBJ old_ = nullptr;
  RECT rc_{};
};

void FillSolid(HDC dc, const RECT& r, COLORREF c);
// A frame one pixel wide at 96 DPI, wider at higher densities.
void FrameSolid(HDC dc, const RECT& r, COLORREF c);
// Text with a soft shadow one pixel below and to the right.
void DrawShadowText(HDC dc, const std::wstring& text, RECT r, UINT format, COLORREF color,
                    bool shadow = true);

}  // namespace ui
