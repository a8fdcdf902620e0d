#include "unzip/extra/zstd.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <new>
#include <stdexcept>

namespace tl::extra {

namespace {

// A decoder context is kept from one entry to the next on the same thread:
// setting one up costs more than decoding a small entry. One that has grown
// past kKeptContext (a large window) is let go after its entry.
constexpr size_t kKeptContext = 8u << 20;

struct KeptContext {
  ZSTD_DCtx* d = nullptr;
  ~KeptContext() { ZSTD_freeDCtx(d); }
};

struct DStream {
  KeptContext& kept;
  ZSTD_DCtx* d;
  DStream() : kept(Kept()), d(kept.d ? kept.d : ZSTD_createDCtx()) {
    kept.d = nullptr;
    if (d) ZSTD_DCtx_reset(d, ZSTD_reset_session_and_parameters);
  }
  ~DStream() {
    if (d && !kept.d && ZSTD_sizeof_DCtx(d) <= kKeptContext)
      kept.d = d;
    else
      ZSTD_freeDCtx(d);
  }
  DStream(const DStream&) = delete;
  DStream& operator=(const DStream&) = delete;
  static KeptContext& Kept() {
    thread_local KeptContext k;
    return k;
  }
};

}  // namespace

Result DecodeZstd(const tl::DecoderIo& io, const Entry& entry) {
  DStream z;
  if (!z.d) throw std::bad_alloc();
  if (ZSTD_isError(ZSTD_DCtx_setParameter(z.d, ZSTD_d_windowLogMax, kZstdWindowLogLimit)))
    throw std::runtime_error("Zstandard decoder set-up failed");

  Input in(io);
  Output out(io, entry.unpackedSize);
  Result result;
  auto end = [&](Result::Kind kind) {
    if (!out.Flush() && kind == Result::Done) kind = Result::Stopped;
    result.kind = kind;
    return result;
  };
  // 0 once a frame has ended with nothing of the next one read.
  size_t pending = 1;
  bool anyFrame = false;
  for (;;) {
    if (out.Cancelled()) return end(Result::Stopped);
    if (!in.Fill()) break;
    ZSTD_inBuffer src{in.next, in.avail, 0};
    const size_t room = out.Room();
    ZSTD_outBuffer dst{out.Space(), room, 0};
    pending = ZSTD_decompressStream(z.d, &dst, &src);
    in.next += src.pos;
    in.avail -= src.pos;
    if (!out.Produced(dst.pos)) return end(Result::Stopped);
    if (out.Overran()) return end(Result::DataError);
    if (ZSTD_isError(pending)) {
      const ZSTD_ErrorCode code = ZSTD_getErrorCode(pending);
      if (code == ZSTD_error_memory_allocation) throw std::bad_alloc();
      if (code == ZSTD_error_frameParameter_windowTooLarge) {
        out.Flush();
        return Refuse(kOutOfMemory, "Zstandard window above 2^" + std::to_string(kZstdWindowLogLimit) + " bytes");
      }
      return end(Result::DataError);
    }
    if (pending == 0) anyFrame = true;
  }
  // The input ended: inside a frame it was cut short. The decoder may still
  // hold output of the last frame it has read whole.
  while (pending != 0) {
    if (out.Cancelled()) return end(Result::Stopped);
    ZSTD_inBuffer src{nullptr, 0, 0};
    const size_t room = out.Room();
    ZSTD_outBuffer dst{out.Space(), room, 0};
    pending = ZSTD_decompressStream(z.d, &dst, &src);
    if (!out.Produced(dst.pos)) return end(Result::Stopped);
    if (out.Overran() || ZSTD_isError(pending) || dst.pos == 0) break;
    if (pending == 0) anyFrame = true;
  }
  return end(pending == 0 && anyFrame && !out.Overran() ? Result::Done : Result::DataError);
}

}  // namespace tl::extra
