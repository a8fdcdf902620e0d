// The raw inflater over zlib's inflate (window bits -15).
#include <zlib.h>

#include "unzip/inflate.h"
#include "unzip/inflate_kinds.h"

namespace tl::unzip {

namespace {

class ZlibInflater final : public RawInflater {
 public:
  ~ZlibInflater() override {
    if (ready_) inflateEnd(&z_);
  }

  bool Reset() override {
    total_in = total_out = 0;
    if (ready_) return inflateReset(&z_) == Z_OK;
    ready_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK;
    return ready_;
  }

  int Inflate() override {
    if (!ready_) return kInflateStreamError;
    z_.next_in = const_cast<Bytef*>(next_in);
    z_.avail_in = avail_in;
    z_.next_out = next_out;
    z_.avail_out = avail_out;
    const int r = inflate(&z_, Z_NO_FLUSH);
    total_in += avail_in - z_.avail_in;
    total_out += avail_out - z_.avail_out;
    next_in = z_.next_in;
    avail_in = z_.avail_in;
    next_out = z_.next_out;
    avail_out = z_.avail_out;
    // A raw stream has no dictionary identifier; anything else is zlib's own code.
    return r == Z_NEED_DICT ? kInflateDataError : r;
  }

  const char* Name() const override { return "zlib"; }

 private:
  z_stream z_{};
  bool ready_ = false;
};

}  // namespace

std::unique_ptr<RawInflater> MakeZlibInflater() { return std::make_unique<ZlibInflater>(); }

}  // namespace tl::unzip
