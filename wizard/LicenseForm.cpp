/*
 * Builds the licence page: the header on step 1, a rich-text view filling the content panel, two
 * centred grey notes below it on the form, and the button bar. Accept moves to the folder page and
 * Back to the welcome page. Cancel closes; FormClose hides the page, calls app::Delay(200) and
 * ends the whole application.
 */
#include "LicenseForm.h"

#include "Application.h"
#include "ComponentIds.h"
#include "LogoForm.h"
#include "SystemHelpers.h"

namespace wizard {

TLicenseForm* LicenseForm = nullptr;

TLicenseForm::TLicenseForm(HWND container) : TWizardPage(L"TLicenseForm", container) {}

void TLicenseForm::OnCreate() {
  CreateHeader(1);
  sPanel1 = CreateContentPanel(ids::sPanel1, 252);
  rve = std::make_unique<ui::RichText>(sPanel1->Handle(), ids::rve, ui::Bounds{0, 0, 654, 252},
                                       ui::skin::kLightBack);
  constexpr UINT kCentred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  // Text6 and Text7 are children of the form itself, not of sPanel1, so their y values of 335 and
  // 358 are measured from the form.
  Text6 = std::make_unique<ui::ShadowLabel>(Handle(), ids::Text6, ui::Bounds{29, 335, 654, 28},
                                            L"", kCentred, ui::skin::kLabelGrey);
  Text7 = std::make_unique<ui::ShadowLabel>(Handle(), ids::Text7, ui::Bounds{29, 358, 654, 28},
                                            L"", kCentred, ui::skin::kLabelGrey);
  sPanel2 = CreateButtonBar(ids::sPanel2);
  IPhoneButton2 = CreateBarButton(*sPanel2, ids::IPhoneButton2, {319, 14, 185, 57}, 3);
  IPhoneButton1 = CreateBarButton(*sPanel2, ids::IPhoneButton1, {517, 14, 139, 57}, 2);
  IPhoneButton3 = CreateBarButton(*sPanel2, ids::IPhoneButton3, {170, 14, 139, 57}, 4);
  IPhoneButton1->OnClick = [this] { IPhoneButton1Click(); };
  IPhoneButton2->OnClick = [this] { IPhoneButton2Click(); };
  IPhoneButton3->OnClick = [this] { IPhoneButton3Click(); };
}

void TLicenseForm::IPhoneButton2Click() {
  SwitchPage(LogoForm->LicenseFormContainer.get(), LogoForm->FolderFormContainer.get());
}

void TLicenseForm::IPhoneButton3Click() {
  SwitchPage(LogoForm->LicenseFormContainer.get(), LogoForm->InstallWelcomeFormContainer.get());
}

void TLicenseForm::IPhoneButton1Click() { Close(); }

void TLicenseForm::FormClose() {
  // The page is hidden first, so it disappears before the pause and the shutdown.
  Hide();
  app::Delay(200);
  ui::Application::Instance().Terminate();
}

}  // namespace wizard
