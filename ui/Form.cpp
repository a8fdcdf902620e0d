/*
 * Implements the base form: class registration and window creation, one window procedure that
 * finds the Form object through a window property, and the message handling every form shares. Two
 * pieces of state are shared by all forms of the thread, the keyboard-cue flags and the layout
 * density, and changing either walks every form with EnumThreadWindows. A modal run disables the
 * other visible forms and pumps the application's messages until a result is set.
 */
#include "Form.h"

#include "Application.h"
#include "Controls.h"
#include "Dpi.h"
#include "WindowEffects.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace ui {

namespace {
// Links a window to its Form: WindowProc sets it on WM_NCCREATE, FromHandle reads it, and the
// destructor removes it.
constexpr wchar_t kFormProp[] = L"TelvoriaForm";

// The UISF_ flags of every form of the application (see FocusCuesShown).
WORD& UiState() {
  // Initialised once: when the system is set to show keyboard cues, both hide flags start cleared;
  // otherwise both start set.
  static WORD state = [] {
    BOOL cues = FALSE;
    SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &cues, 0);
    return static_cast<WORD>(cues ? 0 : UISF_HIDEFOCUS | UISF_HIDEACCEL);
  }();
  return state;
}

BOOL CALLBACK UpdateChildUiState(HWND child, LPARAM wp) {
  SendMessageW(child, WM_UPDATEUISTATE, static_cast<WPARAM>(wp), 0);
  return TRUE;
}

BOOL CALLBACK UpdateFormUiState(HWND top, LPARAM wp) {
  // Only windows carrying a Form are walked; any other top-level window of the thread is skipped.
  if (Form::FromHandle(top)) EnumChildWindows(top, UpdateChildUiState, wp);
  return TRUE;
}

// Applies a WM_CHANGEUISTATE request to the shared state and lets every
// control of every form repaint its focus mark.
void ChangeUiState(WPARAM wp) {
  // Only the two hide flags are kept, and any action other than set or clear leaves the state as
  // it is. Example: UIS_CLEAR with UISF_HIDEFOCUS from HIDEFOCUS|HIDEACCEL leaves HIDEACCEL.
  const WORD action = LOWORD(wp), flags = HIWORD(wp) & (UISF_HIDEFOCUS | UISF_HIDEACCEL);
  WORD state = UiState();
  if (action == UIS_SET) state |= flags;
  if (action == UIS_CLEAR) state &= static_cast<WORD>(~flags);
  // Every revealing key press calls RevealFocusCues, so returning on no change keeps repeated
  // presses from walking every window.
  if (state == UiState()) return;
  UiState() = state;
  // Each form's children receive WM_UPDATEUISTATE with the same request, so they repaint their
  // focus marks.
  EnumThreadWindows(GetCurrentThreadId(), UpdateFormUiState, wp);
}

// Keys with which Windows shows the focus marks: Tab, the arrows and Alt.
bool RevealsFocusCues(const MSG& msg) {
  if (msg.message == WM_SYSKEYDOWN) return true;
  if (msg.message != WM_KEYDOWN) return false;
  switch (msg.wParam) {
    case VK_TAB:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      return true;
  }
  return false;
}
}  // namespace

bool Form::FocusCuesShown() { return (UiState() & UISF_HIDEFOCUS) == 0; }

void Form::RevealFocusCues() {
  ChangeUiState(MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL));
}

Form::Form(std::wstring class_name, std::wstring caption, FormStyle style)
    : class_name_(std::move(class_name)), caption_(std::move(caption)), style_(style) {}

Form::~Form() {
  if (hwnd_) {
    RemovePropW(hwnd_, kFormProp);
    DestroyWindow(hwnd_);
  }
  if (background_) DeleteObject(background_);
}

HINSTANCE Form::InstanceHandle() const { return Application::Instance().Instance_(); }

Form* Form::FromHandle(HWND hwnd) { return static_cast<Form*>(GetPropW(hwnd, kFormProp)); }

// The class is registered once per name; a later form with the same class name reuses that first
// registration, class style included.
void Form::Create() {
  HINSTANCE instance = InstanceHandle();
  background_ = CreateSolidBrush(style_.background);
  WNDCLASSEXW wc{sizeof(wc)};
  if (!GetClassInfoExW(instance, class_name_.c_str(), &wc)) {
    wc = WNDCLASSEXW{sizeof(wc)};
    // Only top-level forms get the extended-border class style; pages don't.
    wc.style = CS_DBLCLKS | (IsChild() ? 0 : effects::kExtendedBorderClassStyle);
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconW(instance, L"MAINICON");
    wc.lpszClassName = class_name_.c_str();
    RegisterClassExW(&wc);
  }
  if (IsChild()) {
    // A page: borderless, filling its container, shown and hidden with it.
    hwnd_ = CreateWindowExW(style_.ex_style | WS_EX_CONTROLPARENT, class_name_.c_str(),
                            caption_.c_str(), WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0,
                            dpi::Scale(style_.client_width), dpi::Scale(style_.client_height),
                            style_.parent, nullptr, instance, this);
    // WindowProc has already linked hwnd_ during creation; on failure this throws, so OnCreate
    // runs only on a window that exists.
    if (!hwnd_) throw std::runtime_error("Cannot create the window.");
    OnCreate();
    return;
  }
  SIZE size = ScaledWindowSize();
  int w = size.cx, h = size.cy;
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
  if (style_.centered) {
    // Centred on the primary screen: a 500-pixel-wide window on a 1920-pixel screen starts at x =
    // 710.
    x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  }
  hwnd_ = CreateWindowExW(style_.ex_style | WS_EX_CONTROLPARENT, class_name_.c_str(),
                          caption_.c_str(), style_.style, x, y, w, h,
                          Application::Instance().Handle(), nullptr, instance, this);
  if (!hwnd_) throw std::runtime_error("Cannot create the window.");
  OnCreate();
  // On a monitor whose density is not the system's: laid out at its own.
  int monitor = dpi::ForWindow(hwnd_);
  if (monitor != dpi::Current()) MoveToDpi(monitor, nullptr);
}

SIZE Form::ScaledWindowSize() const {
  // The client area is scaled first, then the frame for the current density is added around it.
  RECT r{0, 0, dpi::Scale(style_.client_width), dpi::Scale(style_.client_height)};
  dpi::AdjustWindowRect(r, style_.style, style_.ex_style, dpi::Current());
  return SIZE{r.right - r.left, r.bottom - r.top};
}

namespace {
BOOL CALLBACK FitTopForm(HWND top, LPARAM moved) {
  Form* form = Form::FromHandle(top);
  // The window that moved is skipped; MoveToDpi fits that one last, with the rectangle the system
  // suggests.
  if (form && top != reinterpret_cast<HWND>(moved)) form->FitToDpi();
  return TRUE;
}

BOOL CALLBACK FitChild(HWND child, LPARAM) {
  if (Form* page = Form::FromHandle(child)) page->FitToDpi();
  // Each child window is checked both as a page (a Form) and as a Control.
  if (Control* control = Control::FromHandle(child)) control->ApplyDpi();
  return TRUE;
}
}  // namespace

void Form::MoveToDpi(int dpi, const RECT* suggested) {
  // The application lays out at one density: every form follows.
  dpi::SetCurrent(dpi);
  EnumThreadWindows(GetCurrentThreadId(), FitTopForm, reinterpret_cast<LPARAM>(hwnd_));
  FitToDpi(suggested);
}

void Form::FitToDpi(const RECT* suggested) {
  if (IsChild()) {
    SetWindowPos(hwnd_, nullptr, 0, 0, dpi::Scale(style_.client_width),
                 dpi::Scale(style_.client_height), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (suggested) {
    SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                 suggested->right - suggested->left, suggested->bottom - suggested->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    // The frame as the window has it now, around the client area's new size.
    RECT window, client;
    GetWindowRect(hwnd_, &window);
    GetClientRect(hwnd_, &client);
    // The frame is whatever the window adds around its client area now: a 416x339 window around a
    // 400x300 client keeps 16x39 around the new client size.
    int frame_w = (window.right - window.left) - client.right;
    int frame_h = (window.bottom - window.top) - client.bottom;
    SetWindowPos(hwnd_, nullptr, 0, 0, dpi::Scale(style_.client_width) + frame_w,
                 dpi::Scale(style_.client_height) + frame_h,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (!IsChild()) {
    // EnumChildWindows reaches every descendant, so a page's controls are refitted from here;
    // pages only resize themselves.
    EnumChildWindows(hwnd_, FitChild, 0);
    RedrawWindow(hwnd_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  }
}

void Form::Show() {
  if (IsChild()) {
    ShowWindow(hwnd_, SW_SHOW);
    OnShow();
    return;
  }
  effects::AnimatedShow(hwnd_);
  SetForegroundWindow(hwnd_);
  OnShow();
}

void Form::Hide() {
  if (IsChild()) {
    ShowWindow(hwnd_, SW_HIDE);
    return;
  }
  effects::AnimatedHide(hwnd_);
}

bool Form::Visible() const { return IsWindowVisible(hwnd_) != FALSE; }

void Form::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  SetWindowTextW(hwnd_, caption_.c_str());
}

void Form::SetTop(int top) {
  RECT r;
  GetWindowRect(hwnd_, &r);
  SetWindowPos(hwnd_, nullptr, r.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::Close() {
  // A false OnCloseQuery stops the close before OnClose runs.
  if (!OnCloseQuery()) return;
  OnClose();
  // A page's close handler decides itself what happens to the page.
  if (IsChild()) return;
  // Inside ShowModal any result ends the loop; Cancel is set only when no result was, and
  // ShowModal hides the form itself.
  if (in_modal_) {
    if (modal_result_ == ModalResult::None) modal_result_ = ModalResult::Cancel;
    return;
  }
  Hide();
  // Hiding the main form ends the application; any other form is only hidden.
  if (Application::Instance().MainForm() == this) Application::Instance().Terminate();
}

namespace {
struct DisabledWindows {
  std::vector<HWND> list;
};

BOOL CALLBACK DisableOthers(HWND hwnd, LPARAM lp) {
  auto* ctx = reinterpret_cast<std::pair<HWND, DisabledWindows*>*>(lp);
  // Only visible, enabled windows carrying a Form are disabled and listed, so windows that were
  // disabled before stay disabled afterwards.
  if (hwnd != ctx->first && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd) &&
      Form::FromHandle(hwnd)) {
    EnableWindow(hwnd, FALSE);
    ctx->second->list.push_back(hwnd);
  }
  return TRUE;
}
}  // namespace

ModalResult Form::ShowModal() {
  Application& app = Application::Instance();
  DisabledWindows disabled;
  std::pair<HWND, DisabledWindows*> ctx{hwnd_, &disabled};
  EnumThreadWindows(GetCurrentThreadId(), DisableOthers, reinterpret_cast<LPARAM>(&ctx));
  // The result is reset before showing, so one left from an earlier run doesn't end the loop at
  // once.
  modal_result_ = ModalResult::None;
  in_modal_ = true;
  Show();
  while (modal_result_ == ModalResult::None && !app.Terminated()) {
    // A false return from the application's HandleMessage ends the loop with whatever result is
    // set, None if none was.
    if (!app.HandleMessage()) break;
  }
  in_modal_ = false;
  // The other forms are enabled again before this one hides, so activation can pass to one of
  // them.
  for (HWND w : disabled.list) EnableWindow(w, TRUE);
  Hide();
  ModalResult result = modal_result_;
  modal_result_ = ModalResult::None;
  return result;
}

bool Form::PreTranslateMessage(MSG& msg) {
  // The cues are revealed before the key goes on, so the focus mark shows for the move that key
  // makes.
  if (RevealsFocusCues(msg)) RevealFocusCues();
  if (msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)) {
    HWND focus = GetFocus();
    wchar_t cls[32] = {};
    // Thirty-two characters are enough to hold "ComboBox"; a longer class name is cut short and
    // doesn't match.
    if (focus) GetClassNameW(focus, cls, 32);
    // An open drop-down list takes Enter and Esc itself.
    if (lstrcmpiW(cls, L"ComboBox") == 0 && SendMessageW(focus, CB_GETDROPPEDSTATE, 0, 0)) {
      return false;
    }
    Control* target = nullptr;
    if (msg.wParam == VK_RETURN) {
      Control* focused = Control::FromHandle(focus);
      // Enter on a focused ImageButton presses that button; anywhere else it presses the default
      // button.
      target = dynamic_cast<ImageButton*>(focused) ? focused : DefaultButton();
    } else {
      target = CancelButton();
    }
    if (target && target->Enabled() && IsWindowVisible(target->Handle())) {
      RunHandler([&] { target->Click(); });
    } else if (msg.wParam == VK_ESCAPE) {
      // No cancel button to press (the splash, a run under way): Esc does
      // what the close box does, which asks first.
      HWND root = GetAncestor(hwnd_, GA_ROOT);
      if (IsWindowEnabled(root)) PostMessageW(root, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    // Enter and Esc are always consumed here, so IsDialogMessageW never sees them.
    return true;
  }
  // Tab and arrow navigation between the form's controls is left to IsDialogMessageW.
  return IsDialogMessageW(hwnd_, &msg) != FALSE;
}

bool Form::HandleMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

LRESULT Form::Dispatch(UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  bool handled = false;
  // A subclass's HandleMessage goes first; a message it handles skips reflection and the shared
  // handling below.
  RunHandler([&] { handled = HandleMessage(msg, wp, lp, result); });
  if (handled) return result;
  // A message meant for a child control is handed to that control before the shared handling.
  if (Control::ReflectToChild(msg, wp, lp, result)) return result;
  switch (msg) {
    case WM_CLOSE:
      RunHandler([&] { Close(); });
      return 0;
    case WM_CHANGEUISTATE:
      ChangeUiState(wp);
      return 0;
    case WM_QUERYUISTATE:
      return UiState();
    case dpi::kDpiChangedMessage:
      if (!IsChild()) {
        // HIWORD of wParam carries the new density; lParam points at the window rectangle the
        // system suggests for it.
        RunHandler([&] { MoveToDpi(HIWORD(wp), reinterpret_cast<const RECT*>(lp)); });
        return 0;
      }
      break;
    case WM_UPDATEUISTATE:
      // FALSE leaves the background unerased; the repaint only has to redraw the focus marks.
      InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(hwnd_, &r);
      // Returning 1 tells the system the background is erased, here with the form's own brush.
      FillRect(reinterpret_cast<HDC>(wp), &r, background_);
      return 1;
    }
    case WM_ENTERSIZEMOVE:
      if (!IsChild()) effects::BeginMoveBlend(hwnd_);
      break;
    case WM_EXITSIZEMOVE:
      if (!IsChild()) effects::EndMoveBlend(hwnd_);
      break;
    case WM_SYSCOMMAND:
      // A form has no taskbar button of its own: minimising it minimises
      // the application window, which hides every form with it.
      if ((wp & 0xFFF0) == SC_MINIMIZE && !IsChild()) {
        ShowWindow(Application::Instance().Handle(), SW_MINIMIZE);
        return 0;
      }
      break;
    case WM_ACTIVATE:
      // Give the focus back to the control that had it when the form was
      // deactivated (by a message box, say), as dialogs do.
      if (LOWORD(wp) == WA_INACTIVE) {
        HWND focus = GetFocus();
        // Only a focus inside this form is remembered; a focus already elsewhere keeps the earlier
        // saved one.
        if (focus && OwnsWindow(focus)) saved_focus_ = focus;
        return 0;
      }
      // The saved control may have been destroyed, hidden or disabled meanwhile; then the default
      // button takes the focus, and failing that the default handling does.
      if (saved_focus_ && IsWindow(saved_focus_) && IsWindowVisible(saved_focus_) &&
          IsWindowEnabled(saved_focus_) && OwnsWindow(saved_focus_)) {
        SetFocus(saved_focus_);
        return 0;
      }
      if (Control* main = DefaultButton();
          main && IsWindowVisible(main->Handle()) && main->Enabled()) {
        SetFocus(main->Handle());
        return 0;
      }
      break;
    case WM_DESTROY:
      // Reports the destruction to the application before the default handling.
      Application::Instance().FormDestroyed(this);
      break;
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

// ::IsChild is the Win32 check, true for any descendant, not this class's IsChild.
bool Form::OwnsWindow(HWND w) const { return ::IsChild(hwnd_, w) != FALSE; }

LRESULT CALLBACK Form::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Form* form = FromHandle(hwnd);
  // Messages that arrive before WM_NCCREATE find no Form and go to DefWindowProcW.
  if (!form && msg == WM_NCCREATE) {
    form = static_cast<Form*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    form->hwnd_ = hwnd;
    SetPropW(hwnd, kFormProp, form);
  }
  if (!form) return DefWindowProcW(hwnd, msg, wp, lp);
  return form->Dispatch(msg, wp, lp);
}

}  // namespace ui
