// The progress page: its controls and timers. The installation run that
// its SysTimer starts is built on top of this page.
#pragma once

#include <memory>

#include "Controls.h"
#include "Form.h"

namespace wizard {

class TProgressForm : public ui::Form {
 public:
  explicit TProgressForm(HWND container);

  ui::Timer SysTimer{100};
  ui::Timer EndTimer{1000};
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

 protected:
  void OnCreate() override;

 private:
  void SysTimerTimer();
};

extern TProgressForm* ProgressForm;

}  // namespace wizard
