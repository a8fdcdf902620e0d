// The progress page: the installation run. Its SysTimer starts the run
// (the folder page's Install enables it): the payload goes to a temporary
// archive, the extractor fills the base folder, the shell integration
// follows in the extractor's elapsed-time event, and after a one-second
// pause EndTimer finishes and shows the completion state. A run that cannot
// complete says so and offers Exit only.
#pragma once

#include <memory>
#include <string>

#include "Controls.h"
#include "Form.h"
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
  std::unique_ptr<ui::Panel> sPanel2;
  std::unique_ptr<ui::ImageButton> IPhoneButton1;  // leave
  std::unique_ptr<ui::ImageButton> IPhoneButton2;  // launch

  ui::Control* DefaultButton() override { return IPhoneButton2.get(); }
  ui::Control* CancelButton() override { return IPhoneButton1.get(); }

  // Shell integration steps (links of the Start-menu group, desktop link).
  void Register_Pusk();
  void Register_Desktop();

 protected:
  void OnCreate() override;
  void OnClose() override { FormClose(); }

 private:
  enum class Failure { None, Archive, Folder, Extraction, Integration };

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
  // Ends the run in the failure state: the reason in the chosen language,
  // Exit enabled, Launch not.
  void ShowFailure(Failure kind, const std::string& detail);

  std::wstring InstallationFolder() const;
  std::wstring BaseFolder() const;
  bool Russian() const;

  // Removed at the end of the run, and when the installer closes during it.
  install::TemporaryArchive archive_;
  bool extraction_ended_ = false;
  Failure failure_ = Failure::None;
  std::string failure_detail_;
};

extern TProgressForm* ProgressForm;

}  // namespace wizard
