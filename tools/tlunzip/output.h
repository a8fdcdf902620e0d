// What tlunzip shows while it works: the progress bar and the lines of
// several workers put back into entry order.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tools/tlunzip/reports.h"

namespace tlunzip {

// A progress bar on a terminal, shown once the work has taken half a second.
struct Bar {
  bool on = false;
  uint32_t start = 0;
  uint32_t last = 0;
  bool drawn = false;
  Bar();
  void Draw(int pct);
  void Clear();
};

// Ordered output. One extractor prints as it goes. Several extractors record
// their lines under the entry they belong to and the lines are printed in
// entry order as soon as every earlier entry is done, so the output is the
// same as one extractor's. Lines of the walk before the first entry (slot -1)
// come out of every extractor alike: worker 0's are kept.
class Printer {
 public:
  Printer(Bar& bar, bool ordered) : bar_(bar), ordered_(ordered) {}

  void SetEntries(int n);
  // A report or a file line of `worker` while it is at `slot`; an empty text
  // only counts.
  void Line(int worker, int slot, bool toErr, const std::string& text, Severity severity);
  void Done(int slot);
  void Progress(int worker, uint8_t pct);
  // Everything recorded goes out; later lines (the run's summary) at once.
  void Finish();

  int failures() const { return failures_; }
  // The class of the worst failure (the exit code), Severity::None without.
  Severity worst() const { return worst_; }

 private:
  struct Slot {
    std::vector<std::pair<bool, std::string>> lines;
    bool done = false;
  };
  Slot& At(int slot);
  void Flush();
  void Emit(bool toErr, const std::string& text);

  Bar& bar_;
  bool ordered_;
  bool finished_ = false;  // lines after Finish go out at once
  std::mutex m_;
  std::vector<Slot> slots_{Slot()};
  size_t next_ = 0;
  std::vector<uint8_t> progress_;
  int failures_ = 0;
  Severity worst_ = Severity::None;
};

}  // namespace tlunzip
