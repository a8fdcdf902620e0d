#include "Application.h"

#include "Form.h"
#include "Skin.h"
#include <objbase.h>
#include "TextConvert.h"

namespace ui {

namespace {
constexpr wchar_t kAppWindowClass[] = L"TApplication";

constexpr UINT kActivateLastPopup = WM_APP + 1;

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
