#include "WindowEffects.h"

namespace ui::effects {

namespace {
// Marks a window this module made layered for a move, so that the end of the
// move takes away only what the beginning added.
constexpr wchar_t kMoveBlendProp[] = L"TlMoveBlend";
}  // namespace

void AnimatedShow(HWND window) {
  if (IsWindowVisible(window)) return;
  // AW_BLEND draws the window through WM_PRINT; every control paints for it.
  if (!AnimateWindow(window, kShowHideMs, AW_BLEND | AW_ACTIVATE)) ShowWindow(window, SW_SHOW);
  // A window shown by the animation is drawn from its last captured picture;
  // paint it for real now that it is on the screen.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void AnimatedHide(HWND window) {
  if (!IsWindowVisible(window)) return;
  if (!AnimateWindow(window, kShowHideMs, AW_BLEND | AW_HIDE)) ShowWindow(window, SW_HIDE);
}

void BeginMoveBlend(HWND window) {
  LONG_PTR ex = GetWindowLongPtrW(window, GWL_EXSTYLE);
  if (ex & WS_EX_LAYERED) return;  // someone else's layered window: leave it be
  SetWindowLongPtrW(window, GWL_EXSTYLE, ex | WS_EX_LAYERED);
  if (!SetLayeredWindowAttributes(window, 0, kMovingAlpha, LWA_ALPHA)) {
    SetWindowLongPtrW(window, GWL_EXSTYLE, ex);
    return;
  }
  SetPropW(window, kMoveBlendProp, reinterpret_cast<HANDLE>(1));
}

void EndMoveBlend(HWND window) {
  if (!RemovePropW(window, kMoveBlendProp)) return;
  LONG_PTR ex = GetWindowLongPtrW(window, GWL_EXSTYLE);
  SetWindowLongPtrW(window, GWL_EXSTYLE, ex & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
  // Leaving the layered state, the window must be drawn again.
  RedrawWindow(window, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
}

}  // namespace ui::effects
