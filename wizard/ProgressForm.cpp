/*
 * Drives one install::InstallRun through a small state machine: Waiting until SysTimer fires,
 * Running during extraction, Pausing between extraction and the timed finish, then Complete,
 * Failed or Cancelled. SysTimerTimer hands the folder, language and link choices to the run and
 * extracts; the run calls back into UnZip1Progress and GaugeStep to move the gauge and into
 * UnZip1ElapsedTime to start EndTimer. EndTimerTimer writes the settings file and shows
 * completion, while ShowFailure and EndCancelled roll back through the run and record the outcome.
 * The host form reaches this state machine through CancelRun.
 */
#include "ProgressForm.h"

#include <shellapi.h>
#include <shlobj.h>


#include "Application.h"
#include "ComponentIds.h"
#include "Dialogs.h"
#include "FolderForm.h"
#include "InstallLayout.h"
#include "LanguageForm.h"
#include "LogoForm.h"
#include "RunTrace.h"
#include "SetupExitCodes.h"
#include "ShellIntegration.h"
#include "SystemHelpers.h"
#include "TextConvert.h"
#include "UserLaunch.h"

namespace wizard {

TProgressForm* ProgressForm = nullptr;

TProgressForm::TProgressForm(HWND container)
    : ui::Form(L"TProgressForm", L"",
               ui::FormStyle{0, 0, 712, 476, false, ui::skin::kBar, container}) {}

void TProgressForm::OnCreate() {
  HWND form = Handle();
  Edit4 = std::make_unique<ui::Edit>(form, ids::Edit4, ui::Bounds{0, 0, 40, 21}, true);
  Edit4->SetText(L"*.*");
  Edit4->Hide();
  sPanel1 = std::make_unique<ui::Panel>(form, ids::sPanel1, ui::Bounds{29, 24, 654, 369});
  HWND panel = sPanel1->Handle();
  AdvWiiProgressBar1 = std::make_unique<ui::BusyIndicator>(
      panel, ids::AdvWiiProgressBar1, ui::Bounds{266, 40, 121, 113}, ui::skin::kPanel,
      15650560, 4);
  Image1 = std::make_unique<ui::Picture>(panel, ids::Image1, ui::Bounds{244, 18, 173, 173},
                                         L"COMPLETE", ui::skin::kPanel);
  // Image1, Text3 and FailureText start hidden: completion shows Image1 and Text3, a failure Text3
  // and FailureText.
  Image1->Hide();
  ProgressBar1 = std::make_unique<ui::Gauge>(panel, ids::ProgressBar1,
                                             ui::Bounds{95, 231, 463, 30}, 103, L"%");
  Text3 = std::make_unique<ui::ShadowLabel>(panel, ids::Text3, ui::Bounds{90, 271, 472, 26}, L"",
                                            DT_CENTER | DT_VCENTER | DT_SINGLELINE, ui::skin::kText,
                                            ui::SkinFont(L"Verdana", 11));
  Text3->Hide();
  FailureText = std::make_unique<ui::ShadowLabel>(
      panel, ids::FailureText, ui::Bounds{40, 305, 574, 58}, L"", DT_CENTER | DT_WORDBREAK,
      ui::skin::kText, ui::SkinFont(L"Verdana", 9));
  FailureText->Hide();
  sPanel2 = std::make_unique<ui::Panel>(form, ids::sPanel2, ui::Bounds{248, 399, 456, 77},
                                        ui::skin::kBar);
  IPhoneButton2 = std::make_unique<ui::ImageButton>(sPanel2->Handle(), ids::IPhoneButton2,
                                                    ui::Bounds{79, 14, 207, 57}, L"",
                                                    &LanguageForm->sAlphaImageList1, 7, true);
  IPhoneButton1 = std::make_unique<ui::ImageButton>(sPanel2->Handle(), ids::IPhoneButton1,
                                                    ui::Bounds{296, 14, 139, 57}, L"",
                                                    &LanguageForm->sAlphaImageList1, 2, true);
  // Both buttons stay disabled while a run can still start or go on; completion enables both, a
  // failure only Exit.
  IPhoneButton1->SetEnabled(false);
  IPhoneButton2->SetEnabled(false);
  IPhoneButton1->OnClick = [this] { IPhoneButton1Click(); };
  IPhoneButton2->OnClick = [this] { IPhoneButton2Click(); };
  SysTimer.OnTimer = [this] { SysTimerTimer(); };
  EndTimer.OnTimer = [this] { EndTimerTimer(); };
  ProgressBar1->OnPainted = [] { install::TraceMark("gauge-painted"); };
  // Built once with the form's own extractor and the product fields of the language form, so
  // LanguageForm must exist before this page; the callbacks below are how the run reports back
  // while SysTimerTimer runs.
  run_ = std::make_unique<install::InstallRun>(
      UnZip1, install::ProductIdentity{LanguageForm->ProgramName, LanguageForm->ProgramNamewithTL,
                                       LanguageForm->ProgramExeName, LanguageForm->ProgramVersion,
                                       LanguageForm->FolderIcon, LanguageForm->FolderIconIndex});
  run_->OnProgress = [this](uint8_t by_archive) { UnZip1Progress(by_archive); };
  run_->OnStepDone = [this] { GaugeStep(); };
  run_->OnIntegrated = [this] { UnZip1ElapsedTime(); };
  // While the user reads the wizard's pages, not at the end of the run.
  install::PrepareShellLinks();
}

std::wstring TProgressForm::InstallationFolder() const {
  return FolderForm->spDirectoryEdit->Text();
}

std::wstring TProgressForm::BaseFolder() const { return FolderForm->DirectoryLabel->Text(); }

// Every language-dependent text on this page follows this one test against the layout's constant.
bool TProgressForm::Russian() const {
  return LanguageForm->spLanguageComboBox->ItemIndex() == install::layout::kRussian;
}

void TProgressForm::SysTimerTimer() {
  // The run starts once.
  SysTimer.SetEnabled(false);
  // Running is set before any step, so a confirmed cancel from here on only flags the run and lets
  // this tick roll back. The outcome stays cancelled-during-run until completion, failure or a
  // rollback replaces it.
  state_ = RunState::Running;
  // From here on leaving the wizard cancels a run (its changes undone).
  install::SetOutcome(install::kSetupCancelledDuringRun);
  install::TraceMark("run-started");
  install::RunOptions options;
  options.base_folder = BaseFolder();
  options.installation_folder = InstallationFolder();
  options.language = LanguageForm->spLanguageComboBox->ItemIndex();
  options.start_menu_group = FolderForm->CheckBox2->Checked();
  options.desktop_link = FolderForm->CheckBox1->Checked();
  options.quick_launch_link = FolderForm->CheckBox3->Checked();
  // A pin is asked for only when its box is both checked and shown; a checked box the folder page
  // hid counts as no.
  options.taskbar_pin = FolderForm->CheckBox5->Checked() && FolderForm->CheckBox5->Visible();
  options.owner = Handle();
  run_->SetOptions(options);
  std::wstring temp;
  app::GetSpecialFolder(33, temp);
  // Short-circuit: the base folder is not created when the archive could not be written; either
  // failure rolls back what was done so far through ShowFailure.
  if (!run_->WriteArchive(temp) || !run_->CreateBaseFolder()) {
    ShowFailure();
    return;
  }
  const bool extracted = run_->Extract(ui::WideToUtf8(Edit4->Text()));
  // Cancellation is tested before the extraction result, so an extraction cut short by a cancel
  // ends as a cancellation, not as a failure; a terminated application is treated the same way.
  if (run_->CancelRequested() || ui::Application::Instance().Terminated()) {
    EndCancelled();
    return;
  }
  if (!extracted) {
    ShowFailure();
    return;
  }
  // Reached only after a full, uncancelled extraction; from now on CancelRun rolls back at once
  // instead of only flagging the run.
  state_ = RunState::Pausing;
}

// At most once a frame (the run paces the engine's reports): the gauge is
// painted at once, not at the next look at the message queue.
void TProgressForm::UnZip1Progress(uint8_t by_archive) {
  ProgressBar1->SetProgress(by_archive);
  UpdateWindow(ProgressBar1->Handle());
}

// The extraction and the integration steps went well: the pause begins.
void TProgressForm::UnZip1ElapsedTime() {
  AdvWiiProgressBar1->SetTop(-1000);
  AdvWiiProgressBar1->Hide();
  EndTimer.SetEnabled(true);
  install::TraceMark("pause-started");
}

void TProgressForm::GaugeStep() {
  // Steps stop one short of the maximum, so the gauge never reads full before EndTimerTimer sets
  // MaxValue; with a maximum of 100, 98 becomes 99 and 99 stays 99.
  if (ProgressBar1->Progress() < ProgressBar1->MaxValue() - 1)
    ProgressBar1->SetProgress(ProgressBar1->Progress() + 1);
  UpdateWindow(ProgressBar1->Handle());
}

// Both only forward to the run's own shell steps.
void TProgressForm::Register_Pusk() { run_->StartMenuGroup(); }

void TProgressForm::Register_Desktop() { run_->DesktopLink(); }

void TProgressForm::EndTimerTimer() {
  // The cancel question is open: its answer decides, and the timer comes
  // back in a second.
  if (LogoForm->Asking()) return;
  install::TraceMark("pause-ended");
  UpdateWindow(ProgressBar1->Handle());
  // Stopped only past the Asking check, so the completion below runs once.
  EndTimer.SetEnabled(false);
  // Even this late, a settings file that cannot be written rolls back the whole installation
  // through ShowFailure.
  if (!run_->WriteSettingsFile()) {
    ShowFailure();
    return;
  }
  Text3->Show();
  ProgressBar1->SetProgress(ProgressBar1->MaxValue());
  // The outcome becomes installed only after the run completes, so an exit before this point still
  // reports a cancelled run.
  run_->Complete();
  install::SetOutcome(install::kSetupInstalled);
  Image1->Show();
  IPhoneButton1->SetEnabled(true);
  IPhoneButton2->SetEnabled(true);
  IPhoneButton2->SetFocus();  // Enter launches, Tab reaches Exit
  state_ = RunState::Complete;
  // Skipped items do not stop completion; they are listed one per line in a warning under the
  // host's caption, which GetWindowTextW cuts to 255 characters plus the terminator.
  const std::vector<std::wstring>& skipped = run_->Skipped();
  if (!skipped.empty()) {
    std::wstring text;
    for (const std::wstring& line : skipped) text += line + L"\n";
    wchar_t caption[256] = {};
    GetWindowTextW(LogoForm->Handle(), caption, 256);
    ui::WarningBox(Handle(), text, caption);
  }
}

bool TProgressForm::CancelRun() {
  // Waiting, Complete, Failed and Cancelled give false: before Install there is nothing to undo,
  // and the other three have already finished or rolled back.
  switch (state_) {
    case RunState::Running:
      // Inside the run's tick: the extraction stops at its next buffer and
      // the tick rolls back when it returns.
      run_->RequestCancel();
      return true;
    case RunState::Pausing:
      // Between extraction and EndTimer no tick is running, so the rollback happens here at once.
      run_->RequestCancel();
      EndCancelled();
      return true;
    default:
      return false;
  }
}

void TProgressForm::EndCancelled() {
  // The state is set first so a later CancelRun returns false, and EndTimer stops so EndTimerTimer
  // cannot complete a rolled-back run.
  state_ = RunState::Cancelled;
  EndTimer.SetEnabled(false);
  const std::vector<std::wstring> left = run_->RollBack();
  // An empty list means every change was undone; any item left makes the outcome failed-not-undone
  // and is listed in an error box before the host closes.
  install::SetOutcome(left.empty() ? install::kSetupCancelledDuringRun
                                   : install::kSetupFailedNotUndone);
  install::TraceMark("cancelled");
  if (!left.empty()) {
    std::wstring text = Russian() ? L"Не удалось удалить или восстановить:\n"
                                  : L"These could not be removed or restored:\n";
    for (const std::wstring& item : left) text += item + L"\n";
    ui::ErrorBox(Handle(), text, LanguageForm->ErrorTitle);
  }
  LogoForm->Close();
}

void TProgressForm::ShowFailure() {
  // Starts like EndCancelled: the state blocks a later CancelRun, the timer stops, and the
  // rollback decides between kSetupFailed and kSetupFailedNotUndone.
  state_ = RunState::Failed;
  EndTimer.SetEnabled(false);
  const std::vector<std::wstring> left = run_->RollBack();
  install::SetOutcome(left.empty() ? install::kSetupFailed : install::kSetupFailedNotUndone);
  const bool ru = Russian();
  const std::wstring undone = ru ? L"Изменения, внесённые программой установки, отменены."
                                 : L"The changes Setup made have been undone.";
  AdvWiiProgressBar1->Hide();
  // A gauge near its end under "Installation failed" reads as nearly done.
  ProgressBar1->Hide();
  Text3->SetText(ru ? L"Установка не выполнена" : L"Installation failed");
  Text3->Show();
  // The page keeps saying it once the box is gone.
  FailureText->SetText(run_->FailureReason(ru) + L"\n" + (left.empty() ? undone : std::wstring(
      ru ? L"Не всё удалось отменить (см. сообщение)." : L"Not everything could be undone (see the message).")));
  FailureText->Show();
  // Launch stays disabled; Exit becomes the focused button.
  IPhoneButton2->SetEnabled(false);
  IPhoneButton1->SetEnabled(true);
  IPhoneButton1->SetFocus();
  install::TraceMark("failed");
  // The error box comes last, so the page already shows the failure behind it; its report includes
  // what the rollback left.
  ui::ErrorBox(Handle(), run_->FailureReport(ru, left), LanguageForm->ErrorTitle);
}

void TProgressForm::IPhoneButton2Click() {
  const std::wstring folder = InstallationFolder();
  // The path is the folder followed by the executable name, which relies on the installation
  // folder ending in a backslash.
  const std::wstring program = folder + LanguageForm->ProgramExeName;
  // As the user at the desktop, not as the elevated installer.
  install::LaunchAsDesktopUser(Handle(), program, folder);
  // Then ends the installer the same way as Exit: hidden, a short pause, Terminate.
  Hide();
  app::Delay(200);
  ui::Application::Instance().Terminate();
}

void TProgressForm::IPhoneButton1Click() {
  Hide();
  app::Delay(200);
  ui::Application::Instance().Terminate();
}

// Closing this page ends the application at once; unlike the wizard pages it puts no question of
// its own.
void TProgressForm::FormClose() { ui::Application::Instance().Terminate(); }

}  // namespace wizard
