// What the welcome, licence and folder pages share: a borderless 712 x 476
// form inside a page container, the step header across the top, a content
// panel, a bar of large buttons, and the cancel question.
#pragma once

#include <memory>

#include "Controls.h"
#include "Form.h"

namespace wizard {

class TWizardPage : public ui::Form {
 public:
  std::unique_ptr<ui::StepControl> AdvSmoothStepControl;

 protected:
  TWizardPage(const wchar_t* class_name, HWND container);
  // The header with its current step.
  void CreateHeader(int current_step);
  std::unique_ptr<ui::Panel> CreateContentPanel(int id, int height);
  std::unique_ptr<ui::Panel> CreateButtonBar(int id);
  // A large button of the bar with glyph `glyph` of the language form's
  // image list.
  std::unique_ptr<ui::ImageButton> CreateBarButton(ui::Panel& bar, int id, ui::Bounds b,
                                                   int glyph);
  // The cancel question; the page may close only on Yes.
  bool FormCloseQuery();
  bool OnCloseQuery() override { return FormCloseQuery(); }
};

}  // namespace wizard
