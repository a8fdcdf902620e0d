// PPMd decoder: the header, the model's memory, and the loop that turns the
// range-coded symbols into output.

#include "unzip/ppmd/ppmd.h"

#include <memory>
#include <new>

#include "unzip/ppmd/model.h"
#include "unzip/ppmd/range_decoder.h"

namespace tl::ppmd {
namespace {

constexpr size_t kOutputChunk = 32768;

class Output {
 public:
  explicit Output(const Io& io) : io_(io), buf_(new uint8_t[kOutputChunk]) {}
  // False once a write stored fewer bytes than given.
  bool Put(uint8_t b) {
    buf_[n_++] = b;
    return n_ < kOutputChunk || Flush();
  }
  bool Flush() {
    if (n_ == 0) return ok_;
    const size_t want = n_;
    n_ = 0;
    const size_t w = ok_ ? io_.write(buf_.get(), want) : 0;
    written_ += w;
    if (w != want) ok_ = false;
    if (io_.progress) io_.progress(written_);
    return ok_;
  }

 private:
  const Io& io_;
  std::unique_ptr<uint8_t[]> buf_;
  size_t n_ = 0;
  uint64_t written_ = 0;
  bool ok_ = true;
};

Status Run(const Io& io, uint64_t size, uint32_t memoryCapMB, Header& h, Output& out) {
  InputReader in(io);
  const unsigned lo = in.Byte();
  const unsigned hi = in.Byte();
  if (in.Overran()) return Status::BadHeader;
  h = ParseHeader(static_cast<uint16_t>(lo | hi << 8));
  if (h.order < kMinOrder) return Status::BadHeader;
  // Freeze (2) keeps the model as it is when memory runs out; not decoded here.
  if (h.restoreMethod > static_cast<unsigned>(Restore::CutOff)) return Status::Unsupported;
  if (h.memoryMB > memoryCapMB) return Status::OverMemoryCap;

  std::unique_ptr<Model> model(new (std::nothrow) Model);
  if (!model || !model->Allocate(h.memoryMB << 20)) return Status::OutOfMemory;
  RangeDecoder rc(in);
  const bool started = rc.Init();
  if (rc.Overran()) return Status::InputEnded;
  if (!started) return Status::DataError;
  model->Init(h.order, static_cast<Restore>(h.restoreMethod));

  for (uint64_t produced = 0; produced < size; ++produced) {
    if (io.cancel && *io.cancel) return Status::Cancelled;
    const int symbol = model->DecodeSymbol(rc);
    // A symbol that needed bytes past the input is not trusted.
    if (rc.Overran()) return Status::InputEnded;
    if (symbol == -1) return Status::Done;
    if (symbol < 0) return Status::DataError;
    if (!out.Put(static_cast<uint8_t>(symbol))) return Status::WriteShort;
  }
  return Status::Done;
}

}  // namespace

Header ParseHeader(uint16_t value) {
  Header h;
  h.order = (value & 0x0F) + 1u;
  h.memoryMB = ((value >> 4) & 0xFF) + 1u;
  h.restoreMethod = value >> 12;
  return h;
}

Status Decode(const Io& io, uint64_t size, uint32_t memoryCapMB, Header* header) {
  Output out(io);
  Header h;
  Status s = Run(io, size, memoryCapMB, h, out);
  if (header) *header = h;
  if (!out.Flush() && s != Status::WriteShort) s = Status::WriteShort;
  if (s == Status::Done && io.cancel && *io.cancel) s = Status::Cancelled;
  return s;
}

}  // namespace tl::ppmd
