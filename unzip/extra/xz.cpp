/*
 * Decodes an XZ entry by feeding liblzma's stream decoder in a loop. Each pass tops up the input
 * buffer, lets the decoder fill the output's free room, and moves both cursors by what was used.
 * XzStream makes sure lzma_end runs on every return and throw.
 */
#include "unzip/extra/xz.h"

#include <lzma.h>

#include <new>

namespace tl::extra {

namespace {

struct XzStream {
  lzma_stream s = LZMA_STREAM_INIT;
  ~XzStream() { lzma_end(&s); }
};

// Rounds up to whole MiB, so 1 byte prints "1 MiB" and 1048577 bytes prints "2 MiB".
std::string MiB(uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB"; }

}  // namespace

Result DecodeXz(const tl::DecoderIo& io, const Entry& entry) {
  XzStream z;
  // Concatenated streams: the entry's data ends the last one, so every call
  // at the end of the input says LZMA_FINISH.
  const lzma_ret init = lzma_stream_decoder(&z.s, kXzMemoryLimit, LZMA_CONCATENATED);
  if (init == LZMA_MEM_ERROR) throw std::bad_alloc();
  if (init != LZMA_OK) throw std::runtime_error("XZ decoder set-up failed: " + std::to_string(init));

  Input in(io);
  Output out(io, entry.unpackedSize);
  Result result;
  // A flush that fails turns a finished decode into Stopped, but leaves a data error as it is.
  auto end = [&](Result::Kind kind) {
    if (!out.Flush() && kind == Result::Done) kind = Result::Stopped;
    result.kind = kind;
    return result;
  };
  for (;;) {
    if (out.Cancelled()) return end(Result::Stopped);
    in.Fill();
    z.s.next_in = in.next;
    z.s.avail_in = in.avail;
    z.s.next_out = out.Space();
    const size_t room = out.Room();
    z.s.avail_out = room;
    const lzma_ret r = lzma_code(&z.s, in.ended ? LZMA_FINISH : LZMA_RUN);
    // This is the number of input bytes consumed in this pass, used by the stall check below.
    const size_t used = in.avail - z.s.avail_in;
    in.next = z.s.next_in;
    in.avail = z.s.avail_in;
    const size_t produced = room - z.s.avail_out;
    if (!out.Produced(produced)) return end(Result::Stopped);
    if (out.Overran()) return end(Result::DataError);
    if (r == LZMA_STREAM_END) break;
    if (r == LZMA_MEM_ERROR) throw std::bad_alloc();
    if (r == LZMA_MEMLIMIT_ERROR) {
      // Refuse does not flush through end, so output already produced is written first.
      out.Flush();
      return Refuse(kOutOfMemory,
                    "XZ stream needing " + MiB(lzma_memusage(&z.s)) + " (limit " + MiB(kXzMemoryLimit) + ")");
    }
    // At the end of input, a pass that neither consumes nor produces anything means the stream was
    // cut short; without this check the loop would never end.
    if (r != LZMA_OK || (in.ended && used == 0 && produced == 0)) return end(Result::DataError);
  }
  return end(Result::Done);
}

}  // namespace tl::extra
