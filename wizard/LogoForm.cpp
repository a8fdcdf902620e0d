#include "LogoForm.h"

namespace wizard {

TLogoForm* LogoForm = nullptr;

TLogoForm::TLogoForm()
    : ui::Form(L"TLogoForm", L"", ui::FormStyle{WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, 0, 640,
                                                  480}) {}

}  // namespace wizard
