// The picture control that runs transitions when its picture is shown or
// hidden, and the page container that hosts a borderless form. Frames are
// drawn inside the window (GDI+ and AlphaBlend): Wine draws layered windows
// opaque, so nothing here relies on window transparency.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "Controls.h"

namespace ui {

class Form;

struct Transition {
  enum Kind { Blend, Blur };
  Kind kind = Blend;
  UINT duration_ms = 1000;
  int blur_radius = 0;  // Blur only: the radius reached at the end
  Handler OnAfterTransition;
};

class TransitionImage : public Control {
 public:
  TransitionImage(HWND parent, int id, Bounds b, const wchar_t* png_resource, COLORREF back);
  ~TransitionImage() override;

  bool PictureVisible() const { return picture_visible_; }
  // Takes a snapshot of what the control shows now; the next change of the
  // picture's visibility, then Execute, animates from that snapshot.
  void Prepare(Transition* transition);
  void SetPictureVisible(bool visible);
  // Starts the prepared transition; its OnAfterTransition runs at the end,
  // from a timer message.
  void Execute();
  bool Running() const { return running_ != nullptr; }

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void Paint(HDC dc, const RECT& r) override;

 private:
  struct Frame;
  void RenderState(Frame& f, bool picture_visible) const;
  void Finish();

  std::unique_ptr<Gdiplus::Bitmap> picture_;
  COLORREF back_;
  bool picture_visible_ = false;
  Transition* prepared_ = nullptr;
  Transition* running_ = nullptr;
  std::unique_ptr<Frame> from_, to_, work_;
  std::vector<uint32_t> blur_pixels_, blur_scratch_;  // a blur's buffers, kept for its run
  DWORD start_tick_ = 0;
};

// A full-size container for one page form. Showing and hiding the container
// shows and hides the page.
class FormContainer : public Control {
 public:
  FormContainer(HWND parent, int id, Bounds b);
  void SetForm(Form* form) { form_ = form; }
  Form* GetForm() const { return form_; }

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  Form* form_ = nullptr;
};

// Blurs a 32-bit top-down pixel buffer in place with three box-blur passes
// per direction (close to a Gaussian of the same radius).
void BoxBlur(std::vector<uint32_t>& pixels, int width, int height, int radius);
// The same with the caller's scratch buffer (resized to the picture), for
// callers that blur every frame.
void BoxBlur(std::vector<uint32_t>& pixels, std::vector<uint32_t>& scratch, int width, int height,
             int radius);

}  // namespace ui
