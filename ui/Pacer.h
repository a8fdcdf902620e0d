// Lets a step that is asked for far more often than it is of use (after
// every block of some work) run at most once per interval.
#pragma once

#include <windows.h>

namespace ui {

// A frame of the screen: what a person can tell apart.
constexpr int kFrameMs = 16;

class Pacer {
 public:
  // True the first time, then again once `interval_ms` have passed since
  // the last time it was true.
  bool Due(int interval_ms) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    if (started_ && (now.QuadPart - last_) * 1000 < interval_ms * Frequency()) return false;
    started_ = true;
    last_ = now.QuadPart;
    return true;
  }

 private:
  static LONGLONG Frequency() {
    static const LONGLONG frequency = [] {
      LARGE_INTEGER f;
      QueryPerformanceFrequency(&f);
      return f.QuadPart;
    }();
    return frequency;
  }

  bool started_ = false;
  LONGLONG last_ = 0;
};

}  // namespace ui
