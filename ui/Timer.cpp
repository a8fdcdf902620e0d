// The timer of the skin layer (declared in Controls.h).
#include "Controls.h"

#include <map>

#include "Application.h"

namespace ui {

namespace {
// Maps each system timer id to its Timer. A thread timer's callback receives only the id, so this
// map is how Tick finds the object. Entries are added on enable and erased on disable.
std::map<UINT_PTR, Timer*>& Timers() {
  static std::map<UINT_PTR, Timer*> timers;
  return timers;
}
}  // namespace

Timer::Timer(UINT interval_ms) : interval_(interval_ms) {}

Timer::~Timer() { SetEnabled(false); }

void Timer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (enabled_) {
    id_ = SetTimer(nullptr, 0, interval_, Tick);
    Timers()[id_] = this;
  } else if (id_) {
    KillTimer(nullptr, id_);
    Timers().erase(id_);
    id_ = 0;
  }
}

void Timer::SetInterval(UINT ms) {
  interval_ = ms;
  if (enabled_) {
    SetEnabled(false);
    SetEnabled(true);
  }
}

void CALLBACK Timer::Tick(HWND, UINT, UINT_PTR id, DWORD) {
  auto it = Timers().find(id);
  if (it == Timers().end()) return;
  Timer* t = it->second;
  if (t->OnTimer) {
    // A copy of the handler is run. If the handler reassigns OnTimer or destroys the timer, the
    // function being executed stays alive.
    Handler h = t->OnTimer;
    RunHandler(h);
  }
}

}  // namespace ui
