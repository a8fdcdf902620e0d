// The installer's application object: one per process. It owns the message
// loop, knows the main form, and turns escaped exceptions into a message box.
#pragma once

#include <windows.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "Pacer.h"

namespace ui {

class Form;

class Application {
 public:
  static Application& Instance();

  // Registers window classes and creates the hidden application window that
  // carries the title (the text of the taskbar button).
  void Initialize(HINSTANCE instance = nullptr);

  // Creates a form; the first one created becomes the main form. Creation
  // handlers run inside this call.
  template <class F, class... Args>
  F* CreateForm(Args&&... args) {
    auto form = std::make_unique<F>(std::forward<Args>(args)...);
    F* raw = form.get();
    AdoptForm(std::move(form));
    raw->Create();
    return raw;
  }

  // Shows the main form and runs the message loop until termination was
  // requested or the main form closed.
  void Run();

  // Dispatches every pending message, then returns.
  void ProcessMessages();
  // The same, unless this one last pumped less than `interval_ms` ago: for
  // work that offers to pump after every small step, and would otherwise
  // spend more time looking at an empty queue than working.
  void ProcessMessagesAtMostEvery(int interval_ms);

  // A request: the handler that makes it runs to its end, running modal
  // loops end, and the main loop ends when it next takes a message.
  void Terminate();
  bool Terminated() const { return terminated_; }

  void SetTitle(const std::wstring& title);
  const std::wstring& Title() const { return title_; }

  Form* MainForm() const { return main_form_; }
  HINSTANCE Instance_() const { return instance_; }
  HWND Handle() const { return handle_; }

  // The default handler for exceptions that escape an event handler: shows
  // the text in an error box; the loop then goes on.
  void HandleException(const std::exception& e);
  void HandleUnknownException();

  // One turn of the loop: waits for a message and dispatches it. Returns
  // false when WM_QUIT arrived.
  bool HandleMessage();

  // Called by Form when its window is destroyed.
  void FormDestroyed(Form* form);

 private:
  Application() = default;
  void AdoptForm(std::unique_ptr<Form> form);
  bool Dispatch(MSG& msg);

  HINSTANCE instance_ = nullptr;
  HWND handle_ = nullptr;
  std::wstring title_;
  bool terminated_ = false;
  Pacer pump_pacer_;
  Form* main_form_ = nullptr;
  std::vector<std::unique_ptr<Form>> forms_;
};

// Runs `handler` the way the message loop runs an event handler: an escaped
// exception is shown by the application's default handler.
template <class Fn>
void RunHandler(Fn&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    Application::Instance().HandleException(e);
  } catch (...) {
    Application::Instance().HandleUnknownException();
  }
}

}  // namespace ui
