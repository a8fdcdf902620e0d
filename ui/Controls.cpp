// The base of the skinned controls (declared in Controls.h); each control
// has a file of its own, named after it.
#include "Controls.h"

#include <algorithm>
#include <stdexcept>

#include "Application.h"
#include "ControlSupport.h"

namespace ui {

using namespace controls;

namespace {
// Property under which each window stores its Control pointer; FromHandle reads it back.
constexpr wchar_t kControlProp[] = L"TelvoriaControl";

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

void RegisterOwnClass(const wchar_t* cls, WNDPROC proc, UINT class_style) {
  WNDCLASSEXW wc{sizeof(wc)};
  // A class name is registered only once per process: later calls keep the first window procedure
  // and class style.
  if (GetClassInfoExW(Instance(), cls, &wc)) return;
  wc = WNDCLASSEXW{sizeof(wc)};
  wc.style = class_style;
  wc.lpfnWndProc = proc;
  wc.hInstance = Instance();
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = cls;
  RegisterClassExW(&wc);
}

// Edges are scaled, not sizes: controls that meet at 96 DPI meet at every
// density, and none grows past its parent's edge by rounding.
Bounds Scaled(const Bounds& b) {
  // The right and bottom edges are scaled from x+w and y+h, so a control placed at x+w starts
  // exactly where this one ends.
  return Bounds{S(b.x), S(b.y), S(b.x + b.w) - S(b.x), S(b.y + b.h) - S(b.y)};
}
}  // namespace

Control::~Control() {
  if (hwnd_) {
    // The property is removed and the system procedure restored first, so messages sent during
    // DestroyWindow no longer reach this object, which is being torn down.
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
  // `class_style` counts only on the first registration of `cls`.
  RegisterOwnClass(cls, OwnProc, class_style);
  id_ = id;
  // `layout_` keeps the 96-DPI values; the window itself gets the scaled ones.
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
  // The property and the subclass come after creation, so the system's own creation messages never
  // reach WndProc.
  SetPropW(hwnd_, kControlProp, this);
  system_proc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(DefaultFont()), FALSE);
}

LRESULT CALLBACK Control::OwnProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Control* c = FromHandle(hwnd);
  // Messages that arrive before WM_NCCREATE find no object and get the default handling.
  if (!c && msg == WM_NCCREATE) {
    c = static_cast<Control*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    c->hwnd_ = hwnd;
    SetPropW(hwnd, kControlProp, c);
  }
  if (!c) return DefWindowProcW(hwnd, msg, wp, lp);
  LRESULT result = 0;
  // An exception from a handler is shown by the application; the message then returns 0.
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
      // When AnswerGetObject answers the request, its result is returned; otherwise the default
      // handling runs.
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
        // A copy is called, so the handler may reassign or clear OnFocusChange while it runs.
        Handler h = OnFocusChange;
        h();
      }
      break;
  }
  // Only windows of our own classes are painted here; subclassed system controls paint themselves.
  if (!system_proc_) {
    switch (msg) {
      case WM_ERASEBKGND:
        // Reports the background as erased because Paint covers the whole client area through the
        // buffer, which avoids a flash of the class background.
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
        // Paints straight into the caller's DC over the full client rectangle, without the
        // off-screen buffer.
        Paint(reinterpret_cast<HDC>(wp), r);
        return 0;
      }
      case WM_SETTEXT: {
        // The default procedure stores the text first, so the repaint reads the new text.
        LRESULT r = DefaultProc(msg, wp, lp);
        InvalidateRect(hwnd_, nullptr, FALSE);
        return r;
      }
      case WM_ENABLE:
        // Repaints in the new enabled look; the message still goes on to the default procedure.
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
  // False when the child is not one of our controls or does not handle the message.
  return c && c->Reflected(msg, wp, lp, result);
}

std::wstring Control::AccessibleName(int) const {
  if (!accessible_name_.empty()) return accessible_name_;
  std::wstring text = Text();
  const wchar_t* blank = L" \t\r\n";
  size_t first = text.find_first_not_of(blank);
  if (first == std::wstring::npos) return {};
  // Trims blanks at both ends: "  Next >\r\n" becomes "Next >"; text made only of blanks gives an
  // empty name.
  return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

std::wstring Control::SystemObjectName() const {
  // A name is given to the system only for a subclassed system control that reports no role of its
  // own.
  return system_proc_ && AccessibleRole(0) == 0 ? accessible_name_ : std::wstring();
}

void Control::SetVisible(bool visible) { ShowWindow(hwnd_, visible ? SW_SHOW : SW_HIDE); }
// Reads the window's own WS_VISIBLE bit, which stays set even while a parent is hidden.
bool Control::Visible() const { return (GetWindowLongW(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0; }
void Control::SetEnabled(bool enabled) { EnableWindow(hwnd_, enabled ? TRUE : FALSE); }
bool Control::Enabled() const { return IsWindowEnabled(hwnd_) != FALSE; }
void Control::SetText(const std::wstring& text) { SetWindowTextW(hwnd_, text.c_str()); }

std::wstring Control::Text() const {
  int n = GetWindowTextLengthW(hwnd_);
  // The buffer has one extra place for the terminator; it is then cut to the count actually
  // copied, never below zero.
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  n = GetWindowTextW(hwnd_, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(n, 0)));
  return s;
}


void Control::SetLeft(int x) {
  layout_.x = x;
  // Only the position moves; the size stays as it is. Both coordinates are scaled from `layout_`.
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
  // Both position and size are recomputed from the 96-DPI layout.
  SetWindowPos(hwnd_, nullptr, b.x, b.y, b.w, b.h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Control::ApplyDpi() {
  Place();
  // System controls get the default font again, since they draw and measure with the font they
  // were given; the whole area is then repainted with erasing.
  if (system_proc_) SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(DefaultFont()), FALSE);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void Control::SetFocus() { ::SetFocus(hwnd_); }
void Control::Invalidate() { InvalidateRect(hwnd_, nullptr, FALSE); }

}  // namespace ui
