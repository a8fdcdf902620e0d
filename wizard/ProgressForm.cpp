#include "ProgressForm.h"

#include "ComponentIds.h"
#include "LanguageForm.h"

namespace wizard {

TProgressForm* ProgressForm = nullptr;

TProgressForm::TProgressForm(HWND container)
    : ui::Form(L"TProgressForm", L"",
               ui::FormStyle{0, 0, 712, 476, false, ui::skin::kBar, container}) {}

void TProgressForm::OnCreate() {
  HWND form = Handle();
  Edit4 = std::make_unique<ui::Edit>(form, ids::Edit4, ui::Bounds{0, 0, 40, 21}, true);
  Edit4->SetText(L"*.*");
  Edit4->Hide();
  sPanel1 = std::make_unique<ui::Panel>(form, ids::sPanel1, ui::Bounds{29, 24, 654, 369});
  HWND panel = sPanel1->Handle();
  AdvWiiProgressBar1 = std::make_unique<ui::BusyIndicator>(
      panel, ids::AdvWiiProgressBar1, ui::Bounds{266, 40, 121, 113}, ui::skin::kPanel,
      15650560, 4);
  Image1 = std::make_unique<ui::Picture>(panel, ids::Image1, ui::Bounds{244, 18, 173, 173},
                                         L"COMPLETE", ui::skin::kPanel);
  Image1->Hide();
  ProgressBar1 = std::make_unique<ui::Gauge>(panel, ids::ProgressBar1,
                                             ui::Bounds{95, 231, 463, 30}, 103, L"%");
  Text3 = std::make_unique<ui::ShadowLabel>(panel, ids::Text3, ui::Bounds{90, 271, 472, 26}, L"",
                                            DT_CENTER | DT_VCENTER | DT_SINGLELINE, ui::skin::kText,
                                            ui::SkinFont(L"Verdana", 11));
  Text3->Hide();
  sPanel2 = std::make_unique<ui::Panel>(form, ids::sPanel2, ui::Bounds{248, 399, 456, 77},
                                        ui::skin::kBar);
  IPhoneButton2 = std::make_unique<ui::ImageButton>(sPanel2->Handle(), ids::IPhoneButton2,
                                                    ui::Bounds{79, 14, 207, 57}, L"",
                                                    &LanguageForm->sAlphaImageList1, 7, true);
  IPhoneButton1 = std::make_unique<ui::ImageButton>(sPanel2->Handle(), ids::IPhoneButton1,
                                                    ui::Bounds{296, 14, 139, 57}, L"",
                                                    &LanguageForm->sAlphaImageList1, 2, true);
  IPhoneButton1->SetEnabled(false);
  IPhoneButton2->SetEnabled(false);
  SysTimer.OnTimer = [this] { SysTimerTimer(); };
}

void TProgressForm::SysTimerTimer() {
  // The run starts once.
  SysTimer.SetEnabled(false);
}

}  // namespace wizard
