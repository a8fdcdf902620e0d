#include "Transitions.h"

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>

#include "Dpi.h"
#include "Form.h"

namespace ui {

namespace {
constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT kFrameInterval = 15;

// One box-blur pass along rows (stride 1) or columns (stride = width).
void BoxPass(const uint32_t* src, uint32_t* dst, int count, int lines, int step, int line_step,
             int radius) {
  const int window = 2 * radius + 1;
  for (int line = 0; line < lines; ++line) {
    const uint32_t* s = src + line * line_step;
    uint32_t* d = dst + line * line_step;
    auto px = [&](int i) { return s[std::clamp(i, 0, count - 1) * step]; };
    uint32_t sum[4] = {0, 0, 0, 0};
    for (int i = -radius; i <= radius; ++i) {
      uint32_t p = px(i);
      for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
    }
    for (int i = 0; i < count; ++i) {
      uint32_t out = 0;
      for (int c = 0; c < 4; ++c) out |= (sum[c] / window) << (8 * c);
      d[i * step] = out;
      uint32_t add = px(i + radius + 1), sub = px(i - radius);
      for (int c = 0; c < 4; ++c) {
        sum[c] += (add >> (8 * c)) & 0xFF;
        sum[c] -= (sub >> (8 * c)) & 0xFF;
      }
    }
  }
}
}  // namespace

void BoxBlur(std::vector<uint32_t>& pixels, int width, int height, int radius) {
  std::vector<uint32_t> scratch;
  BoxBlur(pixels, scratch, width, height, radius);
}

void BoxBlur(std::vector<uint32_t>& pixels, std::vector<uint32_t>& tmp, int width, int height,
             int radius) {
  if (radius <= 0 || width <= 0 || height <= 0) return;
  // Three passes of a third of the radius each approach a Gaussian.
  int r = std::max(1, radius / 3);
  tmp.resize(pixels.size());
  for (int pass = 0; pass < 3; ++pass) {
    BoxPass(pixels.data(), tmp.data(), width, height, 1, width, r);
    BoxPass(tmp.data(), pixels.data(), height, width, width, 1, r);
  }
}

// An off-screen 32-bit picture of the control's size. Make returns null when
// the system cannot give the bitmap (out of GDI resources or memory); the
// transition then ends without frames.
struct TransitionImage::Frame {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t* bits = nullptr;
  int w = 0, h = 0;

  static std::unique_ptr<Frame> Make(HDC ref, int width, int height) {
    auto f = std::unique_ptr<Frame>(new Frame(width, height));
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* p = nullptr;
    f->bmp = CreateDIBSection(ref, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    if (!f->bmp || !p) return nullptr;
    f->bits = static_cast<uint32_t*>(p);
    f->dc = CreateCompatibleDC(ref);
    if (!f->dc) return nullptr;
    f->old = SelectObject(f->dc, f->bmp);
    return f;
  }
  ~Frame() {
    if (dc) {
      SelectObject(dc, old);
      DeleteDC(dc);
    }
    if (bmp) DeleteObject(bmp);
  }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

 private:
  Frame(int width, int height) : w(width), h(height) {}
};

TransitionImage::TransitionImage(HWND parent, int id, Bounds b, const wchar_t* png_resource,
                                 COLORREF back)
    : picture_(LoadPngResource(png_resource)), back_(back) {
  CreateOwn(L"TTEImage", parent, id, b, WS_VISIBLE);
}

TransitionImage::~TransitionImage() {
  if (hwnd_) KillTimer(hwnd_, kFrameTimer);
}

void TransitionImage::RenderState(Frame& f, bool visible) const {
  RECT r{0, 0, f.w, f.h};
  FillSolid(f.dc, r, back_);
  if (visible && picture_) {
    int pw = dpi::Scale(static_cast<int>(picture_->GetWidth()));
    int ph = dpi::Scale(static_cast<int>(picture_->GetHeight()));
    DrawPicture(f.dc, picture_.get(), (f.w - pw) / 2, (f.h - ph) / 2, pw, ph);
  }
  GdiFlush();
  // AlphaBlend with a constant alpha ignores the source alpha only when the
  // format says so; make every pixel opaque to be safe.
  for (int i = 0; i < f.w * f.h; ++i) f.bits[i] |= 0xFF000000u;
}

void TransitionImage::Prepare(Transition* transition) {
  prepared_ = transition;
  RECT r;
  GetClientRect(hwnd_, &r);
  HDC screen = GetDC(hwnd_);
  from_ = Frame::Make(screen, std::max<LONG>(r.right, 1), std::max<LONG>(r.bottom, 1));
  ReleaseDC(hwnd_, screen);
  if (from_) RenderState(*from_, picture_visible_);
}

void TransitionImage::SetPictureVisible(bool visible) {
  picture_visible_ = visible;
  if (!prepared_) Invalidate();
}

void TransitionImage::Execute() {
  if (!prepared_) return;
  running_ = prepared_;
  prepared_ = nullptr;
  if (from_) {
    HDC screen = GetDC(hwnd_);
    to_ = Frame::Make(screen, from_->w, from_->h);
    work_ = Frame::Make(screen, from_->w, from_->h);
    ReleaseDC(hwnd_, screen);
  }
  if (from_ && to_ && work_) {
    RenderState(*to_, picture_visible_);
    std::copy(from_->bits, from_->bits + from_->w * from_->h, work_->bits);
    if (running_->kind == Transition::Blur) {
      // Both blur buffers live as long as the transition: a frame every
      // 15 ms must not allocate the picture twice over.
      blur_pixels_.resize(static_cast<size_t>(from_->w) * from_->h);
      blur_scratch_.resize(blur_pixels_.size());
    }
  } else {
    // Without its frames the transition jumps to its end at the first tick,
    // so whoever waits for OnAfterTransition still hears of it.
    from_.reset();
    to_.reset();
    work_.reset();
  }
  start_tick_ = GetTickCount();
  SetTimer(hwnd_, kFrameTimer, kFrameInterval, nullptr);
  Invalidate();
}

void TransitionImage::Finish() {
  KillTimer(hwnd_, kFrameTimer);
  Transition* done = running_;
  running_ = nullptr;
  from_.reset();
  to_.reset();
  work_.reset();
  blur_pixels_ = {};
  blur_scratch_ = {};
  Invalidate();
  UpdateWindow(hwnd_);
  if (done && done->OnAfterTransition) {
    Handler h = done->OnAfterTransition;
    h();
  }
}

LRESULT TransitionImage::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_TIMER && wp == kFrameTimer) {
    if (!running_) {
      KillTimer(hwnd_, kFrameTimer);
      return 0;
    }
    DWORD elapsed = GetTickCount() - start_tick_;
    if (elapsed >= running_->duration_ms || !work_) {
      Finish();
      return 0;
    }
    double t = static_cast<double>(elapsed) / running_->duration_ms;
    const int n = from_->w * from_->h;
    if (running_->kind == Transition::Blur) {
      // The old picture dissolves through a growing blur into the new one.
      std::copy(from_->bits, from_->bits + n, blur_pixels_.begin());
      BoxBlur(blur_pixels_, blur_scratch_, from_->w, from_->h,
              static_cast<int>(dpi::Scale(running_->blur_radius) * t));
      std::copy(blur_pixels_.begin(), blur_pixels_.end(), work_->bits);
    } else {
      std::copy(from_->bits, from_->bits + n, work_->bits);
    }
    BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(std::clamp(t, 0.0, 1.0) * 255), 0};
    AlphaBlend(work_->dc, 0, 0, work_->w, work_->h, to_->dc, 0, 0, to_->w, to_->h, blend);
    GdiFlush();
    Invalidate();
    return 0;
  }
  return Control::WndProc(msg, wp, lp);
}

void TransitionImage::Paint(HDC dc, const RECT& r) {
  if (running_ && work_) {
    BitBlt(dc, 0, 0, work_->w, work_->h, work_->dc, 0, 0, SRCCOPY);
    return;
  }
  if (prepared_ && from_) {
    // Between Prepare and Execute the old state stays on the screen.
    BitBlt(dc, 0, 0, from_->w, from_->h, from_->dc, 0, 0, SRCCOPY);
    return;
  }
  FillSolid(dc, r, back_);
  if (picture_visible_ && picture_) {
    int pw = static_cast<int>(picture_->GetWidth()), ph = static_cast<int>(picture_->GetHeight());
    DrawPicture(dc, picture_.get(), (r.right - pw) / 2, (r.bottom - ph) / 2);
  }
}

FormContainer::FormContainer(HWND parent, int id, Bounds b) {
  CreateOwn(L"TFormContainer", parent, id, b, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
}

LRESULT FormContainer::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ERASEBKGND) return 1;
  if (msg == WM_PAINT) {
    // The page covers the container; this shows only while a page closes.
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    FillSolid(dc, ps.rcPaint, skin::kPanel);
    EndPaint(hwnd_, &ps);
    return 0;
  }
  return Control::WndProc(msg, wp, lp);
}

}  // namespace ui
