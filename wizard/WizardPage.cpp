/*
 * Builds the parts the wizard pages share at fixed positions inside the 712 x 476 page: the header
 * across the top, the content panel below it at a height the page chooses, the button bar at the
 * bottom, and bar buttons drawn from the language form's image list. Closing any page asks the
 * host's cancel question.
 */
#include "WizardPage.h"

#include "ComponentIds.h"
#include "Dialogs.h"
#include "LanguageForm.h"
#include "LogoForm.h"

namespace wizard {

TWizardPage::TWizardPage(const wchar_t* class_name, HWND container)
    : ui::Form(class_name, L"",
               ui::FormStyle{0, 0, 712, 476, false, ui::skin::kBar, container}) {}

void TWizardPage::CreateHeader(int current_step) {
  // The header always has three steps; the page picks which is current.
  AdvSmoothStepControl = std::make_unique<ui::StepControl>(Handle(), ids::AdvSmoothStepControl,
                                                           ui::Bounds{0, 0, 712, 73}, 3);
  AdvSmoothStepControl->SetActiveStep(current_step);
}

std::unique_ptr<ui::Panel> TWizardPage::CreateContentPanel(int id, int height) {
  return std::make_unique<ui::Panel>(Handle(), id, ui::Bounds{29, 77, 654, height});
}

std::unique_ptr<ui::Panel> TWizardPage::CreateButtonBar(int id) {
  return std::make_unique<ui::Panel>(Handle(), id, ui::Bounds{29, 399, 668, 77}, ui::skin::kBar);
}

std::unique_ptr<ui::ImageButton> TWizardPage::CreateBarButton(ui::Panel& bar, int id,
                                                              ui::Bounds b, int glyph) {
  // Needs LanguageForm created before any page, as its image list supplies the glyph.
  return std::make_unique<ui::ImageButton>(bar.Handle(), id, b, L"",
                                           &LanguageForm->sAlphaImageList1, glyph, true);
}

bool TWizardPage::FormCloseQuery() {
  // Asked through the host, so its one-question guard covers every page: a close while the box is
  // open is refused.
  return LogoForm->AskCancel();
}

}  // namespace wizard
