// The skinned controls. Every control is a child window with a control id;
// buttons and check boxes answer BM_CLICK (and BM_GETCHECK / BM_SETCHECK)
// like the system's buttons, every control gives its text through
// WM_GETTEXT, and the combo box is the system's, owner-drawn, so it answers
// the usual CB_ messages. Custom-drawn controls paint double-buffered.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Accessible.h"
#include "HandleOwner.h"
#include "Skin.h"

namespace ui {

struct Bounds {
  int x = 0, y = 0, w = 0, h = 0;
};

using Handler = std::function<void()>;

class Control : public AccessibleSource {
 public:
  ~Control() override;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  HWND Handle() const { return hwnd_; }
  int Id() const { return id_; }

  void SetVisible(bool visible);
  bool Visible() const;  // its own visibility flag
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  void SetEnabled(bool enabled);
  bool Enabled() const;
  void SetText(const std::wstring& text);
  std::wstring Text() const;
  void SetLeft(int x);
  void SetTop(int y);
  int Left() const;
  int Top() const;
  void SetFocus();
  void Invalidate();
  // Places and sizes the control anew at the current density (after the
  // window moved to a monitor of another density).
  virtual void ApplyDpi();
  // Its place and size at the current density.
  void Place();

  static Control* FromHandle(HWND hwnd);
  // Passes WM_COMMAND, WM_NOTIFY, WM_DRAWITEM, WM_CTLCOLOR* back to the child
  // control they came from. Containers call this from their window procedure.
  static bool ReflectToChild(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);

  // True for controls that act when clicked (Enter on them presses them).
  virtual bool IsButton() const { return false; }
  virtual void Click() {}

  // Runs when the control gets or loses the keyboard focus.
  Handler OnFocusChange;

  // For screen readers: controls that describe themselves give a role;
  // the name is the control's text without surrounding spaces, or the
  // name set here for a control whose text is not a name (a gauge).
  void SetAccessibleName(const std::wstring& name) { accessible_name_ = name; }
  long AccessibleRole(int) const override { return 0; }
  std::wstring AccessibleName(int child) const override;
  long AccessibleState(int) const override { return 0; }
  // A system control given a name is heard under it.
  std::wstring SystemObjectName() const override;

 protected:
  Control() = default;
  // Creates a window of our own class `cls` (registered on first use).
  void CreateOwn(const wchar_t* cls, HWND parent, int id, Bounds b, DWORD style,
                 DWORD ex_style = 0, UINT class_style = 0);
  // Creates a system control of class `cls` and subclasses it.
  void CreateSystem(const wchar_t* cls, HWND parent, int id, Bounds b, DWORD style,
                    DWORD ex_style = 0);

  virtual LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp);
  LRESULT DefaultProc(UINT msg, WPARAM wp, LPARAM lp);
  // Custom-drawn controls paint here, into an off-screen buffer.
  virtual void Paint(HDC, const RECT&) {}
  virtual bool Reflected(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

  HWND hwnd_ = nullptr;
  int id_ = 0;
  Bounds layout_;  // place and size at 96 DPI

 private:
  static LRESULT CALLBACK OwnProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  WNDPROC system_proc_ = nullptr;
  std::wstring accessible_name_;
};

// Dark panel; a container whose children take part in Tab navigation.
class Panel : public Control {
 public:
  Panel(HWND parent, int id, Bounds b, COLORREF color = skin::kPanel);
  COLORREF Color() const { return color_; }

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void Paint(HDC dc, const RECT& r) override;
  COLORREF color_;
};

// Label with a soft shadow (grey 8-point Verdana by default).
class ShadowLabel : public Control {
 public:
  ShadowLabel(HWND parent, int id, Bounds b, const std::wstring& text,
              UINT align = DT_LEFT | DT_VCENTER | DT_SINGLELINE, COLORREF color = skin::kText,
              HFONT font = nullptr);
  void SetColor(COLORREF c) { color_ = c; Invalidate(); }
  long AccessibleRole(int) const override;
  long AccessibleState(int) const override;

 protected:
  void Paint(HDC dc, const RECT& r) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  UINT align_;
  COLORREF color_;
  HFONT font_;
};

// Flat image button: a glyph left of the caption; hover, pressed, focused
// and disabled looks. Large (page buttons) or small (dialog buttons).
class ImageButton : public Control {
 public:
  ImageButton(HWND parent, int id, Bounds b, const std::wstring& caption, const ImageList* images,
              int image_index, bool large);
  Handler OnClick;
  bool IsButton() const override { return true; }
  void Click() override;
  long AccessibleRole(int) const override;
  long AccessibleState(int) const override;
  std::wstring AccessibleAction(int) const override;
  void AccessibleDoAction(int) override;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void Paint(HDC dc, const RECT& r) override;

 private:
  const ImageList* images_;
  int image_index_;
  bool large_;
  bool hot_ = false;
  bool down_ = false;
};

class CheckBox : public Control {
 public:
  CheckBox(HWND parent, int id, Bounds b, const std::wstring& caption, bool checked);
  bool Checked() const { return checked_; }
  void SetChecked(bool c);
  Handler OnClick;
  bool IsButton() const override { return true; }
  void Click() override;
  long AccessibleRole(int) const override;
  long AccessibleState(int) const override;
  std::wstring AccessibleAction(int) const override;
  void AccessibleDoAction(int) override;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void Paint(HDC dc, const RECT& r) override;

 private:
  bool checked_;
  bool hot_ = false;
};

// The system's edit with the skin's colours.
class Edit : public Control {
 public:
  Edit(HWND parent, int id, Bounds b, bool read_only, COLORREF back = skin::kLightBack,
       COLORREF text = RGB(0, 0, 0));
  ~Edit() override;

  // An edit that takes the focus for another control (the language form's
  // edit under its list): screen readers hear that control, under `name`,
  // with its text as the value. Otherwise the system describes the edit.
  void StandFor(Control* shown, const std::wstring& name);
  long AccessibleRole(int) const override;
  std::wstring AccessibleValue(int) const override;

 protected:
  bool Reflected(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  // The focus mark: the frame in the accent colour.
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  COLORREF back_, text_;
  HBRUSH brush_;
  Control* shown_ = nullptr;
};

// Drop-down list whose items carry a picture (the system's combo box,
// owner-drawn).
class ImageComboBox : public Control {
 public:
  ImageComboBox(HWND parent, int id, Bounds b, int item_height, int drop_count,
                const ImageList* images);
  void AddItem(const std::wstring& text, int image_index);
  int ItemIndex() const;
  void SetItemIndex(int index);
  // A window that stands for the box when it has the focus (the language
  // form's edit under the box): the field shows the focus mark for it.
  void SetFocusCompanion(HWND companion) { companion_ = companion; }
  void ApplyDpi() override;

 protected:
  bool Reflected(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  // The field's and the items' heights, and the window's with its list.
  void FitHeights();
  const ImageList* images_;
  std::vector<int> item_images_;
  unique_gdi back_brush_;
  int field_height_, item_height_, drop_count_;
  HWND companion_ = nullptr;
};

// Frame with a bold white title; a container.
class GroupBox : public Panel {
 public:
  GroupBox(HWND parent, int id, Bounds b, const std::wstring& caption,
           COLORREF color = skin::kPanel);
  long AccessibleRole(int) const override;

 protected:
  void Paint(HDC dc, const RECT& r) override;
};

// Gauge with the percentage as text ("42%").
class Gauge : public Control {
 public:
  Gauge(HWND parent, int id, Bounds b, int max_value, const std::wstring& suffix);
  void SetProgress(int progress);
  int Progress() const { return progress_; }
  int MaxValue() const { return max_value_; }
  // Called after every repaint (the installer's benchmark times them).
  std::function<void()> OnPainted;
  long AccessibleRole(int) const override;
  long AccessibleState(int) const override;
  std::wstring AccessibleValue(int) const override { return Text(); }

 protected:
  void Paint(HDC dc, const RECT& r) override;

 private:
  void UpdateText();
  int max_value_;
  int progress_ = 0;
  std::wstring suffix_;
};

// Read-only rich-text box (the system's rich edit) with a vertical scroll bar.
class RichText : public Control {
 public:
  RichText(HWND parent, int id, Bounds b, COLORREF back);
  void ApplyDpi() override;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  // The zoom and the text's margins at the current density.
  void FitText();
};

// A still picture from a PNG resource, drawn over the parent's colour.
class Picture : public Control {
 public:
  Picture(HWND parent, int id, Bounds b, const wchar_t* png_resource, COLORREF back);
  ~Picture() override;

 protected:
  void Paint(HDC dc, const RECT& r) override;

 private:
  std::unique_ptr<Gdiplus::Bitmap> picture_;
  COLORREF back_;
};

// The three-step header: each step has an active, an inactive and a
// processed state with a caption and a description. The current step is
// marked, earlier steps are drawn processed, later ones inactive.
// WM_GETTEXT gives every text, one per line, step by step, in the order
// active caption, active description, inactive caption, inactive
// description, processed caption, processed description.
class StepControl : public Control {
 public:
  enum State { Active = 0, Inactive = 1, Processed = 2 };
  struct StepTexts {
    std::wstring caption[3];
    std::wstring description[3];
  };
  StepControl(HWND parent, int id, Bounds b, int step_count);
  int StepCount() const { return static_cast<int>(steps_.size()); }
  StepTexts& Step(int i) { return steps_.at(i); }
  const StepTexts& Step(int i) const { return steps_.at(i); }
  void SetActiveStep(int i);
  int ActiveStep() const { return active_; }
  // Call after changing texts.
  void TextsChanged();

  // For screen readers: a list of the steps, named after the current one;
  // each step an item with its caption, its description as it stands, and
  // the current one selected.
  long AccessibleRole(int child) const override;
  std::wstring AccessibleName(int child) const override;
  std::wstring AccessibleDescription(int child) const override;
  long AccessibleState(int child) const override;
  int AccessibleChildCount() const override { return StepCount(); }
  RECT AccessibleChildRect(int child) const override;

 protected:
  void Paint(HDC dc, const RECT& r) override;

 private:
  State StateOf(int step) const;
  RECT CellRect(const RECT& client, int step) const;
  std::vector<StepTexts> steps_;
  int active_ = 0;
};

// The spinning busy indicator: a ring of blocks whose highlight turns on
// its own 120 ms timer while the control is visible.
class BusyIndicator : public Control {
 public:
  BusyIndicator(HWND parent, int id, Bounds b, COLORREF back, COLORREF block, int padding);
  ~BusyIndicator() override;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void Paint(HDC dc, const RECT& r) override;

 private:
  COLORREF back_, block_;
  int padding_;
  int phase_ = 0;
};

// A window timer with an interval, an enabled flag and an OnTimer handler.
class Timer {
 public:
  explicit Timer(UINT interval_ms = 1000);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }
  void SetInterval(UINT ms);
  UINT Interval() const { return interval_; }
  Handler OnTimer;

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD);
  UINT interval_;
  bool enabled_ = false;
  UINT_PTR id_ = 0;
};

}  // namespace ui
