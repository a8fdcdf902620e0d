// The language form: the installer's main form.
#pragma once

#include "Form.h"

namespace wizard {

class TLanguageForm : public ui::Form {
 public:
  TLanguageForm();
};

extern TLanguageForm* LanguageForm;

}  // namespace wizard
