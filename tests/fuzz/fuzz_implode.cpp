// libFuzzer target: arbitrary bytes as a raw Implode stream.
//
// The first byte picks the flags (bit 0: 8 KB dictionary, bit 1: literal
// tree), how much each read hands over (bits 2-4) and how many bytes are
// expected (bits 5-7). The stream is decoded
// twice, with full 32 KB reads and with the chosen small reads; status and
// output must agree, and every write must be announced to progress.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "unzip/legacy/implode.h"

namespace {

constexpr uint64_t kOutputCap = uint64_t{16} << 20;

struct Result {
  tl::legacy::Status status;
  std::vector<uint8_t> out;
};

Result Run(const uint8_t* data, size_t size, size_t chunk, bool big, bool literals, uint64_t expected) {
  Result r;
  size_t pos = 0;
  uint64_t announced = 0;
  tl::legacy::Io io;
  io.read = [&](uint8_t* buf, size_t n) {
    if (n > 32768) std::abort();
    const size_t k = std::min({n, chunk, size - pos});
    std::memcpy(buf, data + pos, k);
    pos += k;
    return k;
  };
  io.write = [&](const uint8_t* buf, size_t n) {
    if (n == 0 || n > 32768) std::abort();
    if (r.out.size() + n > kOutputCap) return size_t{0};
    r.out.insert(r.out.end(), buf, buf + n);
    return n;
  };
  io.progress = [&](uint64_t written) { announced = written; };
  r.status = tl::legacy::implode::Decode(io, big, literals, expected);
  if (r.status != tl::legacy::Status::WriteShort && announced != r.out.size()) std::abort();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const size_t kChunks[8] = {1, 2, 3, 7, 31, 33, 1000, 32768};
  static const uint64_t kSizes[8] = {0, 1, 100, 4096, 4097, 40000, 1 << 20, kOutputCap};
  const bool big = data[0] & 1, literals = data[0] & 2;
  const size_t chunk = kChunks[(data[0] >> 2) & 7];
  const uint64_t expected = kSizes[data[0] >> 5];
  const Result a = Run(data + 1, size - 1, 32768, big, literals, expected);
  const Result b = Run(data + 1, size - 1, chunk, big, literals, expected);
  if (a.status != b.status || a.out != b.out) std::abort();
  // Never more than asked for.
  if (a.out.size() > expected) std::abort();
  return 0;
}
