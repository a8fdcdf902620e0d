// The folder page: where the product goes, the shell options, Install.
#pragma once

#include "Dialogs.h"
#include "WizardPage.h"

namespace wizard {

class TFolderForm : public TWizardPage {
 public:
  explicit TFolderForm(HWND container);

  std::unique_ptr<ui::Panel> sPanel2;
  std::unique_ptr<ui::ShadowLabel> Text6;
  std::unique_ptr<ui::ShadowLabel> Text7;
  std::unique_ptr<ui::ShadowLabel> Text8;
  std::unique_ptr<ui::GroupBox> GroupBox1;
  std::unique_ptr<ui::Edit> spDirectoryEdit;  // the installation folder
  std::unique_ptr<ui::ImageButton> Button1;   // browse
  std::unique_ptr<ui::CheckBox> CheckBox1;    // desktop shortcut
  std::unique_ptr<ui::CheckBox> CheckBox2;    // Start-menu group
  std::unique_ptr<ui::CheckBox> CheckBox3;    // quick launch
  std::unique_ptr<ui::CheckBox> CheckBox4;    // autorun: never shown
  std::unique_ptr<ui::CheckBox> CheckBox5;    // pin to the taskbar
  std::unique_ptr<ui::ShadowLabel> DirectoryLabel;  // hidden: the base folder
  std::unique_ptr<ui::Panel> sPanel1;
  std::unique_ptr<ui::ImageButton> IPhoneButton1;  // cancel
  std::unique_ptr<ui::ImageButton> IPhoneButton2;  // install
  std::unique_ptr<ui::ImageButton> IPhoneButton3;  // back
  ui::PathDialog sPathDialog1;

  void Button1Click();
  void IPhoneButton1Click();
  void IPhoneButton2Click();
  void IPhoneButton3Click();

  ui::Control* DefaultButton() override { return IPhoneButton2.get(); }
  ui::Control* CancelButton() override { return IPhoneButton1.get(); }

 protected:
  void OnCreate() override;
  void OnClose() override { FormClose(); }

 private:
  void FormCreate();
  void FormClose();
  std::wstring FolderProblem() const;

  // Where the product is installed already (ending in '\'); empty when it
  // is not.
  std::wstring registered_folder_;
};

extern TFolderForm* FolderForm;

}  // namespace wizard
