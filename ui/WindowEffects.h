// The skin's effects on top-level forms: a 100 ms blend when a form is shown
// or hidden (modal forms, the wizard's dialogs, alike), a see-through window
// while the user moves it, and a shadow that extends the borders beyond the
// window's edge.
#pragma once

#include <windows.h>

namespace ui::effects {

constexpr DWORD kShowHideMs = 100;
// Opacity of a window while it is moved (of 255).
constexpr BYTE kMovingAlpha = 200;

// Shows a hidden top-level window (activated) or hides a shown one, blending
// in or out over kShowHideMs. A system that cannot animate the window shows
// or hides it at once.
void AnimatedShow(HWND window);
void AnimatedHide(HWND window);

// Call on WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE: the window is blended with
// what lies below it while it moves, and opaque again when it stops.
void BeginMoveBlend(HWND window);
void EndMoveBlend(HWND window);

// The class style of a form's window: its shadow extends the borders.
constexpr UINT kExtendedBorderClassStyle = CS_DROPSHADOW;

}  // namespace ui::effects
