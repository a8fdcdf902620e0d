// Base of every top-level window of the installer. A form is created once,
// hidden; Show, Hide, Close and ShowModal drive it. Subclasses create their
// components in OnCreate and handle messages in HandleMessage.
#pragma once

#include <windows.h>

#include <string>

namespace ui {

enum class ModalResult { None, Ok, Cancel, Yes, No };

struct FormStyle {
  DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  DWORD ex_style = 0;
  int client_width = 400;
  int client_height = 300;
  bool centered = true;
  COLORREF background = RGB(71, 70, 70);
  // Page forms live inside a container: a borderless child window of it.
  HWND parent = nullptr;
};

class Control;

class Form {
 public:
  // `class_name` names the window class (tests find forms by it).
  Form(std::wstring class_name, std::wstring caption, FormStyle style);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // Creates the window (hidden) and runs the creation handler.
  void Create();

  HWND Handle() const { return hwnd_; }
  void Show();
  void Hide();
  bool Visible() const;
  // Asks CloseQuery; when allowed, hides the form (the main form's closing
  // ends the application).
  void Close();
  // Shows the form modally over the other forms and returns when its modal
  // result is set, it is closed, or the application terminates.
  ModalResult ShowModal();
  void SetModalResult(ModalResult r) { modal_result_ = r; }

  void SetCaption(const std::wstring& caption);
  void SetTop(int top);

  // Keyboard navigation (Tab, Enter, Esc) for the form's controls.
  virtual bool PreTranslateMessage(MSG& msg);
  // The buttons that Enter and Esc press (none by default).
  virtual Control* DefaultButton() { return nullptr; }
  virtual Control* CancelButton() { return nullptr; }
  bool IsChild() const { return style_.parent != nullptr; }
  COLORREF BackgroundColor() const { return style_.background; }

  // Keyboard cues: as on Windows, focus marks stay hidden until the user
  // works with the keyboard (Tab, arrows, Alt), unless the system is set to
  // show them always. One state for the whole application, so that a form
  // opened from the keyboard shows them too.
  static bool FocusCuesShown();
  // Shows the focus marks from now on (the keyboard is in use).
  static void RevealFocusCues();

  // Sizes the form and lays out its controls anew at the current density;
  // a top-level form takes `suggested` as its window's place and size
  // where the system gives one.
  void FitToDpi(const RECT* suggested = nullptr);

  static Form* FromHandle(HWND hwnd);

 protected:
  virtual void OnCreate() {}
  virtual void OnShow() {}
  virtual bool OnCloseQuery() { return true; }
  virtual void OnClose() {}
  // Return true when the message was handled; `result` is then returned.
  virtual bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);

  HINSTANCE InstanceHandle() const;
  const FormStyle& Style() const { return style_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Dispatch(UINT msg, WPARAM wp, LPARAM lp);
  bool OwnsWindow(HWND w) const;
  // The window's size for the client area at the current density.
  SIZE ScaledWindowSize() const;
  // The window went to a monitor of density `dpi` (WM_DPICHANGED).
  void MoveToDpi(int dpi, const RECT* suggested);

  std::wstring class_name_;
  std::wstring caption_;
  FormStyle style_;
  HWND hwnd_ = nullptr;
  HBRUSH background_ = nullptr;
  ModalResult modal_result_ = ModalResult::None;
  HWND saved_focus_ = nullptr;  // the focused control while the form is inactive
  bool in_modal_ = false;
};

}  // namespace ui
