/*
 * The first wizard page: three pictures under the step header, and a bar with Next, Cancel and
 * Description. Next loads the licence text for the chosen language into the licence page and
 * switches to it. Description writes the product description from a resource into a file of a
 * private folder, made on first use and deleted with the page, and opens it for the user.
 */
#include "WelcomeForm.h"

#include <shellapi.h>

#include "Application.h"
#include "ComponentIds.h"
#include "LanguageForm.h"
#include "LicenseForm.h"
#include "LogoForm.h"
#include "SystemHelpers.h"
#include "UserLaunch.h"

namespace wizard {

TInstallationWelcomeForm* InstallationWelcomeForm = nullptr;

TInstallationWelcomeForm::TInstallationWelcomeForm(HWND container)
    : TWizardPage(L"TInstallationWelcomeForm", container) {}

void TInstallationWelcomeForm::OnCreate() {
  // Step 0: the first of the header's steps is shown as current.
  CreateHeader(0);
  sPanel1 = CreateContentPanel(ids::sPanel1, 316);
  HWND panel = sPanel1->Handle();
  Image1 = std::make_unique<ui::Picture>(panel, ids::Image1, ui::Bounds{83, 95, 128, 128},
                                         L"WELCOME_1", ui::skin::kPanel);
  Image2 = std::make_unique<ui::Picture>(panel, ids::Image2, ui::Bounds{233, 132, 64, 64},
                                         L"WELCOME_2", ui::skin::kPanel);
  Image3 = std::make_unique<ui::Picture>(panel, ids::Image3, ui::Bounds{319, 39, 256, 256},
                                         L"WELCOME_3", ui::skin::kPanel);
  sPanel2 = CreateButtonBar(ids::sPanel2);
  // Tab order follows creation: next, cancel, description.
  IPhoneButton2 = CreateBarButton(*sPanel2, ids::IPhoneButton2, {319, 14, 185, 57}, 5);
  IPhoneButton1 = CreateBarButton(*sPanel2, ids::IPhoneButton1, {517, 14, 139, 57}, 2);
  IPhoneButton3 = CreateBarButton(*sPanel2, ids::IPhoneButton3, {0, 14, 160, 57}, 6);
  IPhoneButton1->OnClick = [this] { IPhoneButton1Click(); };
  IPhoneButton2->OnClick = [this] { IPhoneButton2Click(); };
  IPhoneButton3->OnClick = [this] { IPhoneButton3Click(); };
}

void TInstallationWelcomeForm::IPhoneButton2Click() {
  // Index 0 of the language box selects the RU resource, any other index the EN one; the text is
  // in place before the licence container is shown.
  if (LanguageForm->spLanguageComboBox->ItemIndex() == 0) {
    app::LoadLicenseText(L"RU_LIS", LicenseForm->rve->Handle());
  } else {
    app::LoadLicenseText(L"EN_LIS", LicenseForm->rve->Handle());
  }
  SwitchPage(LogoForm->InstallWelcomeFormContainer.get(), LogoForm->LicenseFormContainer.get());
}

namespace {
constexpr wchar_t kDescriptionFile[] = L"Description.txt";
}  // namespace

std::wstring TInstallationWelcomeForm::DescriptionFile::Path() {
  // An empty path means the folder does not exist yet; it is made once and reused by every later
  // call, so repeated clicks overwrite the same file.
  if (folder_.Path().empty()) {
    std::wstring temp;
    app::GetSpecialFolder(33, temp);
    folder_.Create(temp);
  }
  return folder_.Path() + kDescriptionFile;
}

TInstallationWelcomeForm::DescriptionFile::~DescriptionFile() {
  // Nothing was written when Path was never called.
  if (folder_.Path().empty()) return;
  // A viewer that still holds it keeps it, and the folder, in the user's
  // temporary folder.
  DeleteFileW((folder_.Path() + kDescriptionFile).c_str());
}

void TInstallationWelcomeForm::IPhoneButton3Click() {
  // Path may throw before anything is written; each click rewrites the file in the language chosen
  // at that moment.
  const std::wstring path = description_.Path();
  app::SaveResourceToFile(
      LanguageForm->spLanguageComboBox->ItemIndex() == 0 ? L"DESC_RU" : L"DESC_EN", path);
  // Read by the user's own viewer, not an elevated one, when the user may
  // read the file in the installer's private folder.
  if (install::LetTheUserRead(path))
    install::LaunchAsDesktopUser(nullptr, path, L"");
  else
    ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOW);
}

// The page's OnCloseQuery puts the cancel question before FormClose runs.
void TInstallationWelcomeForm::IPhoneButton1Click() { Close(); }

void TInstallationWelcomeForm::FormClose() {
  Hide();
  app::Delay(200);
  ui::Application::Instance().Terminate();
}

}  // namespace wizard
