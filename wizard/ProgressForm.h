// The progress page: the installation run. Its SysTimer starts the run
// (the folder page's Install enables it): the payload goes to a temporary
// archive, the extractor fills the base folder, the shell integration
// follows in the extractor's elapsed-time event, and after a one-second
// pause EndTimer finishes and shows the completion state. A run that cannot
// complete, and a run the user cancels, first puts the machine back as it
// was (the run's journal); a failed run then says why and offers Exit only,
// a cancelled one ends the installer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Controls.h"
#include "Form.h"
#include "PrivateFolder.h"
#include "RunJournal.h"
#include "RunReport.h"
#include "TemporaryArchive.h"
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
  enum class Failure { None, Archive, Folder, Extraction, Integration };
  enum class RunState { Waiting, Running, Pausing, Complete, Failed, Cancelled };

  void SysTimerTimer();
  void UnZip1Progress(uint8_t by_file, uint8_t by_archive);
  void UnZip1ElapsedTime();
  void EndTimerTimer();
  void IPhoneButton1Click();
  void IPhoneButton2Click();
  void FormClose();

  void ConfigureUnZip();
  void GaugeStep();
  void QuickLaunchLink();
  void WriteSettings();
  void Extract();
  // Notes a file for the journal before a step writes or deletes it; a file
  // whose original cannot be kept stops the step.
  void KeepOriginal(const std::wstring& path);
  // Saves a link, with the journal told first.
  void SaveLink(const std::wstring& target, const std::wstring& folder, const std::wstring& name,
                const std::wstring& description);
  // A step that cannot run because its folder is unknown: skipped, and
  // the completion state says so.
  void SkipStep(const std::wstring& russian, const std::wstring& english);
  // Ends the run in the failure state: the machine put back, the reason in
  // the chosen language, Exit enabled, Launch not.
  void ShowFailure(Failure kind, const std::string& detail);
  // Puts the machine back as it was before the run; what could not be
  // undone is returned for the report.
  std::vector<std::wstring> RollBack();
  // A cancelled run: rolled back, then the installer ends.
  void EndCancelled();
  // The extractor's report of a file it could not install.
  void NoteEngineError(const std::string& file_name, int code);
  // The entry the extractor is about to write: its folders and the
  // original of a file it replaces go into the journal.
  void UnZip1Begin(const std::string& file_name, bool& extract);

  std::wstring InstallationFolder() const;
  std::wstring BaseFolder() const;
  bool Russian() const;

  // The run's private folder holds the temporary archive and the
  // originals of the files the run replaces, until the run ends.
  install::PrivateFolder private_folder_;
  install::TemporaryArchive archive_;
  install::RunJournal journal_;
  RunState state_ = RunState::Waiting;
  bool extracting_ = false;
  bool cancel_requested_ = false;
  bool extraction_ended_ = false;
  Failure failure_ = Failure::None;
  std::string failure_detail_;
  std::vector<install::FileProblem> problems_;
  std::vector<std::wstring> skipped_;
};

extern TProgressForm* ProgressForm;

}  // namespace wizard
