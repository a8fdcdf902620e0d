// The welcome page: greeting, the product description, on to the licence.
#pragma once

#include <string>

#include "PrivateFolder.h"
#include "WizardPage.h"

namespace wizard {

class TInstallationWelcomeForm : public TWizardPage {
 public:
  explicit TInstallationWelcomeForm(HWND container);

  std::unique_ptr<ui::Panel> sPanel1;
  std::unique_ptr<ui::Picture> Image1;
  std::unique_ptr<ui::Picture> Image2;
  std::unique_ptr<ui::Picture> Image3;
  std::unique_ptr<ui::Panel> sPanel2;
  std::unique_ptr<ui::ImageButton> IPhoneButton1;  // cancel
  std::unique_ptr<ui::ImageButton> IPhoneButton2;  // next
  std::unique_ptr<ui::ImageButton> IPhoneButton3;  // description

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

  // The description is written into a private folder of this run, never
  // beside the installer (where a file of the user's may have its name),
  // and goes with the installer.
  class DescriptionFile {
   public:
    ~DescriptionFile();
    // Creates the folder on first use; throws std::runtime_error.
    std::wstring Path();

   private:
    install::PrivateFolder folder_;
  };
  DescriptionFile description_;
};

extern TInstallationWelcomeForm* InstallationWelcomeForm;

}  // namespace wizard
