// What the skinned controls share: lengths at the screen's density, the
// form a control belongs to, focus marks, and the colour behind a control.
#pragma once

#include <windows.h>

namespace ui {

class Form;

namespace controls {

// Lengths given at 96 DPI, at the current density.
int S(int length);
// The form a control belongs to: its nearest ancestor that is a form.
Form* OwningForm(HWND hwnd);
// The focus mark of a system control, drawn over its client area's edge
// after it painted itself: `lines` frames, one inside the other.
void FrameClientArea(HWND hwnd, int lines);
// Whether `hwnd` has the focus and the focus marks are to be shown.
bool ShowsFocusMark(HWND hwnd);
// The colour a transparent control paints behind itself: its parent's.
COLORREF ParentColor(HWND hwnd);

}  // namespace controls
}  // namespace ui
