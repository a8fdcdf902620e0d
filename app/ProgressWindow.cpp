/*
 * Shows the progress of an unattended /SILENT run. TSilentProgressForm builds a caption and a
 * gauge when its window is created. ProgressWindow sets up the application object, creates and
 * shows the form, then pumps pending messages once so the window is painted before the work
 * starts. SetProgress moves the gauge, and the destructor destroys the window.
 */
#include "ProgressWindow.h"

#include "Application.h"
#include "BuildSettings.h"
#include "InstallLayout.h"
#include "Skin.h"

namespace app {

TSilentProgressForm::TSilentProgressForm(bool russian)
    : ui::Form(L"TSilentProgressForm", L"Setup",
               ui::FormStyle{WS_CAPTION | WS_CLIPCHILDREN, 0, 480, 120}),
      russian_(russian) {}

void TSilentProgressForm::OnCreate() {
  Caption = std::make_unique<ui::ShadowLabel>(
      Handle(), 1, ui::Bounds{20, 16, 440, 26},
      russian_ ? L"Установка " TL_PROGRAM_NAME L"…" : L"Installing " TL_PROGRAM_NAME L"…",
      DT_CENTER | DT_VCENTER | DT_SINGLELINE, ui::skin::kText, ui::SkinFont(L"Verdana", 10));
  Gauge = std::make_unique<ui::Gauge>(Handle(), 2, ui::Bounds{20, 58, 440, 30}, 100, L"%");
}

ProgressWindow::ProgressWindow(int language) {
  ui::Application& application = ui::Application::Instance();
  application.Initialize(GetModuleHandleW(nullptr));
  application.SetTitle(L"Setup");
  form_ = application.CreateForm<TSilentProgressForm>(language == install::layout::kRussian);
  form_->Show();
  UpdateWindow(form_->Handle());
  application.ProcessMessages();
}

ProgressWindow::~ProgressWindow() {
  if (form_) DestroyWindow(form_->Handle());
}

void ProgressWindow::SetProgress(uint8_t percent) {
  form_->Gauge->SetProgress(percent);
  // The gauge is repainted at once: the message queue is looked at only between blocks of work.
  UpdateWindow(form_->Gauge->Handle());
}

}  // namespace app
