#include "LanguageForm.h"

namespace wizard {

TLanguageForm* LanguageForm = nullptr;

TLanguageForm::TLanguageForm()
    : ui::Form(L"TLanguageForm", L"Install Language",
               ui::FormStyle{WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, 0, 403,
                             197}) {}

}  // namespace wizard
