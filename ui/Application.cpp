#include "Application.h"

#include "Form.h"
#include "Skin.h"
#include <objbase.h>
#include "TextConvert.h"

namespace ui {

namespace {
constexpr wchar_t kAppWindowClass[] = L"TApplication";

constexpr UINT kActivateLastPopup = WM_APP + 1;

// A close request to the application window (the taskbar button's Close,
// Task Manager's End task) goes to the form the user works in, as if its
// own close box had been pressed: that form asks before anything ends.
// While a message box is open the request only brings the box forward.
struct CloseTarget {
  HWND app;
  HWND form = nullptr;     // a visible, enabled form of ours
  bool any_shown = false;  // some window of ours is on the screen
};

BOOL CALLBACK FindCloseTarget(HWND hwnd, LPARAM lp) {
  auto* t = reinterpret_cast<CloseTarget*>(lp);
  if (hwnd == t->app || !IsWindowVisible(hwnd)) return TRUE;
  t->any_shown = true;
  if (IsWindowEnabled(hwnd) && Form::FromHandle(hwnd) && !t->form) t->form = hwnd;
  return TRUE;
}

void ForwardClose(HWND app) {
  HWND last = GetLastActivePopup(app);
  if (last && last != app && IsWindowVisible(last) && IsWindowEnabled(last) &&
      Form::FromHandle(last)) {
    PostMessageW(last, WM_SYSCOMMAND, SC_CLOSE, 0);
    return;
  }
  CloseTarget target{app};
  EnumThreadWindows(GetCurrentThreadId(), FindCloseTarget, reinterpret_cast<LPARAM>(&target));
  if (target.form) {
    PostMessageW(target.form, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else if (target.any_shown) {
    // A message box holds the forms: it is answered first.
    if (last && last != app) SetForegroundWindow(last);
  } else {
    // No window on the screen (start-up or shut-down): nothing to ask.
    Application::Instance().Terminate();
  }
}

// The application window is the taskbar button of the whole installer (its
// text is the title): the forms it owns have none of their own. Minimising
// a form minimises this window, which hides the forms with it; restoring it
// from the taskbar brings them back.
LRESULT CALLBACK AppWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ACTIVATE:
      // Activation belongs to the form the user worked in last.
      if (LOWORD(wp) != WA_INACTIVE) PostMessageW(hwnd, kActivateLastPopup, 0, 0);
      return 0;
    case WM_SIZE:
      // Systems that do not hide and show the owned forms with their owner
      // themselves (Wine) get it done here; elsewhere this changes nothing.
      if (wp == SIZE_MINIMIZED) ShowOwnedPopups(hwnd, FALSE);
      if (wp == SIZE_RESTORED || wp == SIZE_MAXIMIZED) ShowOwnedPopups(hwnd, TRUE);
      break;
    case WM_SYSCOMMAND:
      if ((wp & 0xFFF0) == SC_CLOSE) {
        ForwardClose(hwnd);
        return 0;
      }
      break;
    case WM_CLOSE:
      ForwardClose(hwnd);
      return 0;
    case kActivateLastPopup: {
      HWND popup = GetLastActivePopup(hwnd);
      if (popup && popup != hwnd && IsWindowVisible(popup) && IsWindowEnabled(popup)) {
        SetForegroundWindow(popup);
      }
      return 0;
    }
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}
}  // namespace

Application& Application::Instance() {
  static Application app;
  return app;
}

void Application::Initialize(HINSTANCE instance) {
  instance_ = instance ? instance : GetModuleHandleW(nullptr);
  // The folder dialog and the shell objects are COM; pictures are GDI+.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  StartGraphics();
  WNDCLASSEXW wc{sizeof(wc)};
  wc.lpfnWndProc = AppWindowProc;
  wc.hInstance = instance_;
  wc.lpszClassName = kAppWindowClass;
  wc.hIcon = LoadIconW(instance_, L"MAINICON");
  RegisterClassExW(&wc);
  // Owner of every form: it carries the application's title and, once the
  // loop runs, the taskbar button. It has no area of its own on the screen.
  handle_ = CreateWindowExW(0, kAppWindowClass, title_.c_str(),
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                            GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2,
                            0, 0, nullptr, nullptr, instance_, nullptr);
}

void Application::SetTitle(const std::wstring& title) {
  title_ = title;
  if (handle_) SetWindowTextW(handle_, title_.c_str());
}

void Application::AdoptForm(std::unique_ptr<Form> form) {
  if (!main_form_) main_form_ = form.get();
  forms_.push_back(std::move(form));
}

void Application::Terminate() {
  terminated_ = true;
  // Wake the loop so that it notices the request even when idle.
  if (handle_) PostMessageW(handle_, WM_NULL, 0, 0);
}

bool Application::Dispatch(MSG& msg) {
  if (msg.message == WM_QUIT) return false;
  HWND top = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
  if (Form* form = top ? Form::FromHandle(top) : nullptr) {
    if (form->PreTranslateMessage(msg)) return true;
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
}

bool Application::HandleMessage() {
  MSG msg;
  if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
    terminated_ = true;
    return false;
  }
  return Dispatch(msg);
}

void Application::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (!Dispatch(msg)) {
      terminated_ = true;
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
  }
}

void Application::ProcessMessagesAtMostEvery(int interval_ms) {
  if (pump_pacer_.Due(interval_ms)) ProcessMessages();
}

void Application::Run() {
  if (main_form_ && !terminated_) {
    ShowWindow(handle_, SW_SHOWNOACTIVATE);
    RunHandler([&] { main_form_->Show(); });
  }
  while (!terminated_) {
    if (!HandleMessage()) break;
  }
}

void Application::FormDestroyed(Form* form) {
  if (form == main_form_) Terminate();
}

void Application::HandleException(const std::exception& e) {
  std::wstring text = Utf8ToWide(e.what());
  HWND owner = GetActiveWindow();
  MessageBoxW(owner ? owner : handle_, text.c_str(), title_.c_str(), MB_OK | MB_ICONERROR);
}

void Application::HandleUnknownException() {
  HWND owner = GetActiveWindow();
  MessageBoxW(owner ? owner : handle_, L"An unexpected error occurred.", title_.c_str(),
              MB_OK | MB_ICONERROR);
}

}  // namespace ui
