// The progress page: the installation run (install::InstallRun) shown. Its
// SysTimer starts the run (the folder page's Install enables it): the
// payload goes to a temporary archive, the extractor fills the base
// folder, the shell integration follows in the extractor's elapsed-time
// event, and after a one-second pause EndTimer finishes and shows the
// completion state. A run that cannot
// complete, and a run the user cancels, first puts the machine back as it
// was (the run's journal); a failed run then says why and offers Exit only,
// a cancelled one ends the installer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Controls.h"
#include "Form.h"
#include "InstallRun.h"
#include "unzip/unzip.h"

namespace wizard {

class TProgressForm : public ui::Form {
 public:
  explicit TProgressForm(HWND container);

  ui::Timer SysTimer{100};
  ui::Timer EndTimer{1000};
  tl::unzip::TUnZip UnZip1;
  std::unique_ptr<ui::Edit> Edit4;  // hidden: the extraction mask
  std::unique_ptr<ui::Panel> sPanel1;
  std::unique_ptr<ui::BusyIndicator> AdvWiiProgressBar1;
  std::unique_ptr<ui::Picture> Image1;
  std::unique_ptr<ui::Gauge> ProgressBar1;
  std::unique_ptr<ui::ShadowLabel> Text3;
  // Under Text3 after a failure: what went wrong, and that it was undone.
  std::unique_ptr<ui::ShadowLabel> FailureText;
  std::unique_ptr<ui::Panel> sPanel2;
  std::unique_ptr<ui::ImageButton> IPhoneButton1;  // leave
  std::unique_ptr<ui::ImageButton> IPhoneButton2;  // launch

  ui::Control* DefaultButton() override { return IPhoneButton2.get(); }
  ui::Control* CancelButton() override { return IPhoneButton1.get(); }

  // Shell integration steps (links of the Start-menu group, desktop link).
  void Register_Pusk();
  void Register_Desktop();

  // The user confirmed the cancel question. True when a run is under way:
  // it stops (the extraction at its next buffer), rolls back and closes
  // the host itself. False when there is nothing to undo (before Install,
  // after completion or failure): the caller closes.
  bool CancelRun();

 protected:
  void OnCreate() override;
  void OnClose() override { FormClose(); }

 private:
  enum class RunState { Waiting, Running, Pausing, Complete, Failed, Cancelled };

  void SysTimerTimer();
  void UnZip1Progress(uint8_t by_archive);
  void UnZip1ElapsedTime();
  void EndTimerTimer();
  void IPhoneButton1Click();
  void IPhoneButton2Click();
  void FormClose();

  void GaugeStep();
  // Ends the run in the failure state: the machine put back, the reason in
  // the chosen language, Exit enabled, Launch not.
  void ShowFailure();
  // A cancelled run: rolled back, then the installer ends.
  void EndCancelled();

  std::wstring InstallationFolder() const;
  std::wstring BaseFolder() const;
  bool Russian() const;

  // The run's steps, shared with the unattended installation.
  std::unique_ptr<install::InstallRun> run_;
  RunState state_ = RunState::Waiting;
};

extern TProgressForm* ProgressForm;

}  // namespace wizard
