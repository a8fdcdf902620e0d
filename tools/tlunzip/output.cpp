/*
 * Shows tlunzip's progress bar and prints its output lines, keeping them in entry order when
 * several workers run. Bar draws a 40-column bar on stderr, and every printed line clears it
 * first. Printer takes every call under one mutex. In ordered mode it files each line under its
 * slot and prints the slots in order, with slot -1 held at index 0. Call SetEntries before the
 * first line, then Line and Done as entries finish, then Finish.
 */
#include "tools/tlunzip/output.h"

#include <algorithm>
#include <cstdio>

#include "platform/platform.h"

namespace tlunzip {

Bar::Bar() : start(tl::platform::TickCount()) {}

void Bar::Draw(int pct) {
  uint32_t now = tl::platform::TickCount();
  // Nothing is drawn until 500 ms after construction. After that the bar redraws at most every 100
  // ms, except at 100%. The unsigned subtraction still gives the right elapsed time when the tick
  // count wraps.
  if (!on || now - start < 500 || (drawn && now - last < 100 && pct < 100)) return;
  last = now;
  drawn = true;
  // With pct 37, w is 14: 14 '#' from the 40-character string, then 26 spaces.
  int w = pct * 40 / 100;
  std::fprintf(stderr, "\r[%.*s%*s] %3d%%", w, "########################################", 40 - w, "", pct);
  std::fflush(stderr);
}

void Bar::Clear() {
  if (drawn) {
    // 48 spaces cover the 47 characters of "[", 40 columns, "] " and "100%".
    std::fprintf(stderr, "\r%*s\r", 48, "");
    std::fflush(stderr);
    drawn = false;
  }
}

// n entries plus one leading slot for slot -1, so slot s lives at index s+1.
void Printer::SetEntries(int n) { slots_.assign(static_cast<size_t>(n) + 1, Slot()); }

void Printer::Line(int worker, int slot, bool toErr, const std::string& text, Severity severity) {
  std::lock_guard<std::mutex> lock(m_);
  // These lines are dropped before they are counted, so the walk's failures count once.
  if (slot < 0 && worker != 0) return;
  if (severity != Severity::None) ++failures_;
  worst_ = Worse(worst_, severity);
  if (text.empty()) return;
  if (!ordered_ || finished_) {
    Emit(toErr, text);
    return;
  }
  At(slot).lines.push_back({toErr, text});
  Flush();
}

void Printer::Done(int slot) {
  std::lock_guard<std::mutex> lock(m_);
  if (!ordered_) return;
  At(slot).done = true;
  Flush();
}

void Printer::Progress(int worker, uint8_t pct) {
  std::lock_guard<std::mutex> lock(m_);
  if (static_cast<size_t>(worker) >= progress_.size()) progress_.resize(static_cast<size_t>(worker) + 1);
  progress_[static_cast<size_t>(worker)] = pct;
  int sum = 0;
  for (uint8_t p : progress_) sum += p;
  // Each worker's share moves its own percentage: the sum is the whole.
  bar_.Draw(ordered_ ? std::min(sum, 100) : pct);
}

// Marks every slot done so Flush drains them all, then sets finished_ so later lines bypass the
// slots.
void Printer::Finish() {
  std::lock_guard<std::mutex> lock(m_);
  for (Slot& s : slots_) s.done = true;
  Flush();
  finished_ = true;
  bar_.Clear();
}

Printer::Slot& Printer::At(int slot) {
  size_t i = static_cast<size_t>(slot + 1);
  // With SetEntries(3) there are 4 slots, and slot 5 maps to index 3.
  if (i >= slots_.size()) i = slots_.size() - 1;  // past the listed entries: with the last
  return slots_[i];
}

void Printer::Flush() {
  // A slot's lines go out as soon as it is the next slot, even before it is done. Only a done slot
  // lets later slots through.
  while (next_ < slots_.size()) {
    Slot& s = slots_[next_];
    for (auto& l : s.lines) Emit(l.first, l.second);
    s.lines.clear();
    if (!s.done) break;
    ++next_;
  }
}

void Printer::Emit(bool toErr, const std::string& text) {
  bar_.Clear();
  std::fputs(text.c_str(), toErr ? stderr : stdout);
  std::fputc('\n', toErr ? stderr : stdout);
}

}  // namespace tlunzip
