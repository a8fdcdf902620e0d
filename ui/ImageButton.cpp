// The skinned ImageButton (declared in Controls.h).
#include "Controls.h"

#include <oleacc.h>
#include <windowsx.h>

#include <algorithm>

#include "ControlSupport.h"
#include "Dpi.h"
#include "Form.h"

namespace ui {

using namespace controls;

ImageButton::ImageButton(HWND parent, int id, Bounds b, const std::wstring& caption,
                         const ImageList* images, int image_index, bool large)
    : images_(images), image_index_(image_index), large_(large) {
  // WS_TABSTOP puts the button in the Tab order of dialog navigation.
  CreateOwn(L"TsImageButton", parent, id, b, WS_VISIBLE | WS_TABSTOP);
  SetText(caption);
}

long ImageButton::AccessibleRole(int) const { return ROLE_SYSTEM_PUSHBUTTON; }

long ImageButton::AccessibleState(int) const {
  long state = 0;
  // Reported as pressed only while the button is held and the pointer is still over it, the same
  // test Paint uses for the sunken face.
  if (down_ && hot_) state |= STATE_SYSTEM_PRESSED;
  Form* form = OwningForm(hwnd_);
  // Marked default only when the owning form names this very button as its default.
  if (form && form->DefaultButton() == this) state |= STATE_SYSTEM_DEFAULT;
  return state;
}

std::wstring ImageButton::AccessibleAction(int) const { return L"Press"; }

// Posted: the click may open a modal box, which must not hold the caller.
void ImageButton::AccessibleDoAction(int) { PostMessageW(hwnd_, BM_CLICK, 0, 0); }

void ImageButton::Click() {
  if (!Enabled() || !OnClick) return;
  Handler h = OnClick;  // the handler may outlive a change of OnClick
  h();
}

LRESULT ImageButton::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_GETDLGCODE:
      // Tells the dialog manager to treat the control as a push button that is not the default
      // one.
      return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BM_CLICK:
      Click();
      return 0;
    case WM_MOUSEMOVE:
      // The first move after entering marks it hot and asks for one WM_MOUSELEAVE; that request is
      // used up when the message arrives, so it is made again on the next entry.
      if (!hot_) {
        hot_ = true;
        TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, hwnd_, 0};
        TrackMouseEvent(&t);
        Invalidate();
      }
      // While held, the capture delivers moves from outside too, so hot_ follows the pointer:
      // dragging off shows the raised face, dragging back the sunken one.
      if (down_) {
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        RECT r;
        GetClientRect(hwnd_, &r);
        bool inside = PtInRect(&r, p) != FALSE;
        if (inside != hot_) {
          hot_ = inside;
          Invalidate();
        }
      }
      return 0;
    case WM_MOUSELEAVE:
      hot_ = false;
      Invalidate();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      down_ = true;
      ::SetFocus(hwnd_);
      // Capture makes the release arrive here even when the pointer is off the button.
      SetCapture(hwnd_);
      Invalidate();
      return 0;
    case WM_LBUTTONUP: {
      // down_ is cleared before ReleaseCapture, so the WM_CAPTURECHANGED it sends finds no press
      // to cancel, and the handler runs with the capture already gone.
      bool was_down = down_;
      down_ = false;
      ReleaseCapture();
      Invalidate();
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      RECT r;
      GetClientRect(hwnd_, &r);
      // A click needs both a press that started here and a release inside the client area.
      if (was_down && PtInRect(&r, p)) Click();
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Capture taken by another window cancels a press without a click.
      if (down_) {
        down_ = false;
        Invalidate();
      }
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_SPACE) {
        down_ = true;
        Invalidate();
        return 0;
      }
      break;
    case WM_KEYUP:
      // Space clicks on key up only if its press is still pending; other keys go to the base
      // procedure.
      if (wp == VK_SPACE && down_) {
        down_ = false;
        Invalidate();
        Click();
        return 0;
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      Invalidate();
      break;
  }
  return Control::WndProc(msg, wp, lp);
}

void ImageButton::Paint(HDC dc, const RECT& r) {
  FillSolid(dc, r, ParentColor(hwnd_));
  bool enabled = Enabled();
  bool focused = ShowsFocusMark(hwnd_);
  // Disabled wins; held with the pointer inside gives the down face; hovering, or held with the
  // pointer outside, gives the hot face.
  COLORREF face = !enabled ? skin::kButtonDisabled
                  : down_ && hot_ ? skin::kButtonDown
                  : (hot_ || down_) ? skin::kButtonHot
                                    : skin::kButton;
  RECT body = r;
  FillSolid(dc, body, face);
  if (enabled) {
    // A lighter top line and a darker bottom line: flat, but not lifeless.
    const int line = dpi::Line(1);
    FillSolid(dc, RECT{body.left, body.top, body.right, body.top + line},
              down_ && hot_ ? skin::kShadow : RGB(120, 119, 121));
    FillSolid(dc, RECT{body.left, body.bottom - line, body.right, body.bottom}, skin::kShadow);
  }
  if (focused && enabled) {
    // Two nested frames make the focus mark twice the line width.
    FrameSolid(dc, body, skin::kAccent);
    RECT inner = body;
    InflateRect(&inner, -dpi::Line(1), -dpi::Line(1));
    FrameSolid(dc, inner, skin::kAccent);
  }
  std::wstring caption = Text();
  HFONT font = large_ ? SkinFont(L"Verdana", 9, true) : DefaultFont();
  SelectObject(dc, font);
  RECT measure{0, 0, 0, 0};
  // DT_CALCRECT only measures: measure.right becomes the caption's width and nothing is drawn.
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &measure,
            DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  SIZE glyph = images_ ? images_->ImageSize(image_index_) : SIZE{0, 0};
  int gap = glyph.cx ? S(4) : 0;
  int total = glyph.cx + gap + (measure.right - measure.left);
  int width = r.right - r.left;
  // Glyph and caption are centred as one block, never nearer the left than S(4); width 120, glyph
  // 16, gap 4 and text 60 give x = left + 20.
  int x = r.left + std::max(S(4), (width - total) / 2);
  int shift = (down_ && hot_) ? dpi::Line(1) : 0;
  if (images_ && glyph.cx) {
    images_->Draw(dc, image_index_, x + shift, r.top + (r.bottom - r.top - glyph.cy) / 2 + shift,
                  enabled);
  }
  // The text box starts after glyph and gap and spans the full height, so DT_VCENTER centres it;
  // the pressed shift moves it with the glyph.
  RECT text{x + glyph.cx + gap + shift, r.top + shift, r.right - S(2), r.bottom + shift};
  DrawShadowText(dc, caption, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
                 enabled ? skin::kWhite : skin::kDisabledText, enabled);
}

}  // namespace ui
