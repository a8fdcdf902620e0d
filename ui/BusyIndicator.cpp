// The skinned BusyIndicator (declared in Controls.h).
#include "Controls.h"

#include <algorithm>
#include <cmath>

#include "ControlSupport.h"

namespace ui {

using namespace controls;

namespace {
// Timer id for this window's own spin timer; the destructor kills the same id.
constexpr UINT_PTR kSpinTimer = 1;
// Blocks around the ring, so `phase_` cycles through 0 to 11.
constexpr int kBlocks = 12;
}  // namespace

BusyIndicator::BusyIndicator(HWND parent, int id, Bounds b, COLORREF back, COLORREF block,
                             int padding)
    : back_(back), block_(block), padding_(padding) {
  CreateOwn(L"TAdvWiiProgressBar", parent, id, b, WS_VISIBLE);
  // Each tick posts WM_TIMER with `kSpinTimer` to this window, which WndProc turns into one step
  // of the highlight.
  SetTimer(hwnd_, kSpinTimer, 120, nullptr);
}

BusyIndicator::~BusyIndicator() {
  if (hwnd_) KillTimer(hwnd_, kSpinTimer);
}

LRESULT BusyIndicator::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_TIMER && wp == kSpinTimer) {
    // While hidden the phase stays put and nothing is repainted.
    if (IsWindowVisible(hwnd_)) {
      phase_ = (phase_ + 1) % kBlocks;
      Invalidate();
    }
    return 0;
  }
  return Control::WndProc(msg, wp, lp);
}

void BusyIndicator::Paint(HDC dc, const RECT& r) {
  FillSolid(dc, r, back_);
  const int padding = S(padding_);
  int w = r.right - r.left - 2 * padding, h = r.bottom - r.top - 2 * padding;
  int radius = std::min(w, h) / 2;
  int cx = r.left + padding + w / 2, cy = r.top + padding + h / 2;
  // Blocks are a quarter of the radius but never smaller than 3 pixels at 96 DPI.
  int block = std::max(radius / 4, S(3));
  for (int i = 0; i < kBlocks; ++i) {
    double a = 2 * 3.14159265358979 * i / kBlocks;
    // Block 0 sits at the top and the index runs clockwise: x uses sin and y subtracts cos, so
    // block 3 is at the right.
    int bx = cx + static_cast<int>(std::lround((radius - block) * std::sin(a)));
    int by = cy - static_cast<int>(std::lround((radius - block) * std::cos(a)));
    // The highlight fades behind the leading block.
    int behind = (phase_ - i + kBlocks) % kBlocks;
    // The leading block (behind 0) gets 1.0, then 0.82, 0.64, 0.46, 0.28; all others 0.15. With
    // phase 2, block 0 is 2 behind and gets 0.64.
    double strength = behind < 5 ? 1.0 - behind * 0.18 : 0.15;
    // Each channel is blended linearly from `back_` toward `block_` by `strength`.
    COLORREF c = RGB(GetRValue(back_) + (GetRValue(block_) - GetRValue(back_)) * strength,
                     GetGValue(back_) + (GetGValue(block_) - GetGValue(back_)) * strength,
                     GetBValue(back_) + (GetBValue(block_) - GetBValue(back_)) * strength);
    HBRUSH brush = CreateSolidBrush(c);
    HGDIOBJ old = SelectObject(dc, brush);
    HGDIOBJ oldpen = SelectObject(dc, GetStockObject(NULL_PEN));
    RoundRect(dc, bx - block / 2, by - block / 2, bx + block / 2 + 1, by + block / 2 + 1, S(4), S(4));
    SelectObject(dc, old);
    SelectObject(dc, oldpen);
    DeleteObject(brush);
  }
}

}  // namespace ui
