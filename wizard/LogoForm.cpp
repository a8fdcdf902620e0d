/*
 * Hosts the whole wizard in one fixed 712 x 476 window: four full-size page containers lie over a
 * splash picture, and each container holds one page form that is created at start and published
 * through its global pointer. Showing the form starts Timer1, whose blend transition leads to
 * Timer2 and a blur transition, after which the welcome container appears. Page changes go through
 * SwitchPage, and the host's default and cancel buttons are those of the visible page. Every close
 * request passes AskCancel and then the progress page's CancelRun before the window closes.
 */
#include "LogoForm.h"

#include "Application.h"
#include "ComponentIds.h"
#include "Dialogs.h"
#include "FolderForm.h"
#include "LanguageForm.h"
#include "LicenseForm.h"
#include "ProgressForm.h"
#include "SystemHelpers.h"
#include "WelcomeForm.h"

namespace wizard {

TLogoForm* LogoForm = nullptr;

namespace {
constexpr int kWidth = 712;
constexpr int kHeight = 476;

// Creates a page form inside its container, remembers it and shows it there
// (the container itself stays hidden).
template <class F>
F* CreatePage(ui::FormContainer& container) {
  // The page's parent is the container's window; SetForm lets VisiblePage and SwitchPage find the
  // page again through GetForm.
  F* page = ui::Application::Instance().CreateForm<F>(container.Handle());
  container.SetForm(page);
  page->Show();
  return page;
}
}  // namespace

TLogoForm::TLogoForm()
    : ui::Form(L"TLogoForm", L"",
               ui::FormStyle{WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
                             WS_EX_DLGMODALFRAME, kWidth, kHeight, true, ui::skin::kPanel}) {}

void TLogoForm::FormCreate() {
  // No icon in the title bar.
  SendMessageW(Handle(), WM_SETICON, ICON_SMALL, 0);
  SendMessageW(Handle(), WM_SETICON, ICON_BIG, 0);
  SetClassLongPtrW(Handle(), GCLP_HICONSM, 0);
  SetClassLongPtrW(Handle(), GCLP_HICON, 0);

  HWND form = Handle();
  ui::Bounds full{0, 0, kWidth, kHeight};
  // Containers first: they lie above the splash picture.
  InstallWelcomeFormContainer =
      std::make_unique<ui::FormContainer>(form, ids::InstallWelcomeFormContainer, full);
  LicenseFormContainer = std::make_unique<ui::FormContainer>(form, ids::LicenseFormContainer, full);
  FolderFormContainer = std::make_unique<ui::FormContainer>(form, ids::FolderFormContainer, full);
  ProgressFormContainer =
      std::make_unique<ui::FormContainer>(form, ids::ProgressFormContainer, full);
  sPanel1 = std::make_unique<ui::Panel>(form, ids::sPanel1, full);
  TEImage1 = std::make_unique<ui::TransitionImage>(sPanel1->Handle(), ids::TEImage1, full,
                                                   L"SPLASH", ui::skin::kPanel);

  // The splash plays in two steps: Timer1 starts the blend (1400 ms), whose end enables Timer2,
  // which starts the blur (1000 ms, radius 50); the blur's end shows the welcome page.
  Transition1.kind = ui::Transition::Blend;
  Transition1.duration_ms = 1400;
  Transition1.OnAfterTransition = [this] { Transition1AfterTransition(); };
  Transition2.kind = ui::Transition::Blur;
  Transition2.duration_ms = 1000;
  Transition2.blur_radius = 50;
  Transition2.OnAfterTransition = [this] { Transition2AfterTransition(); };
  Timer1.OnTimer = [this] { Timer1Timer(); };
  Timer2.OnTimer = [this] { Timer2Timer(); };

  // LanguageForm must already exist here, since every page takes its button glyphs and texts from
  // it.
  InstallationWelcomeForm = CreatePage<TInstallationWelcomeForm>(*InstallWelcomeFormContainer);
  LicenseForm = CreatePage<TLicenseForm>(*LicenseFormContainer);
  FolderForm = CreatePage<TFolderForm>(*FolderFormContainer);
  ProgressForm = CreatePage<TProgressForm>(*ProgressFormContainer);
}

void TLogoForm::FormShow() { Timer1.SetEnabled(true); }

void TLogoForm::Timer1Timer() {
  // Disabled first so the timer fires this step only once; the transition is prepared before the
  // picture's visibility flips, then played.
  Timer1.SetEnabled(false);
  TEImage1->Prepare(&Transition1);
  TEImage1->SetPictureVisible(!TEImage1->PictureVisible());
  TEImage1->Execute();
}

void TLogoForm::Transition1AfterTransition() { Timer2.SetEnabled(true); }

void TLogoForm::Timer2Timer() {
  // Same order as Timer1Timer with the blur; this second flip returns the picture to the
  // visibility it started with.
  Timer2.SetEnabled(false);
  TEImage1->Prepare(&Transition2);
  TEImage1->SetPictureVisible(!TEImage1->PictureVisible());
  TEImage1->Execute();
}

void TLogoForm::Transition2AfterTransition() {
  InstallWelcomeFormContainer->Show();
  // The welcome page's main button takes the focus, so Enter moves on at once.
  if (ui::Control* next = InstallationWelcomeForm->DefaultButton()) next->SetFocus();
}

void TLogoForm::FormClose() {
  // Hidden before the pause, so the window is gone before the application ends.
  Hide();
  app::Delay(200);
  ui::Application::Instance().Terminate();
}

bool TLogoForm::AskCancel() {
  // A second close request while the question box is open gets No instead of a second box; the
  // flag is cleared once the answer is in.
  if (asking_) return false;
  asking_ = true;
  const bool yes =
      ui::ConfirmYesNo(Handle(), LanguageForm->CancelQuestion(), LanguageForm->ConfirmTitle);
  asking_ = false;
  return yes;
}

void TLogoForm::WMSysCommand(WPARAM) {
  // The question comes first, then a run under way gets the chance to roll back and close the host
  // itself; only with nothing to undo does the host close here.
  if (!AskCancel()) return;
  // A run in progress is cancelled first: it puts the machine back as it
  // was and then closes the host itself.
  if (ProgressForm->CancelRun()) return;
  Close();
}

bool TLogoForm::HandleMessage(UINT msg, WPARAM wp, LPARAM, LRESULT& result) {
  // The close box, Alt+F4, the system menu and the taskbar's Close come as
  // SC_CLOSE; Task Manager's End task as WM_CLOSE. Each asks first.
  if ((msg == WM_SYSCOMMAND && (wp & 0xFFF0) == SC_CLOSE) || msg == WM_CLOSE) {
    WMSysCommand(wp);
    result = 0;
    return true;
  }
  return false;
}

ui::Form* TLogoForm::VisiblePage() const {
  // Checked in wizard order and the first visible container wins; all four are hidden during the
  // splash, which gives null.
  for (ui::FormContainer* c : {InstallWelcomeFormContainer.get(), LicenseFormContainer.get(),
                               FolderFormContainer.get(), ProgressFormContainer.get()}) {
    if (c && c->Visible()) return c->GetForm();
  }
  return nullptr;
}

ui::Control* TLogoForm::DefaultButton() {
  ui::Form* page = VisiblePage();
  return page ? page->DefaultButton() : nullptr;
}

ui::Control* TLogoForm::CancelButton() {
  ui::Form* page = VisiblePage();
  return page ? page->CancelButton() : nullptr;
}

// Both containers must be non-null. The focus goes to the main button only when it is enabled,
// which the progress page's Launch is not before completion.
void SwitchPage(ui::FormContainer* hide, ui::FormContainer* show) {
  hide->Hide();
  show->Show();
  if (ui::Form* page = show->GetForm()) {
    if (ui::Control* main = page->DefaultButton()) {
      if (main->Enabled()) main->SetFocus();
    }
  }
}

}  // namespace wizard
