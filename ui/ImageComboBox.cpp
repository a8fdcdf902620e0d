// The skinned ImageComboBox (declared in Controls.h).
#include "Controls.h"

#include <commctrl.h>

#include <algorithm>

#include "ControlSupport.h"

namespace ui {

using namespace controls;

ImageComboBox::ImageComboBox(HWND parent, int id, Bounds b, int item_height, int drop_count,
                             const ImageList* images)
    : images_(images),
      back_brush_(CreateSolidBrush(skin::kLightBack)),
      field_height_(b.h),
      item_height_(item_height),
      drop_count_(drop_count) {
  // The height of a drop-down list's window is that of the field plus its
  // open list; AddItem fits it to the items.
  Bounds with_list = b;
  // The window starts only 2 taller than the field; FitHeights resizes it at once.
  with_list.h = b.h + 2;
  CreateSystem(L"ComboBox", parent, id, with_list,
               WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED |
                   CBS_HASSTRINGS);
  SendMessageW(hwnd_, CB_SETMINVISIBLE, drop_count, 0);
  FitHeights();
}

void ImageComboBox::FitHeights() {
  // Index -1 sets the closed field's height, 0 the height shared by every list item of this fixed
  // owner-drawn style.
  SendMessageW(hwnd_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), S(field_height_ - 6));
  SendMessageW(hwnd_, CB_SETITEMHEIGHT, 0, S(item_height_));
  RECT r;
  GetWindowRect(hwnd_, &r);
  // The height covers field, shown rows and 2 more: field 21, item 18, three items and drop count
  // 8 pass 21 + 3 × 18 + 2 = 77 to S.
  int shown = std::min(static_cast<int>(item_images_.size()), drop_count_);
  SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left,
               S(field_height_ + shown * item_height_ + 2),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ImageComboBox::ApplyDpi() {
  Control::ApplyDpi();
  // The base adjustment runs first; the field and item heights are then set again.
  FitHeights();
}

void ImageComboBox::AddItem(const std::wstring& text, int image_index) {
  // Without CBS_SORT new strings go to the end, so item_images_ stays in the list's order.
  SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  item_images_.push_back(image_index);
  FitHeights();
}

int ImageComboBox::ItemIndex() const {
  // CB_ERR (-1) when nothing is selected.
  return static_cast<int>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0));
}

void ImageComboBox::SetItemIndex(int index) { SendMessageW(hwnd_, CB_SETCURSEL, index, 0); }

bool ImageComboBox::Reflected(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_CTLCOLORLISTBOX || msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORSTATIC) {
    HDC dc = reinterpret_cast<HDC>(wp);
    SetBkColor(dc, skin::kLightBack);
    // The list, field and static parts paint on the light background brush this control holds.
    result = reinterpret_cast<LRESULT>(back_brush_.get());
    return true;
  }
  if (msg != WM_DRAWITEM) return false;
  auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
  HDC dc = di->hDC;
  RECT r = di->rcItem;
  bool selected = (di->itemState & ODS_SELECTED) != 0;
  // ODS_COMBOBOXEDIT marks the closed field, which never takes the dark selected colour.
  bool in_field = (di->itemState & ODS_COMBOBOXEDIT) != 0;
  COLORREF back = selected && !in_field ? RGB(90, 90, 92) : skin::kLightBack;
  bool focused = GetFocus() == hwnd_ || (companion_ && ShowsFocusMark(companion_));
  if (in_field && focused) back = RGB(210, 232, 240);
  FillSolid(dc, r, back);
  int index = static_cast<int>(di->itemID);
  // itemID is -1 when there is no item to show, such as no selection: only the background is
  // filled.
  if (index >= 0) {
    // Items beyond item_images_ get image -1, which ImageSize sizes as 0 by 0, so no picture is
    // drawn and the text starts at S(2) + S(6).
    int image = index < static_cast<int>(item_images_.size()) ? item_images_[index] : -1;
    SIZE s = images_ ? images_->ImageSize(image) : SIZE{0, 0};
    if (s.cx) images_->Draw(dc, image, r.left + S(2), r.top + (r.bottom - r.top - s.cy) / 2);
    int len = static_cast<int>(SendMessageW(hwnd_, CB_GETLBTEXTLEN, index, 0));
    // Room for the terminator CB_GETLBTEXT writes, trimmed off after; a negative length gives an
    // empty text.
    std::wstring text(static_cast<size_t>(std::max(len, 0)) + 1, L'\0');
    SendMessageW(hwnd_, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::max(len, 0)));
    HGDIOBJ old = SelectObject(dc, DefaultFont());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, selected && !in_field ? skin::kWhite : RGB(0, 0, 0));
    RECT t{r.left + S(2) + s.cx + S(6), r.top, r.right, r.bottom};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
  }
  // TRUE tells the parent the item was drawn.
  result = TRUE;
  return true;
}

}  // namespace ui
