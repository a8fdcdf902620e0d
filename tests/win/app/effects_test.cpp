// The forms' window effects: a shadow beyond the borders, see-through while
// moved, controls that paint for the show and hide blend.
#include <gtest/gtest.h>

#include "Application.h"
#include "Controls.h"
#include "Driver.h"
#include "Form.h"
#include "WindowEffects.h"

namespace {

class EffectsForm : public ui::Form {
 public:
  EffectsForm() : ui::Form(L"TTestEffectsForm", L"Effects", ui::FormStyle{}) {}
  std::unique_ptr<ui::Panel> panel;

 protected:
  void OnCreate() override {
    panel = std::make_unique<ui::Panel>(Handle(), 100, ui::Bounds{10, 10, 40, 30}, RGB(12, 200, 34));
  }
};

EffectsForm* TheForm() {
  static EffectsForm* form = [] {
    ui::Application& app = ui::Application::Instance();
    if (!app.Handle()) app.Initialize();
    return app.CreateForm<EffectsForm>();
  }();
  return form;
}

TEST(Effects, FormsCastAShadowBeyondTheirBorders) {
  EffectsForm* form = TheForm();
  EXPECT_TRUE(GetClassLongPtrW(form->Handle(), GCL_STYLE) & CS_DROPSHADOW);
}

TEST(Effects, ShowAndHideLeaveTheFormShownAndHidden) {
  EffectsForm* form = TheForm();
  form->Show();
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
  form->Show();  // already shown: nothing happens
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
  form->Hide();
  EXPECT_FALSE(IsWindowVisible(form->Handle()));
}

TEST(Effects, AMovedFormIsSeeThroughUntilItStops) {
  EffectsForm* form = TheForm();
  form->Show();
  HWND w = form->Handle();
  SendMessageW(w, WM_ENTERSIZEMOVE, 0, 0);
  ASSERT_TRUE(GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_LAYERED);
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(w, nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, ui::effects::kMovingAlpha);
  EXPECT_TRUE(flags & LWA_ALPHA);
  SendMessageW(w, WM_EXITSIZEMOVE, 0, 0);
  EXPECT_FALSE(GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_LAYERED);
  SendMessageW(w, WM_EXITSIZEMOVE, 0, 0);  // a second end changes nothing
  EXPECT_FALSE(GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_LAYERED);
  form->Hide();
}

// The blend draws the window through WM_PRINT: each control must paint
// itself into the DC it is given, not leave it black.
TEST(Effects, ControlsPaintForTheBlend) {
  EffectsForm* form = TheForm();
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 40, 30);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT all{0, 0, 40, 30};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  SendMessageW(form->panel->Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  EXPECT_EQ(GetPixel(dc, 20, 15), RGB(12, 200, 34));
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
}

}  // namespace
