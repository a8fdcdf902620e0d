// The wizard host: splash picture and the page containers.
#pragma once

#include "Form.h"

namespace wizard {

class TLogoForm : public ui::Form {
 public:
  TLogoForm();
};

extern TLogoForm* LogoForm;

}  // namespace wizard
