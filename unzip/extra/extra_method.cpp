// The input and output plumbing shared by the extra decoders.
#include "unzip/extra/extra_method.h"

#include <algorithm>

namespace tl::extra {

bool Input::Fill() {
  if (avail > 0) return true;
  if (ended) return false;
  const size_t n = io_.read(buf_.get(), kSize);
  if (n == 0) {
    ended = true;
    return false;
  }
  next = buf_.get();
  avail = n;
  return true;
}

size_t Output::Room() const {
  // At the limit the decoder still gets one byte to write into (the scratch byte), so any output
  // there is caught as an overrun.
  if (AtLimit()) return 1;
  // The smaller of the buffer's free part and what remains to the limit: limit 40000, written
  // 32768, fill 0 gives 7232.
  return static_cast<size_t>(std::min<uint64_t>(kSize - fill_, limit_ - written_ - fill_));
}

bool Output::Produced(size_t n) {
  if (n == 0) return true;
  if (AtLimit()) {
    overran_ = true;
    return true;
  }
  fill_ += n;
  // Flushes when the block fills or the limit is reached, so the final partial block reaches the
  // host.
  return (fill_ < kSize && !AtLimit()) || Flush();
}

bool Output::Flush() {
  if (fill_ == 0) return true;
  const size_t given = fill_;
  const size_t stored = io_.write(buf_.get(), given);
  written_ += stored;
  // Emptied even on a short store; the false return reports it.
  fill_ = 0;
  if (io_.progress) io_.progress(written_);
  return stored == given;
}

Result Refuse(int message, std::string detail) {
  Result r;
  r.kind = Result::Refused;
  r.message = message;
  r.detail = std::move(detail);
  return r;
}

}  // namespace tl::extra
