// The application object: main form, termination requests, modal loops and
// the default exception handler.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "Application.h"
#include "Driver.h"
#include "Form.h"

namespace {

class PlainForm : public ui::Form {
 public:
  explicit PlainForm(const wchar_t* cls) : ui::Form(cls, L"Plain", ui::FormStyle{}) {}
  int created = 0;

 protected:
  void OnCreate() override { ++created; }
};

// Presses OK on the first message box of this process and returns its text.
std::wstring CloseNextMessageBox() {
  HWND box = tldriver::WaitForMessageBox(GetCurrentProcessId(), 10000);
  if (!box) return L"<no box>";
  std::wstring text = tldriver::MessageBoxText(box);
  tldriver::Click(tldriver::MessageBoxButton(box, IDOK));
  return text;
}

PlainForm* g_second = nullptr;
bool g_handler_finished = false;
bool g_modal_returned = false;

void CALLBACK RequestTermination(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  ui::Application::Instance().Terminate();
  g_handler_finished = true;  // the request does not stop this handler
}

void CALLBACK OpenModal(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  SetTimer(nullptr, 0, 60, RequestTermination);
  g_second->ShowModal();
  g_modal_returned = true;
}

TEST(Application, StartUpSequenceEndsWithTerminateRequests) {
  ui::Application& app = ui::Application::Instance();
  app.Initialize();
  app.SetTitle(L"Setup");
  EXPECT_EQ(tldriver::Text(app.Handle()), L"Setup");

  auto* main_form = app.CreateForm<PlainForm>(L"TTestMainForm");
  auto* second = app.CreateForm<PlainForm>(L"TTestSecondForm");
  EXPECT_EQ(app.MainForm(), main_form);
  EXPECT_EQ(main_form->created, 1);
  EXPECT_EQ(second->created, 1);

  // A modal form ends its loop on a termination request; the handler that
  // made the request runs to its end, and then the main loop ends.
  g_second = second;
  SetTimer(nullptr, 0, 30, OpenModal);
  app.Run();
  EXPECT_TRUE(g_handler_finished);
  EXPECT_TRUE(g_modal_returned);
  EXPECT_TRUE(app.Terminated());
}

TEST(Application, DefaultHandlerShowsTheExceptionText) {
  std::wstring shown;
  std::thread closer([&] { shown = CloseNextMessageBox(); });
  ui::RunHandler([] { throw std::runtime_error("Cannot create file \"X:\\nowhere\"."); });
  closer.join();
  EXPECT_EQ(shown, L"Cannot create file \"X:\\nowhere\".");
}

// The extractor's pump: the queue is looked at when the interval has
// passed since the last look through this call, never in between.
TEST(Application, PacedPumpLooksAtTheQueueOncePerInterval) {
  ui::Application& app = ui::Application::Instance();
  const UINT probe = WM_APP + 7;
  auto waiting = [&] {
    MSG msg;
    return PeekMessageW(&msg, nullptr, probe, probe, PM_NOREMOVE) != 0;
  };
  PostThreadMessageW(GetCurrentThreadId(), probe, 0, 0);
  app.ProcessMessagesAtMostEvery(0);
  EXPECT_FALSE(waiting());

  PostThreadMessageW(GetCurrentThreadId(), probe, 0, 0);
  app.ProcessMessagesAtMostEvery(60 * 60 * 1000);  // an hour has not passed
  EXPECT_TRUE(waiting());
  app.ProcessMessages();  // the plain pump is not paced
  EXPECT_FALSE(waiting());

  PostThreadMessageW(GetCurrentThreadId(), probe, 0, 0);
  app.ProcessMessagesAtMostEvery(0);
  EXPECT_FALSE(waiting());
}

}  // namespace
