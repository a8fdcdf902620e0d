// The wizard host: plays the splash, then shows one page at a time by
// showing and hiding the page containers.
#pragma once

#include <memory>

#include "Controls.h"
#include "Form.h"
#include "Transitions.h"

namespace wizard {

class TLogoForm : public ui::Form {
 public:
  TLogoForm();

  std::unique_ptr<ui::FormContainer> InstallWelcomeFormContainer;
  std::unique_ptr<ui::FormContainer> LicenseFormContainer;
  std::unique_ptr<ui::FormContainer> FolderFormContainer;
  std::unique_ptr<ui::FormContainer> ProgressFormContainer;
  std::unique_ptr<ui::Panel> sPanel1;
  std::unique_ptr<ui::TransitionImage> TEImage1;
  ui::Timer Timer1{1000};
  ui::Timer Timer2{2000};
  ui::Transition Transition1;
  ui::Transition Transition2;

  // The cancel question (CancelString, Yes and No); true for Yes. One
  // question at a time: asked again while it is open, the answer is No.
  bool AskCancel();
  // True while the cancel question is open.
  bool Asking() const { return asking_; }

  // The page whose container is visible, or null during the splash.
  ui::Form* VisiblePage() const;
  ui::Control* DefaultButton() override;
  ui::Control* CancelButton() override;

 protected:
  void OnCreate() override { FormCreate(); }
  void OnShow() override { FormShow(); }
  void OnClose() override { FormClose(); }
  bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  void FormCreate();
  void FormShow();
  void Timer1Timer();
  void Transition1AfterTransition();
  void Timer2Timer();
  void Transition2AfterTransition();
  void FormClose();
  void WMSysCommand(WPARAM command);

  bool asking_ = false;
};

extern TLogoForm* LogoForm;

// Hides one page container and shows another; the keyboard focus goes to
// the shown page's main button.
void SwitchPage(ui::FormContainer* hide, ui::FormContainer* show);

}  // namespace wizard
