// The raw inflater over ISA-L's streaming isal_inflate (raw Deflate, 32 KB
// history), with zlib's results.
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstring>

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
    failed_ = false;
    left_at_ = nullptr;
    behind_ = 0;
    return true;
  }

  int Inflate() override {
    if (finished_) return kInflateStreamEnd;
    if (failed_) return HandOverBeforeError(0);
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
    if (r < 0 || r == ISAL_NEED_DICT) {
      failed_ = true;
      return HandOverBeforeError(made);
    }
    if (finished_) return kInflateStreamEnd;
    return taken > 0 || made > 0 ? kInflateOk : kInflateBufError;
  }

  const char* Name() const override { return "isal"; }

 private:
  // When the caller's output is short, ISA-L decodes ahead into its own
  // overflow buffer and hands the bytes over from there; on bad data it
  // reports the error at once, with bytes decoded before the fault still
  // waiting there. zlib hands over every byte before a fault first, and so
  // does this: the error is reported once they are all out (`made`: bytes
  // this call produced already).
  int HandOverBeforeError(uint32_t made) {
    inflate_state& s = *state_;
    const int32_t waiting = s.tmp_out_valid - s.tmp_out_processed;
    const uint32_t n = std::min<uint32_t>(avail_out, waiting > 0 ? static_cast<uint32_t>(waiting) : 0);
    if (n > 0) {
      std::memcpy(next_out, s.tmp_out_buffer + s.tmp_out_processed, n);
      s.tmp_out_processed += static_cast<int32_t>(n);
      next_out += n;
      avail_out -= n;
      total_out += n;
    }
    if (s.tmp_out_processed < s.tmp_out_valid) return made + n > 0 ? kInflateOk : kInflateBufError;
    return kInflateDataError;
  }

  // About 90 KB (history, overflow buffers, code tables): kept off the stack.
  std::unique_ptr<inflate_state> state_ = std::make_unique<inflate_state>();
  bool finished_ = false;
  bool aheadReturned_ = false;
  bool failed_ = false;
  const uint8_t* left_at_ = nullptr;
  uint64_t behind_ = 0;
};

}  // namespace

std::unique_ptr<RawInflater> MakeIsalInflater() { return std::make_unique<IsalInflater>(); }

}  // namespace tl::unzip
