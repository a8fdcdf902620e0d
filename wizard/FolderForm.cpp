/*
 * Builds the folder page and acts on its buttons. OnCreate lays out the texts, the folder field
 * inside its group box, the shell-option boxes and the button bar, then FormCreate fills the field
 * from a default folder or from the folder a registered installation already uses. Browse replaces
 * the field and the hidden base-folder label together. Install checks both with FolderProblem,
 * then ends a running product, moves to the progress page and starts that page's timer. The texts
 * and image lists come from LanguageForm, which must be set up before this page.
 */
#include "FolderForm.h"

#include "Application.h"
#include "ComponentIds.h"
#include "Identity.h"
#include "InstallFolder.h"
#include "InstallLayout.h"
#include "LanguageForm.h"
#include "LogoForm.h"
#include "ProgressForm.h"
#include "RunTrace.h"
#include "SystemHelpers.h"
#include "WizardRules.h"

namespace wizard {

TFolderForm* FolderForm = nullptr;

TFolderForm::TFolderForm(HWND container) : TWizardPage(L"TFolderForm", container) {}

void TFolderForm::OnCreate() {
  // 2 is the installation step in ApplyLanguage's step order, where 0 is welcome and 1 is the
  // licence.
  CreateHeader(2);
  sPanel2 = CreateContentPanel(ids::sPanel2, 316);
  HWND panel = sPanel2->Handle();
  Text6 = std::make_unique<ui::ShadowLabel>(panel, ids::Text6, ui::Bounds{33, 25, 600, 26}, L"");
  Text7 = std::make_unique<ui::ShadowLabel>(panel, ids::Text7, ui::Bounds{33, 49, 600, 26}, L"");
  Text8 = std::make_unique<ui::ShadowLabel>(panel, ids::Text8, ui::Bounds{33, 73, 600, 26}, L"");
  GroupBox1 = std::make_unique<ui::GroupBox>(panel, ids::GroupBox1, ui::Bounds{25, 114, 617, 65},
                                             L"");
  // The field and Browse are children of the group box, so their bounds are measured from the box
  // and not from the panel.
  spDirectoryEdit = std::make_unique<ui::Edit>(GroupBox1->Handle(), ids::spDirectoryEdit,
                                               ui::Bounds{16, 29, 473, 21}, true);
  // Picture 2 of LanguageForm's second list is SMALL_FOLDER, so that list must already be filled
  // when this runs.
  Button1 = std::make_unique<ui::ImageButton>(GroupBox1->Handle(), ids::Button1,
                                              ui::Bounds{508, 27, 89, 25}, L"",
                                              &LanguageForm->sAlphaImageList2, 2, false);
  CheckBox1 = std::make_unique<ui::CheckBox>(panel, ids::CheckBox1, ui::Bounds{39, 188, 320, 22},
                                             L"", true);
  CheckBox2 = std::make_unique<ui::CheckBox>(panel, ids::CheckBox2, ui::Bounds{39, 218, 320, 22},
                                             L"", true);
  CheckBox3 = std::make_unique<ui::CheckBox>(panel, ids::CheckBox3, ui::Bounds{39, 248, 320, 22},
                                             L"", true);
  // CheckBox5 starts hidden in CheckBox3's row, 208 pixels to its right (247 - 39); FormCreate may
  // move it over.
  CheckBox5 = std::make_unique<ui::CheckBox>(panel, ids::CheckBox5,
                                             ui::Bounds{247, 248, 320, 22}, L"", true);
  CheckBox4 = std::make_unique<ui::CheckBox>(panel, ids::CheckBox4, ui::Bounds{39, 277, 320, 22},
                                             L"", true);
  CheckBox4->Hide();
  CheckBox5->Hide();
  DirectoryLabel = std::make_unique<ui::ShadowLabel>(panel, ids::DirectoryLabel,
                                                     ui::Bounds{33, 290, 400, 20}, L"");
  DirectoryLabel->Hide();

  sPanel1 = CreateButtonBar(ids::sPanel1);
  // The glyph numbers 3, 2 and 4 are the accept, cancel and back positions listed for
  // sAlphaImageList1.
  IPhoneButton2 = CreateBarButton(*sPanel1, ids::IPhoneButton2, {319, 14, 185, 57}, 3);
  IPhoneButton1 = CreateBarButton(*sPanel1, ids::IPhoneButton1, {517, 14, 139, 57}, 2);
  IPhoneButton3 = CreateBarButton(*sPanel1, ids::IPhoneButton3, {170, 14, 139, 57}, 4);
  Button1->OnClick = [this] { Button1Click(); };
  IPhoneButton1->OnClick = [this] { IPhoneButton1Click(); };
  IPhoneButton2->OnClick = [this] { IPhoneButton2Click(); };
  IPhoneButton3->OnClick = [this] { IPhoneButton3Click(); };
  // Runs last because it writes into the controls created above.
  FormCreate();
}

void TFolderForm::FormCreate() {
  std::wstring program_files;
  app::GetSpecialFolder(3, program_files);
  // Unknown: the root of the current drive, which the user sees and can change.
  if (program_files.empty()) program_files = L"\\";
  // v.installation fills the visible field and v.base the hidden label; every later update sets
  // the two together.
  FolderValues v = DefaultFolders(program_files, LanguageForm->ProgramName);
  // An installed product is updated where it is.
  registered_folder_ = install::RegisteredInstallationFolder();
  InstalledFolders(registered_folder_, LanguageForm->ProgramName, v);
  spDirectoryEdit->SetText(v.installation);
  DirectoryLabel->SetText(v.base);

  // On any system whose name is not exactly "Windows XP", the quick-launch box is cleared and
  // hidden. The taskbar box takes its place at x 39, and the autorun box, still hidden, moves up
  // to row 248.
  if (LanguageForm->Label2->Text() != L"Windows XP") {
    CheckBox3->SetChecked(false);
    CheckBox3->Hide();
    CheckBox5->SetLeft(CheckBox3->Left());
    CheckBox5->Show();
    CheckBox4->SetTop(CheckBox3->Top());
  }
}

void TFolderForm::Button1Click() {
  std::wstring chosen;
  // A cancelled dialog leaves the field and the label as they were.
  if (!sPathDialog1.Execute(Handle(), chosen)) return;
  FolderValues v = ChosenFolders(chosen, LanguageForm->ProgramName);
  spDirectoryEdit->SetText(v.installation);
  DirectoryLabel->SetText(v.base);
}

// Why the product cannot go into the folder shown, in the wizard's
// language; empty when it can.
std::wstring TFolderForm::FolderProblem() const {
  // The messages follow the combo box index, so they are Russian only when the kRussian item was
  // picked.
  const bool russian =
      LanguageForm->spLanguageComboBox->ItemIndex() == install::layout::kRussian;
  const std::wstring problem = install::BaseFolderProblem(DirectoryLabel->Text(), russian);
  // A base-folder problem wins; the check against the registered installation runs only when the
  // base folder is acceptable.
  if (!problem.empty()) return problem;
  return install::OtherInstallationProblem(spDirectoryEdit->Text(), registered_folder_, russian);
}

void TFolderForm::IPhoneButton2Click() {
  // Refused before anything changes; the user chooses another folder.
  const std::wstring problem = FolderProblem();
  if (!problem.empty()) {
    ui::ErrorBox(Handle(), spDirectoryEdit->Text() + L"\n\n" + problem,
                 LanguageForm->ErrorTitle);
    return;
  }
  install::TraceMark("install-pressed");
  // Past the checks, the running product is ended before the progress page appears and its timer
  // starts.
  app::KillProcessByExeName(identity::kProductExe);
  SwitchPage(LogoForm->FolderFormContainer.get(), LogoForm->ProgressFormContainer.get());
  ProgressForm->SysTimer.SetEnabled(true);
}

void TFolderForm::IPhoneButton3Click() {
  SwitchPage(LogoForm->FolderFormContainer.get(), LogoForm->LicenseFormContainer.get());
}

// Close leads through OnClose to FormClose, which ends the whole application, not only this page.
void TFolderForm::IPhoneButton1Click() { Close(); }

void TFolderForm::FormClose() { ui::Application::Instance().Terminate(); }

}  // namespace wizard
