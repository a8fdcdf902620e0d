#include "unzip/extra/lzma.h"

#include <lzma.h>

#include <algorithm>
#include <new>

namespace tl::extra {

namespace {

constexpr int kUnsupportedMethod = 25326;

// Ends the liblzma stream on every way out.
struct LzmaStream {
  lzma_stream s = LZMA_STREAM_INIT;
  ~LzmaStream() { lzma_end(&s); }
};

std::string MiB(uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB"; }

}  // namespace

Result DecodeLzma(const tl::DecoderIo& io, const Entry& entry) {
  Input in(io);
  // The ZIP header: version (2), properties size (2), properties (5).
  uint8_t header[9];
  for (size_t got = 0; got < sizeof header;) {
    if (!in.Fill()) return Refuse(kCorruptInput, "LZMA header cut short");
    const size_t n = std::min(in.avail, sizeof header - got);
    std::copy(in.next, in.next + n, header + got);
    in.next += n;
    in.avail -= n;
    got += n;
  }
  const unsigned propsSize = header[2] | header[3] << 8;
  if (propsSize != 5) return Refuse(kCorruptInput, "LZMA properties size " + std::to_string(propsSize));
  unsigned d = header[4];
  if (d >= 9 * 5 * 5) return Refuse(kCorruptInput, "LZMA properties byte " + std::to_string(d));
  lzma_options_lzma opt{};
  opt.lc = d % 9;
  d /= 9;
  opt.lp = d % 5;
  opt.pb = d / 5;
  if (opt.lc + opt.lp > LZMA_LCLP_MAX)
    return Refuse(kUnsupportedMethod, "LZMA with lc + lp = " + std::to_string(opt.lc + opt.lp) + " (at most 4)");
  const uint32_t dictionary = header[5] | header[6] << 8 | header[7] << 16 | static_cast<uint32_t>(header[8]) << 24;
  if (dictionary > kLzmaDictionaryLimit)
    return Refuse(kOutOfMemory, "LZMA dictionary of " + MiB(dictionary) + " (limit " + MiB(kLzmaDictionaryLimit) + ")");
  // No match reaches farther back than the entry's own size: a smaller
  // entry gets a dictionary of its own size.
  opt.dict_size = static_cast<uint32_t>(
      std::max<uint64_t>(std::min<uint64_t>(dictionary, entry.unpackedSize), LZMA_DICT_SIZE_MIN));
  // The decoder stops at the declared size and accepts an end marker there.
  opt.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  opt.ext_size_low = static_cast<uint32_t>(entry.unpackedSize);
  opt.ext_size_high = static_cast<uint32_t>(entry.unpackedSize >> 32);
  const lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};

  LzmaStream z;
  const lzma_ret init = lzma_raw_decoder(&z.s, filters);
  if (init == LZMA_MEM_ERROR) throw std::bad_alloc();
  if (init != LZMA_OK) return Refuse(kCorruptInput, "LZMA properties");

  Output out(io, entry.unpackedSize);
  Result result;
  // Bytes decoded before a fault stay written.
  auto end = [&](Result::Kind kind) {
    if (!out.Flush() && kind == Result::Done) kind = Result::Stopped;
    result.kind = kind;
    return result;
  };
  while (!out.AtLimit()) {
    if (out.Cancelled()) return end(Result::Stopped);
    in.Fill();
    z.s.next_in = in.next;
    z.s.avail_in = in.avail;
    z.s.next_out = out.Space();
    const size_t room = out.Room();
    z.s.avail_out = room;
    const lzma_ret r = lzma_code(&z.s, in.ended ? LZMA_FINISH : LZMA_RUN);
    const size_t used = in.avail - z.s.avail_in;
    in.next = z.s.next_in;
    in.avail = z.s.avail_in;
    const size_t produced = room - z.s.avail_out;
    if (!out.Produced(produced)) return end(Result::Stopped);
    if (r == LZMA_STREAM_END) break;
    if (r == LZMA_MEM_ERROR) throw std::bad_alloc();
    // Anything else than progress is damage; so is an input that ended
    // before the entry's size was reached.
    if (r != LZMA_OK || (in.ended && used == 0 && produced == 0)) return end(Result::DataError);
  }
  return end(Result::Done);
}

}  // namespace tl::extra
