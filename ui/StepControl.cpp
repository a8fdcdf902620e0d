// The skinned StepControl (declared in Controls.h).
#include "Controls.h"

#include <oleacc.h>

#include "ControlSupport.h"
#include "TextConvert.h"

namespace ui {

using namespace controls;

StepControl::StepControl(HWND parent, int id, Bounds b, int step_count) : steps_(step_count) {
  CreateOwn(L"TAdvSmoothStepControl", parent, id, b, WS_VISIBLE);
  // Builds the window text once the steps exist.
  TextsChanged();
}

void StepControl::SetActiveStep(int i) {
  // Steps before the active one paint as processed, those after it as inactive.
  active_ = i;
  Invalidate();
}

void StepControl::TextsChanged() {
  std::wstring all;
  // Caption and description of each of the three states of every step, each ending in a newline,
  // become the window text: two steps give twelve lines.
  for (const StepTexts& s : steps_) {
    for (int state = 0; state < 3; ++state) {
      all += s.caption[state] + L"\n";
      all += s.description[state] + L"\n";
    }
  }
  SetText(all);
  Invalidate();
}

StepControl::State StepControl::StateOf(int step) const {
  // With active_ 2 of four steps, steps 0 and 1 are Processed, 2 Active, 3 Inactive; the state
  // also indexes caption and description.
  return step < active_ ? Processed : step == active_ ? Active : Inactive;
}

RECT StepControl::CellRect(const RECT& r, int i) const {
  int n = StepCount();
  // Equal widths, the remainder going to the last cell: 500 across three steps gives 166, 166 and
  // 168. Cells stop S(2) above the bottom, where the accent strip lies.
  int width = (r.right - r.left) / n;
  return RECT{r.left + i * width, r.top, i == n - 1 ? r.right : r.left + (i + 1) * width,
              r.bottom - S(2)};
}

long StepControl::AccessibleRole(int child) const {
  // Child 0 is the control as a list; child k is step k - 1.
  return child == 0 ? ROLE_SYSTEM_LIST : ROLE_SYSTEM_LISTITEM;
}

std::wstring StepControl::AccessibleName(int child) const {
  // For the control itself the active step is used; an index outside the steps gives an empty
  // text.
  int step = child == 0 ? active_ : child - 1;
  if (step < 0 || step >= StepCount()) return {};
  return steps_[step].caption[StateOf(step)];
}

std::wstring StepControl::AccessibleDescription(int child) const {
  int step = child == 0 ? active_ : child - 1;
  if (step < 0 || step >= StepCount()) return {};
  return steps_[step].description[StateOf(step)];
}

long StepControl::AccessibleState(int child) const {
  long state = STATE_SYSTEM_READONLY;
  if (child > 0 && child - 1 == active_) state |= STATE_SYSTEM_SELECTED;
  return state;
}

RECT StepControl::AccessibleChildRect(int child) const {
  RECT r;
  GetClientRect(hwnd_, &r);
  return CellRect(r, child - 1);
}

void StepControl::Paint(HDC dc, const RECT& r) {
  FillSolid(dc, r, skin::kHeader);
  FillSolid(dc, RECT{r.left, r.bottom - S(2), r.right, r.bottom}, skin::kAccent);
  int n = StepCount();
  // Without steps only the header and accent strip are drawn.
  if (n == 0) return;
  HFONT caption_font = SkinFont(L"Tahoma", 8, true);
  HFONT text_font = SkinFont(L"Tahoma", 8);
  for (int i = 0; i < n; ++i) {
    State state = StateOf(i);
    RECT cell = CellRect(r, i);
    if (state == Active) FillSolid(dc, RECT{cell.left, cell.top, cell.right, cell.bottom}, RGB(64, 63, 64));
    // The step's marker: a numbered circle (a tick when processed).
    int d = S(24);
    int cx = cell.left + S(8), cy = cell.top + (cell.bottom - cell.top - d) / 2;
    COLORREF ring = state == Active ? skin::kAccent : state == Processed ? RGB(96, 180, 80)
                                                                         : RGB(110, 110, 110);
    // An inactive step's circle is filled with the header colour, so only its ring shows.
    HBRUSH brush = CreateSolidBrush(state == Inactive ? skin::kHeader : ring);
    HPEN pen = CreatePen(PS_SOLID, S(2), ring);
    HGDIOBJ ob = SelectObject(dc, brush), op = SelectObject(dc, pen);
    Ellipse(dc, cx, cy, cx + d, cy + d);
    // Brush and pen are put back before deletion, as GDI objects must not be deleted while
    // selected.
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(brush);
    DeleteObject(pen);
    SetBkMode(dc, TRANSPARENT);
    if (state == Processed) {
      HPEN tick = CreatePen(PS_SOLID, S(3), skin::kWhite);
      HGDIOBJ old = SelectObject(dc, tick);
      // The tick's points are relative to the circle's corner, so it moves with the circle.
      POINT pts[3] = {{cx + S(6), cy + S(12)}, {cx + S(10), cy + S(16)}, {cx + S(18), cy + S(7)}};
      Polyline(dc, pts, 3);
      SelectObject(dc, old);
      DeleteObject(tick);
    } else {
      // Steps not yet processed show their number, counting from 1, centred in the circle.
      SelectObject(dc, caption_font);
      SetTextColor(dc, state == Active ? RGB(20, 20, 20) : RGB(170, 170, 170));
      std::wstring num = ui::DecimalText(i + 1);
      RECT nr{cx, cy, cx + d, cy + d};
      DrawTextW(dc, num.c_str(), -1, &nr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    const StepTexts& t = steps_[i];
    // The caption sits on one line cut with an ellipsis; the description below wraps and is drawn
    // without shadow.
    RECT cap{cx + d + S(7), cell.top + S(14), cell.right - S(4), cell.top + S(32)};
    SelectObject(dc, caption_font);
    DrawShadowText(dc, t.caption[state], cap,
                   DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS,
                   state == Inactive ? RGB(160, 160, 160) : skin::kWhite);
    RECT desc{cx + d + S(7), cell.top + S(32), cell.right - S(4), cell.bottom - S(4)};
    SelectObject(dc, text_font);
    DrawShadowText(dc, t.description[state], desc,
                   DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS,
                   state == Inactive ? RGB(140, 140, 140) : RGB(200, 200, 200), false);
  }
}

}  // namespace ui
