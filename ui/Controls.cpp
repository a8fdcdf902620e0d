#include "Controls.h"
#include "TextConvert.h"

#include <commctrl.h>
#include <objidl.h>
#include <oleacc.h>
#include <gdiplus.h>
#include <richedit.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "Application.h"
#include "Dpi.h"
#include "Form.h"

namespace ui {

namespace {
constexpr wchar_t kControlProp[] = L"TelvoriaControl";

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// Lengths given at 96 DPI, at the current density.
int S(int length) { return dpi::Scale(length); }
// Edges are scaled, not sizes: controls that meet at 96 DPI meet at every
// density, and none grows past its parent's edge by rounding.
Bounds Scaled(const Bounds& b) {
  return Bounds{S(b.x), S(b.y), S(b.x + b.w) - S(b.x), S(b.y + b.h) - S(b.y)};
}

void RegisterOwnClass(const wchar_t* cls, WNDPROC proc, UINT class_style) {
  WNDCLASSEXW wc{sizeof(wc)};
  if (GetClassInfoExW(Instance(), cls, &wc)) return;
  wc = WNDCLASSEXW{sizeof(wc)};
  wc.style = class_style;
  wc.lpfnWndProc = proc;
  wc.hInstance = Instance();
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = cls;
  RegisterClassExW(&wc);
}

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
}  // namespace

// ---------------------------------------------------------------- Control

Control::~Control() {
  if (hwnd_) {
    RemovePropW(hwnd_, kControlProp);
    if (system_proc_) SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(system_proc_));
    DestroyWindow(hwnd_);
  }
}

Control* Control::FromHandle(HWND hwnd) {
  return hwnd ? static_cast<Control*>(GetPropW(hwnd, kControlProp)) : nullptr;
}

void Control::CreateOwn(const wchar_t* cls, HWND parent, int id, Bounds b, DWORD style,
                        DWORD ex_style, UINT class_style) {
  RegisterOwnClass(cls, OwnProc, class_style);
  id_ = id;
  layout_ = b;
  b = Scaled(b);
  hwnd_ = CreateWindowExW(ex_style, cls, L"", WS_CHILD | WS_CLIPSIBLINGS | style, b.x, b.y, b.w,
                          b.h, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                          Instance(), this);
  if (!hwnd_) throw std::runtime_error("Cannot create a control window.");
}

void Control::CreateSystem(const wchar_t* cls, HWND parent, int id, Bounds b, DWORD style,
                           DWORD ex_style) {
  id_ = id;
  layout_ = b;
  b = Scaled(b);
  hwnd_ = CreateWindowExW(ex_style, cls, L"", WS_CHILD | WS_CLIPSIBLINGS | style, b.x, b.y, b.w,
                          b.h, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                          Instance(), nullptr);
  if (!hwnd_) throw std::runtime_error("Cannot create a control window.");
  SetPropW(hwnd_, kControlProp, this);
  system_proc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(DefaultFont()), FALSE);
}

LRESULT CALLBACK Control::OwnProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Control* c = FromHandle(hwnd);
  if (!c && msg == WM_NCCREATE) {
    c = static_cast<Control*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    c->hwnd_ = hwnd;
    SetPropW(hwnd, kControlProp, c);
  }
  if (!c) return DefWindowProcW(hwnd, msg, wp, lp);
  LRESULT result = 0;
  RunHandler([&] { result = c->WndProc(msg, wp, lp); });
  return result;
}

LRESULT CALLBACK Control::SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Control* c = FromHandle(hwnd);
  if (!c) return DefWindowProcW(hwnd, msg, wp, lp);
  LRESULT result = 0;
  RunHandler([&] { result = c->WndProc(msg, wp, lp); });
  return result;
}

LRESULT Control::DefaultProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (system_proc_) return CallWindowProcW(system_proc_, hwnd_, msg, wp, lp);
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

LRESULT Control::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_GETOBJECT: {
      LRESULT result = 0;
      if (AnswerGetObject(hwnd_, wp, lp, result)) return result;
      break;
    }
    case WM_UPDATEUISTATE: {
      // The focus marks were shown or hidden: draw ours anew.
      LRESULT r = DefaultProc(msg, wp, lp);
      RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
      return r;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (OnFocusChange) {
        Handler h = OnFocusChange;
        h();
      }
      break;
  }
  if (!system_proc_) {
    switch (msg) {
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT: {
        BufferedPaint paint(hwnd_);
        Paint(paint.dc(), paint.rect());
        return 0;
      }
      case WM_PRINTCLIENT: {
        // A form's show and hide blend captures its controls this way.
        RECT r;
        GetClientRect(hwnd_, &r);
        Paint(reinterpret_cast<HDC>(wp), r);
        return 0;
      }
      case WM_SETTEXT: {
        LRESULT r = DefaultProc(msg, wp, lp);
        InvalidateRect(hwnd_, nullptr, FALSE);
        return r;
      }
      case WM_ENABLE:
        InvalidateRect(hwnd_, nullptr, FALSE);
        break;
    }
  }
  return DefaultProc(msg, wp, lp);
}

bool Control::ReflectToChild(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  HWND child = nullptr;
  switch (msg) {
    case WM_COMMAND:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
      child = reinterpret_cast<HWND>(lp);
      break;
    case WM_NOTIFY:
      child = reinterpret_cast<NMHDR*>(lp)->hwndFrom;
      break;
    case WM_DRAWITEM:
      child = reinterpret_cast<DRAWITEMSTRUCT*>(lp)->hwndItem;
      break;
    default:
      return false;
  }
  // Messages about windows that are not ours (the open list of a combo box)
  // keep their default handling.
  Control* c = FromHandle(child);
  return c && c->Reflected(msg, wp, lp, result);
}

std::wstring Control::AccessibleName(int) const {
  if (!accessible_name_.empty()) return accessible_name_;
  std::wstring text = Text();
  const wchar_t* blank = L" \t\r\n";
  size_t first = text.find_first_not_of(blank);
  if (first == std::wstring::npos) return {};
  return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

std::wstring Control::SystemObjectName() const {
  return system_proc_ && AccessibleRole(0) == 0 ? accessible_name_ : std::wstring();
}

void Control::SetVisible(bool visible) { ShowWindow(hwnd_, visible ? SW_SHOW : SW_HIDE); }
bool Control::Visible() const { return (GetWindowLongW(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0; }
void Control::SetEnabled(bool enabled) { EnableWindow(hwnd_, enabled ? TRUE : FALSE); }
bool Control::Enabled() const { return IsWindowEnabled(hwnd_) != FALSE; }
void Control::SetText(const std::wstring& text) { SetWindowTextW(hwnd_, text.c_str()); }

std::wstring Control::Text() const {
  int n = GetWindowTextLengthW(hwnd_);
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  n = GetWindowTextW(hwnd_, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(n, 0)));
  return s;
}


void Control::SetLeft(int x) {
  layout_.x = x;
  SetWindowPos(hwnd_, nullptr, S(layout_.x), S(layout_.y), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
void Control::SetTop(int y) {
  layout_.y = y;
  SetWindowPos(hwnd_, nullptr, S(layout_.x), S(layout_.y), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
int Control::Left() const { return layout_.x; }
int Control::Top() const { return layout_.y; }

void Control::Place() {
  Bounds b = Scaled(layout_);
  SetWindowPos(hwnd_, nullptr, b.x, b.y, b.w, b.h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Control::ApplyDpi() {
  Place();
  if (system_proc_) SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(DefaultFont()), FALSE);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void Control::SetFocus() { ::SetFocus(hwnd_); }
void Control::Invalidate() { InvalidateRect(hwnd_, nullptr, FALSE); }

// ------------------------------------------------------------------ Panel

Panel::Panel(HWND parent, int id, Bounds b, COLORREF color) : color_(color) {
  CreateOwn(L"TsPanel", parent, id, b, WS_VISIBLE | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
}

LRESULT Panel::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  if (ReflectToChild(msg, wp, lp, result)) return result;
  return Control::WndProc(msg, wp, lp);
}

void Panel::Paint(HDC dc, const RECT& r) { FillSolid(dc, r, color_); }

// ------------------------------------------------------------ ShadowLabel

ShadowLabel::ShadowLabel(HWND parent, int id, Bounds b, const std::wstring& text, UINT align,
                         COLORREF color, HFONT font)
    : align_(align), color_(color), font_(font ? font : DefaultFont()) {
  CreateOwn(L"TsLabelFX", parent, id, b, WS_VISIBLE);
  SetText(text);
}

LRESULT ShadowLabel::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCHITTEST) return HTTRANSPARENT;
  return Control::WndProc(msg, wp, lp);
}

long ShadowLabel::AccessibleRole(int) const { return ROLE_SYSTEM_STATICTEXT; }
long ShadowLabel::AccessibleState(int) const { return STATE_SYSTEM_READONLY; }

void ShadowLabel::Paint(HDC dc, const RECT& r) {
  FillSolid(dc, r, ParentColor(hwnd_));
  SelectObject(dc, AtCurrentDpi(font_));
  RECT text = r;
  text.right -= dpi::Line(1);
  text.bottom -= dpi::Line(1);
  DrawShadowText(dc, Text(), text, align_ | DT_NOPREFIX | DT_END_ELLIPSIS, color_);
}

// ------------------------------------------------------------ ImageButton

ImageButton::ImageButton(HWND parent, int id, Bounds b, const std::wstring& caption,
                         const ImageList* images, int image_index, bool large)
    : images_(images), image_index_(image_index), large_(large) {
  CreateOwn(L"TsImageButton", parent, id, b, WS_VISIBLE | WS_TABSTOP);
  SetText(caption);
}

long ImageButton::AccessibleRole(int) const { return ROLE_SYSTEM_PUSHBUTTON; }

long ImageButton::AccessibleState(int) const {
  long state = 0;
  if (down_ && hot_) state |= STATE_SYSTEM_PRESSED;
  Form* form = OwningForm(hwnd_);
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
      return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BM_CLICK:
      Click();
      return 0;
    case WM_MOUSEMOVE:
      if (!hot_) {
        hot_ = true;
        TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, hwnd_, 0};
        TrackMouseEvent(&t);
        Invalidate();
      }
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
      SetCapture(hwnd_);
      Invalidate();
      return 0;
    case WM_LBUTTONUP: {
      bool was_down = down_;
      down_ = false;
      ReleaseCapture();
      Invalidate();
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      RECT r;
      GetClientRect(hwnd_, &r);
      if (was_down && PtInRect(&r, p)) Click();
      return 0;
    }
    case WM_CAPTURECHANGED:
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
    FrameSolid(dc, body, skin::kAccent);
    RECT inner = body;
    InflateRect(&inner, -dpi::Line(1), -dpi::Line(1));
    FrameSolid(dc, inner, skin::kAccent);
  }
  std::wstring caption = Text();
  HFONT font = large_ ? SkinFont(L"Verdana", 9, true) : DefaultFont();
  SelectObject(dc, font);
  RECT measure{0, 0, 0, 0};
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &measure,
            DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  SIZE glyph = images_ ? images_->ImageSize(image_index_) : SIZE{0, 0};
  int gap = glyph.cx ? S(4) : 0;
  int total = glyph.cx + gap + (measure.right - measure.left);
  int width = r.right - r.left;
  int x = r.left + std::max(S(4), (width - total) / 2);
  int shift = (down_ && hot_) ? dpi::Line(1) : 0;
  if (images_ && glyph.cx) {
    images_->Draw(dc, image_index_, x + shift, r.top + (r.bottom - r.top - glyph.cy) / 2 + shift,
                  enabled);
  }
  RECT text{x + glyph.cx + gap + shift, r.top + shift, r.right - S(2), r.bottom + shift};
  DrawShadowText(dc, caption, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
                 enabled ? skin::kWhite : skin::kDisabledText, enabled);
}

// --------------------------------------------------------------- CheckBox

CheckBox::CheckBox(HWND parent, int id, Bounds b, const std::wstring& caption, bool checked)
    : checked_(checked) {
  CreateOwn(L"TsCheckBox", parent, id, b, WS_VISIBLE | WS_TABSTOP);
  SetText(caption);
}

void CheckBox::SetChecked(bool c) {
  if (checked_ == c) return;
  checked_ = c;
  Invalidate();
}

long CheckBox::AccessibleRole(int) const { return ROLE_SYSTEM_CHECKBUTTON; }
long CheckBox::AccessibleState(int) const { return checked_ ? STATE_SYSTEM_CHECKED : 0; }
std::wstring CheckBox::AccessibleAction(int) const { return checked_ ? L"Uncheck" : L"Check"; }
void CheckBox::AccessibleDoAction(int) { PostMessageW(hwnd_, BM_CLICK, 0, 0); }

void CheckBox::Click() {
  if (!Enabled()) return;
  SetChecked(!checked_);
  if (OnClick) OnClick();
}

LRESULT CheckBox::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_BUTTON;
    case BM_CLICK:
      Click();
      return 0;
    case BM_GETCHECK:
      return checked_ ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
      SetChecked(wp == BST_CHECKED);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      ::SetFocus(hwnd_);
      Click();
      return 0;
    case WM_MOUSEMOVE:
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
      if (wp == VK_SPACE) {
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

void CheckBox::Paint(HDC dc, const RECT& r) {
  FillSolid(dc, r, ParentColor(hwnd_));
  bool enabled = Enabled();
  int box = S(14);
  int top = r.top + (r.bottom - r.top - box) / 2;
  RECT b{r.left + S(1), top, r.left + S(1) + box, top + box};
  FillSolid(dc, b, enabled ? (hot_ ? RGB(236, 244, 248) : skin::kLightBack) : RGB(110, 110, 110));
  FrameSolid(dc, b, hot_ ? skin::kAccent : skin::kFrame);
  if (checked_) {
    HPEN pen = CreatePen(PS_SOLID, S(2), enabled ? RGB(30, 30, 30) : RGB(70, 70, 70));
    HGDIOBJ old = SelectObject(dc, pen);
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

// ------------------------------------------------------------------- Edit

Edit::Edit(HWND parent, int id, Bounds b, bool read_only, COLORREF back, COLORREF text)
    : back_(back), text_(text), brush_(CreateSolidBrush(back)) {
  CreateSystem(L"Edit", parent, id, b,
               WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | (read_only ? ES_READONLY : 0));
}

Edit::~Edit() { DeleteObject(brush_); }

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
      RedrawWindow(hwnd_, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
      return r;
    }
  }
  return Control::WndProc(msg, wp, lp);
}

bool Edit::Reflected(UINT msg, WPARAM wp, LPARAM, LRESULT& result) {
  if (msg != WM_CTLCOLOREDIT && msg != WM_CTLCOLORSTATIC) return false;
  HDC dc = reinterpret_cast<HDC>(wp);
  SetBkColor(dc, back_);
  SetTextColor(dc, text_);
  result = reinterpret_cast<LRESULT>(brush_);
  return true;
}

// ---------------------------------------------------------- ImageComboBox

ImageComboBox::ImageComboBox(HWND parent, int id, Bounds b, int item_height, int drop_count,
                             const ImageList* images)
    : images_(images),
      back_brush_(CreateSolidBrush(skin::kLightBack)),
      field_height_(b.h),
      item_height_(item_height),
      drop_count_(drop_count) {
  // The height of a drop-down list's window is that of the field plus its
  // open list; AddItem fits it to the items.
  Bounds with_list = b;
  with_list.h = b.h + 2;
  CreateSystem(L"ComboBox", parent, id, with_list,
               WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED |
                   CBS_HASSTRINGS);
  SendMessageW(hwnd_, CB_SETMINVISIBLE, drop_count, 0);
  FitHeights();
}

void ImageComboBox::FitHeights() {
  SendMessageW(hwnd_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), S(field_height_ - 6));
  SendMessageW(hwnd_, CB_SETITEMHEIGHT, 0, S(item_height_));
  RECT r;
  GetWindowRect(hwnd_, &r);
  int shown = std::min(static_cast<int>(item_images_.size()), drop_count_);
  SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left,
               S(field_height_ + shown * item_height_ + 2),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ImageComboBox::ApplyDpi() {
  Control::ApplyDpi();
  FitHeights();
}

void ImageComboBox::AddItem(const std::wstring& text, int image_index) {
  SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  item_images_.push_back(image_index);
  FitHeights();
}

int ImageComboBox::ItemIndex() const {
  return static_cast<int>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0));
}

void ImageComboBox::SetItemIndex(int index) { SendMessageW(hwnd_, CB_SETCURSEL, index, 0); }

bool ImageComboBox::Reflected(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_CTLCOLORLISTBOX || msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORSTATIC) {
    HDC dc = reinterpret_cast<HDC>(wp);
    SetBkColor(dc, skin::kLightBack);
    result = reinterpret_cast<LRESULT>(back_brush_.get());
    return true;
  }
  if (msg != WM_DRAWITEM) return false;
  auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
  HDC dc = di->hDC;
  RECT r = di->rcItem;
  bool selected = (di->itemState & ODS_SELECTED) != 0;
  bool in_field = (di->itemState & ODS_COMBOBOXEDIT) != 0;
  COLORREF back = selected && !in_field ? RGB(90, 90, 92) : skin::kLightBack;
  bool focused = GetFocus() == hwnd_ || (companion_ && ShowsFocusMark(companion_));
  if (in_field && focused) back = RGB(210, 232, 240);
  FillSolid(dc, r, back);
  int index = static_cast<int>(di->itemID);
  if (index >= 0) {
    int image = index < static_cast<int>(item_images_.size()) ? item_images_[index] : -1;
    SIZE s = images_ ? images_->ImageSize(image) : SIZE{0, 0};
    if (s.cx) images_->Draw(dc, image, r.left + S(2), r.top + (r.bottom - r.top - s.cy) / 2);
    int len = static_cast<int>(SendMessageW(hwnd_, CB_GETLBTEXTLEN, index, 0));
    std::wstring text(static_cast<size_t>(std::max(len, 0)) + 1, L'\0');
    SendMessageW(hwnd_, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::max(len, 0)));
    HGDIOBJ old = SelectObject(dc, DefaultFont());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, selected && !in_field ? skin::kWhite : RGB(0, 0, 0));
    RECT t{r.left + S(2) + s.cx + S(6), r.top, r.right, r.bottom};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
  }
  result = TRUE;
  return true;
}

// --------------------------------------------------------------- GroupBox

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
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &m,
            DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  int th = m.bottom - m.top;
  RECT frame{r.left, r.top + th / 2, r.right, r.bottom};
  FrameSolid(dc, frame, skin::kFrame);
  RECT title{r.left + S(8), r.top, r.left + S(8) + (m.right - m.left) + S(8), r.top + th};
  FillSolid(dc, title, color_);
  RECT text = title;
  text.left += S(4);
  DrawShadowText(dc, caption, text, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX, skin::kWhite);
}

// ------------------------------------------------------------------ Gauge

Gauge::Gauge(HWND parent, int id, Bounds b, int max_value, const std::wstring& suffix)
    : max_value_(std::max(max_value, 1)), suffix_(suffix) {
  CreateOwn(L"TsGauge", parent, id, b, WS_VISIBLE);
  UpdateText();
}

void Gauge::SetProgress(int progress) {
  progress = std::clamp(progress, 0, max_value_);
  // The extractor reports after every block; repaint only on a change.
  if (progress == progress_ && !Text().empty()) return;
  progress_ = progress;
  UpdateText();
}

void Gauge::UpdateText() {
  SetText(ui::DecimalText(progress_ * 100 / max_value_) + suffix_);
}

long Gauge::AccessibleRole(int) const { return ROLE_SYSTEM_PROGRESSBAR; }
long Gauge::AccessibleState(int) const { return STATE_SYSTEM_READONLY; }

void Gauge::Paint(HDC dc, const RECT& r) {
  FillSolid(dc, r, skin::kLightBack);
  RECT fill = r;
  InflateRect(&fill, -S(2), -S(2));
  fill.right = fill.left + (fill.right - fill.left) * progress_ / max_value_;
  FillSolid(dc, fill, skin::kAccent);
  FrameSolid(dc, r, skin::kFrame);
  SelectObject(dc, BoldFont());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  std::wstring text = Text();
  RECT t = r;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (OnPainted) OnPainted();
}

// --------------------------------------------------------------- RichText

RichText::RichText(HWND parent, int id, Bounds b, COLORREF back) {
  static HMODULE rich = LoadLibraryW(L"msftedit.dll");
  (void)rich;
  CreateSystem(MSFTEDIT_CLASS, parent, id, b,
               WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
                   ES_NOHIDESEL);
  SendMessageW(hwnd_, EM_SETBKGNDCOLOR, 0, back);
  CHARFORMAT2W cf{};
  cf.cbSize = sizeof(cf);
  cf.dwMask = CFM_FACE | CFM_SIZE | CFM_COLOR | CFM_CHARSET | CFM_BOLD;
  cf.yHeight = 8 * 20;
  cf.crTextColor = RGB(0, 0, 0);
  cf.bCharSet = RUSSIAN_CHARSET;
  lstrcpynW(cf.szFaceName, L"MS Sans Serif", LF_FACESIZE);
  SendMessageW(hwnd_, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&cf));
  FitText();
}

void RichText::FitText() {
  // The box draws its text at the system's density: where the window is at
  // another, a zoom makes up the difference (100 % otherwise).
  const int system = dpi::System(), current = dpi::Current();
  if (current == system) {
    SendMessageW(hwnd_, EM_SETZOOM, 0, 0);
  } else {
    SendMessageW(hwnd_, EM_SETZOOM, current, system);
  }
  // A little air between the frame and the text.
  RECT r;
  GetClientRect(hwnd_, &r);
  InflateRect(&r, -S(6), -S(4));
  SendMessageW(hwnd_, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&r));
}

void RichText::ApplyDpi() {
  // Not its font: the licence keeps its own formatting.
  Place();
  FitText();
}

LRESULT RichText::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_GETDLGCODE: {
      // Read-only text: Tab leaves the box, Enter and Esc belong to the form.
      LRESULT code = DefaultProc(msg, wp, lp);
      return code & ~static_cast<LRESULT>(DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE);
    }
    case WM_PAINT: {
      // The focus mark: a frame in the accent colour inside the box, in
      // the margin around the text.
      LRESULT r = DefaultProc(msg, wp, lp);
      if (ShowsFocusMark(hwnd_)) FrameClientArea(hwnd_, 2);
      return r;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      LRESULT r = Control::WndProc(msg, wp, lp);
      Invalidate();
      return r;
    }
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN: {
      // Scrolling moves the frame's lines with the text: draw it anew.
      LRESULT r = Control::WndProc(msg, wp, lp);
      if (ShowsFocusMark(hwnd_)) Invalidate();
      return r;
    }
  }
  return Control::WndProc(msg, wp, lp);
}

// ---------------------------------------------------------------- Picture

Picture::Picture(HWND parent, int id, Bounds b, const wchar_t* png_resource, COLORREF back)
    : picture_(LoadPngResource(png_resource)), back_(back) {
  CreateOwn(L"TsImage", parent, id, b, WS_VISIBLE);
}

Picture::~Picture() = default;

void Picture::Paint(HDC dc, const RECT& r) {
  FillSolid(dc, r, back_);
  DrawPicture(dc, picture_.get(), r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// ------------------------------------------------------------ StepControl

StepControl::StepControl(HWND parent, int id, Bounds b, int step_count) : steps_(step_count) {
  CreateOwn(L"TAdvSmoothStepControl", parent, id, b, WS_VISIBLE);
  TextsChanged();
}

void StepControl::SetActiveStep(int i) {
  active_ = i;
  Invalidate();
}

void StepControl::TextsChanged() {
  std::wstring all;
  for (const StepTexts& s : steps_) {
    for (int state = 0; state < 3; ++state) {
      all += s.caption[state] + L"\n";
      all += s.description[state] + L"\n";
    }
  }
  SetText(all);
  Invalidate();
}

StepControl::State StepControl::StateOf(int step) const {
  return step < active_ ? Processed : step == active_ ? Active : Inactive;
}

RECT StepControl::CellRect(const RECT& r, int i) const {
  int n = StepCount();
  int width = (r.right - r.left) / n;
  return RECT{r.left + i * width, r.top, i == n - 1 ? r.right : r.left + (i + 1) * width,
              r.bottom - S(2)};
}

long StepControl::AccessibleRole(int child) const {
  return child == 0 ? ROLE_SYSTEM_LIST : ROLE_SYSTEM_LISTITEM;
}

std::wstring StepControl::AccessibleName(int child) const {
  int step = child == 0 ? active_ : child - 1;
  if (step < 0 || step >= StepCount()) return {};
  return steps_[step].caption[StateOf(step)];
}

std::wstring StepControl::AccessibleDescription(int child) const {
  int step = child == 0 ? active_ : child - 1;
  if (step < 0 || step >= StepCount()) return {};
  return steps_[step].description[StateOf(step)];
}

long StepControl::AccessibleState(int child) const {
  long state = STATE_SYSTEM_READONLY;
  if (child > 0 && child - 1 == active_) state |= STATE_SYSTEM_SELECTED;
  return state;
}

RECT StepControl::AccessibleChildRect(int child) const {
  RECT r;
  GetClientRect(hwnd_, &r);
  return CellRect(r, child - 1);
}

void StepControl::Paint(HDC dc, const RECT& r) {
  FillSolid(dc, r, skin::kHeader);
  FillSolid(dc, RECT{r.left, r.bottom - S(2), r.right, r.bottom}, skin::kAccent);
  int n = StepCount();
  if (n == 0) return;
  HFONT caption_font = SkinFont(L"Tahoma", 8, true);
  HFONT text_font = SkinFont(L"Tahoma", 8);
  for (int i = 0; i < n; ++i) {
    State state = StateOf(i);
    RECT cell = CellRect(r, i);
    if (state == Active) FillSolid(dc, RECT{cell.left, cell.top, cell.right, cell.bottom}, RGB(64, 63, 64));
    // The step's marker: a numbered circle (a tick when processed).
    int d = S(24);
    int cx = cell.left + S(8), cy = cell.top + (cell.bottom - cell.top - d) / 2;
    COLORREF ring = state == Active ? skin::kAccent : state == Processed ? RGB(96, 180, 80)
                                                                         : RGB(110, 110, 110);
    HBRUSH brush = CreateSolidBrush(state == Inactive ? skin::kHeader : ring);
    HPEN pen = CreatePen(PS_SOLID, S(2), ring);
    HGDIOBJ ob = SelectObject(dc, brush), op = SelectObject(dc, pen);
    Ellipse(dc, cx, cy, cx + d, cy + d);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(brush);
    DeleteObject(pen);
    SetBkMode(dc, TRANSPARENT);
    if (state == Processed) {
      HPEN tick = CreatePen(PS_SOLID, S(3), skin::kWhite);
      HGDIOBJ old = SelectObject(dc, tick);
      POINT pts[3] = {{cx + S(6), cy + S(12)}, {cx + S(10), cy + S(16)}, {cx + S(18), cy + S(7)}};
      Polyline(dc, pts, 3);
      SelectObject(dc, old);
      DeleteObject(tick);
    } else {
      SelectObject(dc, caption_font);
      SetTextColor(dc, state == Active ? RGB(20, 20, 20) : RGB(170, 170, 170));
      std::wstring num = ui::DecimalText(i + 1);
      RECT nr{cx, cy, cx + d, cy + d};
      DrawTextW(dc, num.c_str(), -1, &nr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    const StepTexts& t = steps_[i];
    RECT cap{cx + d + S(7), cell.top + S(14), cell.right - S(4), cell.top + S(32)};
    SelectObject(dc, caption_font);
    DrawShadowText(dc, t.caption[state], cap,
                   DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS,
                   state == Inactive ? RGB(160, 160, 160) : skin::kWhite);
    RECT desc{cx + d + S(7), cell.top + S(32), cell.right - S(4), cell.bottom - S(4)};
    SelectObject(dc, text_font);
    DrawShadowText(dc, t.description[state], desc,
                   DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS,
                   state == Inactive ? RGB(140, 140, 140) : RGB(200, 200, 200), false);
  }
}

// ---------------------------------------------------------- BusyIndicator

namespace {
constexpr UINT_PTR kSpinTimer = 1;
constexpr int kBlocks = 12;
}  // namespace

BusyIndicator::BusyIndicator(HWND parent, int id, Bounds b, COLORREF back, COLORREF block,
                             int padding)
    : back_(back), block_(block), padding_(padding) {
  CreateOwn(L"TAdvWiiProgressBar", parent, id, b, WS_VISIBLE);
  SetTimer(hwnd_, kSpinTimer, 120, nullptr);
}

BusyIndicator::~BusyIndicator() {
  if (hwnd_) KillTimer(hwnd_, kSpinTimer);
}

LRESULT BusyIndicator::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_TIMER && wp == kSpinTimer) {
    if (IsWindowVisible(hwnd_)) {
      phase_ = (phase_ + 1) % kBlocks;
      Invalidate();
    }
    return 0;
  }
  return Control::WndProc(msg, wp, lp);
}

void BusyIndicator::Paint(HDC dc, const RECT& r) {
  FillSolid(dc, r, back_);
  const int padding = S(padding_);
  int w = r.right - r.left - 2 * padding, h = r.bottom - r.top - 2 * padding;
  int radius = std::min(w, h) / 2;
  int cx = r.left + padding + w / 2, cy = r.top + padding + h / 2;
  int block = std::max(radius / 4, S(3));
  for (int i = 0; i < kBlocks; ++i) {
    double a = 2 * 3.14159265358979 * i / kBlocks;
    int bx = cx + static_cast<int>(std::lround((radius - block) * std::sin(a)));
    int by = cy - static_cast<int>(std::lround((radius - block) * std::cos(a)));
    // The highlight fades behind the leading block.
    int behind = (phase_ - i + kBlocks) % kBlocks;
    double strength = behind < 5 ? 1.0 - behind * 0.18 : 0.15;
    COLORREF c = RGB(GetRValue(back_) + (GetRValue(block_) - GetRValue(back_)) * strength,
                     GetGValue(back_) + (GetGValue(block_) - GetGValue(back_)) * strength,
                     GetBValue(back_) + (GetBValue(block_) - GetBValue(back_)) * strength);
    HBRUSH brush = CreateSolidBrush(c);
    HGDIOBJ old = SelectObject(dc, brush);
    HGDIOBJ oldpen = SelectObject(dc, GetStockObject(NULL_PEN));
    RoundRect(dc, bx - block / 2, by - block / 2, bx + block / 2 + 1, by + block / 2 + 1, S(4), S(4));
    SelectObject(dc, old);
    SelectObject(dc, oldpen);
    DeleteObject(brush);
  }
}

// ------------------------------------------------------------------ Timer

namespace {
std::map<UINT_PTR, Timer*>& Timers() {
  static std::map<UINT_PTR, Timer*> timers;
  return timers;
}
}  // namespace

Timer::Timer(UINT interval_ms) : interval_(interval_ms) {}

Timer::~Timer() { SetEnabled(false); }

void Timer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (enabled_) {
    id_ = SetTimer(nullptr, 0, interval_, Tick);
    Timers()[id_] = this;
  } else if (id_) {
    KillTimer(nullptr, id_);
    Timers().erase(id_);
    id_ = 0;
  }
}

void Timer::SetInterval(UINT ms) {
  interval_ = ms;
  if (enabled_) {
    SetEnabled(false);
    SetEnabled(true);
  }
}

void CALLBACK Timer::Tick(HWND, UINT, UINT_PTR id, DWORD) {
  auto it = Timers().find(id);
  if (it == Timers().end()) return;
  Timer* t = it->second;
  if (t->OnTimer) {
    Handler h = t->OnTimer;
    RunHandler(h);
  }
}

}  // namespace ui
