// The raw inflater over ISA-L's streaming isal_inflate (raw Deflate, 32 KB
// history), with zlib's results.
#include <isa-l/igzip_lib.h>

#include <algorithm>

#include "unzip/inflate.h"
#include "unzip/inflate_kinds.h"

namespace tl::unzip {

namespace {

class IsalInflater final : public RawInflater {
 public:
  bool Reset() override {
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_DEFLATE;  // a raw stream: no wrapper, no check value
    state_->hist_bits = 15;
    total_in = total_out = 0;
    finished_ = false;
    aheadReturned_ = false;
    left_at_ = nullptr;
    behind_ = 0;
    return true;
  }

  int Inflate() override {
    if (finished_) return kInflateStreamEnd;
    // Bytes taken so far that lie right behind next_in: the caller went on
    // in the same input where the last call left it.
    if (next_in != left_at_) behind_ = 0;
    inflate_state& s = *state_;
    s.next_in = const_cast<uint8_t*>(next_in);
    s.avail_in = avail_in;
    s.next_out = next_out;
    s.avail_out = avail_out;
    const int r = isal_inflate(&s);
    const uint32_t taken = avail_in - s.avail_in;
    const uint32_t made = avail_out - s.avail_out;
    behind_ += taken;
    uint32_t ahead = 0;
    if (r == ISAL_DECOMP_OK && !aheadReturned_ &&
        (s.block_state == ISAL_BLOCK_INPUT_DONE || s.block_state == ISAL_BLOCK_FINISH)) {
      // The final block has been decoded (what is left is output not
      // handed over yet). ISA-L fills its bit buffer a few whole bytes
      // ahead; those belong to whatever follows the stream (a data
      // descriptor, the next header): never counted as the stream's, and
      // given back in the caller's input where they still lie there.
      ahead = static_cast<uint32_t>(s.read_in_length / 8);
      aheadReturned_ = true;
    }
    finished_ = r == ISAL_DECOMP_OK && s.block_state == ISAL_BLOCK_FINISH;
    const uint32_t back = static_cast<uint32_t>(std::min<uint64_t>(ahead, behind_));
    next_in = next_in + taken - back;
    avail_in = avail_in - taken + back;
    left_at_ = next_in;
    behind_ -= back;
    next_out += made;
    avail_out -= made;
    total_in = total_in + taken - ahead;
    total_out += made;
    if (r < 0 || r == ISAL_NEED_DICT) return kInflateDataError;
    if (finished_) return kInflateStreamEnd;
    return taken > 0 || made > 0 ? kInflateOk : kInflateBufError;
  }

  const char* Name() const override { return "isal"; }

 private:
  // About 90 KB (history, overflow buffers, code tables): kept off the stack.
  std::unique_ptr<inflate_state> state_ = std::make_unique<inflate_state>();
  bool finished_ = false;
  bool aheadReturned_ = false;
  const uint8_t* left_at_ = nullptr;
  uint64_t behind_ = 0;
};

}  // namespace

std::unique_ptr<RawInflater> MakeIsalInflater() { return std::make_unique<IsalInflater>(); }

}  // namespace tl::unzip
