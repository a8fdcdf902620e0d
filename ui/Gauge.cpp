// The skinned Gauge (declared in Controls.h).
#include "Controls.h"

#include <oleacc.h>

#include <algorithm>

#include "ControlSupport.h"
#include "TextConvert.h"

namespace ui {

using namespace controls;

// A maximum below 1 becomes 1, so the divisions in UpdateText and Paint never divide by zero.
Gauge::Gauge(HWND parent, int id, Bounds b, int max_value, const std::wstring& suffix)
    : max_value_(std::max(max_value, 1)), suffix_(suffix) {
  CreateOwn(L"TsGauge", parent, id, b, WS_VISIBLE);
  UpdateText();
}

void Gauge::SetProgress(int progress) {
  progress = std::clamp(progress, 0, max_value_);
  // The extractor reports after every block; repaint only on a change.
  if (progress == progress_ && !Text().empty()) return;
  progress_ = progress;
  UpdateText();
}

void Gauge::UpdateText() {
  // Whole percent, rounded down: 37 of 120 gives 3700/120 = 30, shown as 30 followed by the
  // suffix.
  SetText(ui::DecimalText(progress_ * 100 / max_value_) + suffix_);
}

long Gauge::AccessibleRole(int) const { return ROLE_SYSTEM_PROGRESSBAR; }
long Gauge::AccessibleState(int) const { return STATE_SYSTEM_READONLY; }

void Gauge::Paint(HDC dc, const RECT& r) {
  FillSolid(dc, r, skin::kLightBack);
  RECT fill = r;
  InflateRect(&fill, -S(2), -S(2));
  // The bar fills the inset width in proportion: 50 of 200 across a 100-pixel inset gives 25
  // pixels.
  fill.right = fill.left + (fill.right - fill.left) * progress_ / max_value_;
  FillSolid(dc, fill, skin::kAccent);
  FrameSolid(dc, r, skin::kFrame);
  SelectObject(dc, BoldFont());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  std::wstring text = Text();
  RECT t = r;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  // OnPainted, when set, runs after every paint, once the bar and text are drawn.
  if (OnPainted) OnPainted();
}

}  // namespace ui
