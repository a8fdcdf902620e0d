// The window of an unattended run that shows its progress (/SILENT): the
// product's name and a gauge, nothing to answer and no way to cancel; it
// goes when the run ends.
#pragma once

#include <cstdint>
#include <memory>

#include "Controls.h"
#include "Form.h"

namespace app {

class TSilentProgressForm : public ui::Form {
 public:
  explicit TSilentProgressForm(bool russian);
  std::unique_ptr<ui::ShadowLabel> Caption;
  std::unique_ptr<ui::Gauge> Gauge;

 protected:
  void OnCreate() override;
  // No Cancel: the close box, Alt+F4 and End task are not obeyed.
  bool OnCloseQuery() override { return false; }

 private:
  bool russian_;
};

// Creates and shows the window (the application object set up first);
// destroys it when it goes.
class ProgressWindow {
 public:
  explicit ProgressWindow(int language);
  ~ProgressWindow();
  void SetProgress(uint8_t percent);

 private:
  TSilentProgressForm* form_ = nullptr;
};

}  // namespace app
