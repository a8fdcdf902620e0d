// The language form: the installer's main form. It owns the product
// identity, checks the system and the user's rights while it is created,
// and opens the wizard in the chosen language.
#pragma once

#include <memory>
#include <string>

#include "Controls.h"
#include "Form.h"

namespace wizard {

class TLanguageForm : public ui::Form {
 public:
  TLanguageForm();

  // Product identity, read by every page.
  std::wstring ProgramName;
  std::wstring ProgramNamewithTL;
  std::wstring ProgramExeName;
  std::wstring FolderIcon;
  std::wstring ProgramVersion;
  uint8_t FolderIconIndex = 0;
  // The cancel question (at most 255 characters); empty until OK. Held
  // and shown as UTF-16: a system whose ANSI code page lacks the chosen
  // language's letters still shows them.
  std::wstring CancelString;
  std::wstring CancelQuestion() const { return CancelString; }
  // Titles of the cancel question and of the failure box, in the chosen
  // language.
  std::wstring ConfirmTitle = L"Confirm";
  std::wstring ErrorTitle = L"Error";

  // Image lists shared by every form: 0-1 the language flags, 2-7 the page
  // buttons' glyphs (cancel, accept/install, back, next, description,
  // launch); the small buttons' pictures (OK, Cancel, Browse).
  ui::ImageList sAlphaImageList1;
  ui::ImageList sAlphaImageList2;

  std::unique_ptr<ui::ShadowLabel> Label2;  // hidden: the Windows name
  std::unique_ptr<ui::Panel> sPanel1;
  std::unique_ptr<ui::Picture> Image1;
  std::unique_ptr<ui::ShadowLabel> sLabelFX1;
  std::unique_ptr<ui::ImageComboBox> spLanguageComboBox;
  std::unique_ptr<ui::Edit> sEdit1;
  std::unique_ptr<ui::ImageButton> IPhoneButton2;  // OK
  std::unique_ptr<ui::ImageButton> IPhoneButton1;  // Cancel

  void IPhoneButton1Click();
  void IPhoneButton2Click();

  ui::Control* DefaultButton() override { return IPhoneButton2.get(); }
  ui::Control* CancelButton() override { return IPhoneButton1.get(); }
  // The keys of the language list while the focus is in sEdit1 under it.
  bool PreTranslateMessage(MSG& msg) override;

 protected:
  void OnCreate() override { FormCreate(); }
  void OnShow() override { FormShow(); }

 private:
  void FormCreate();
  void FormShow();
};

extern TLanguageForm* LanguageForm;

}  // namespace wizard
