/*
 * Reads the volumes of a split or spanned set as one stream whose positions count from the origin
 * volume. Read maps the position to a volume through Locate, which adds up the sizes of the
 * volumes from the origin on and opens any not yet measured through Ensure. Ensure calls the
 * opener, records the opened volume's size and remembers one failed volume until SetOrigin, which
 * also resets the position and expected record. Seek only moves the position; volumes are opened
 * when Read needs them.
 */
#include "unzip/volume_chain.h"

#include <algorithm>

namespace tl::unzip {

// A null `current` leaves no volume open (number 0); its size is recorded only when its number
// lies in 1..last.
TVolumeChain::TVolumeChain(uint32_t last, Opener open, TStream32* current, uint32_t currentNumber)
    : last_(std::max<uint32_t>(last, 1)),
      open_(std::move(open)),
      current_(current),
      currentNumber_(current ? currentNumber : 0),
      origin_(last_) {
  if (current_ && currentNumber_ >= 1 && currentNumber_ <= last_) sizes_[currentNumber_] = current_->Size();
}

void TVolumeChain::SetOrigin(uint32_t number) {
  origin_ = std::clamp<uint32_t>(number, 1, last_);
  pos_ = 0;
  expect_ = -1;
  failed_ = 0;
}

bool TVolumeChain::Ensure(uint32_t number, int64_t start) {
  if (current_ && currentNumber_ == number) return true;
  // Asked once per origin: a part that is not there is not asked for again
  // by every read of the same entry.
  if (failed_ == number) return false;
  // The hint is the expected record's place on this volume: expect_ 1000 on a volume starting at
  // 600 gives 400; -1 when the record lies before the volume.
  const int64_t hint = expect_ >= start ? expect_ - start : -1;
  TStream32* opened = current_;
  const bool ok = open_(number, hint, opened);
  if (!ok || !opened) {
    current_ = nullptr;
    currentNumber_ = 0;
    failed_ = number;
    return false;
  }
  current_ = opened;
  currentNumber_ = number;
  sizes_[number] = current_->Size();
  return true;
}

int64_t TVolumeChain::SizeOf(uint32_t number, int64_t start) {
  auto known = sizes_.find(number);
  if (known != sizes_.end()) return known->second;
  if (!Ensure(number, start)) return -1;
  return sizes_[number];
}

bool TVolumeChain::Locate(int64_t position, uint32_t& number, int64_t& start) {
  uint32_t v = origin_;
  int64_t s = 0;
  // The last volume takes everything after the others, its end included.
  while (v < last_) {
    const int64_t size = SizeOf(v, s);
    if (size < 0) return false;
    if (position < s + size) break;
    s += size;
    ++v;
  }
  number = v;
  start = s;
  return true;
}

int64_t TVolumeChain::Read(void* buf, int64_t n) {
  auto* out = static_cast<uint8_t*>(buf);
  int64_t done = 0;
  while (done < n) {
    uint32_t v = 0;
    int64_t start = 0;
    if (!Locate(pos_, v, start) || !Ensure(v, start)) break;
    const int64_t at = pos_ - start;
    int64_t want = n - done;
    // A volume before the last caps the read at its end so the loop goes on with the next: size
    // 100, at 90, 50 wanted reads 10 here first.
    if (v < last_) want = std::min(want, sizes_[v] - at);
    if (want <= 0 || current_->Seek(at, soBeginning) != at) break;
    const int64_t got = current_->Read(out + done, want);
    if (got <= 0) break;
    done += got;
    pos_ += got;
  }
  return done;
}

int64_t TVolumeChain::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t target = origin == soBeginning ? offset : origin == soCurrent ? pos_ + offset : Size() + offset;
  if (target < 0) return -1;
  pos_ = target;
  return pos_;
}

int64_t TVolumeChain::Size() {
  int64_t total = 0;
  // A volume not yet opened adds nothing, so a Seek from the end counts only volumes already
  // measured.
  for (const auto& [number, size] : sizes_)
    if (number >= origin_ && number <= last_ && size > 0) total += size;
  return total;
}

}  // namespace tl::unzip
