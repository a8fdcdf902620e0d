// The licence page: the agreement in the chosen language; accept, back or
// cancel.
#pragma once

#include "WizardPage.h"

namespace wizard {

class TLicenseForm : public TWizardPage {
 public:
  explicit TLicenseForm(HWND container);

  std::unique_ptr<ui::Panel> sPanel1;
  std::unique_ptr<ui::RichText> rve;
  std::unique_ptr<ui::ShadowLabel> Text6;
  std::unique_ptr<ui::ShadowLabel> Text7;
  std::unique_ptr<ui::Panel> sPanel2;
  std::unique_ptr<ui::ImageButton> IPhoneButton1;  // cancel
  std::unique_ptr<ui::ImageButton> IPhoneButton2;  // accept
  std::unique_ptr<ui::ImageButton> IPhoneButton3;  // back

  void IPhoneButton1Click();
  void IPhoneButton2Click();
  void IPhoneButton3Click();

  ui::Control* DefaultButton() override { return IPhoneButton2.get(); }
  ui::Control* CancelButton() override { return IPhoneButton1.get(); }

 protected:
  void OnCreate() override;
  void OnClose() override { FormClose(); }

 private:
  void FormClose();
};

extern TLicenseForm* LicenseForm;

}  // namespace wizard
