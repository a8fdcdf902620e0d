// libFuzzer target: arbitrary bytes as a ZIP PPMd stream (two header bytes,
// then the range-coded symbols).
//
// The first byte picks how much each read hands over. The stream is decoded
// twice, with full 32 KB reads and with the chosen small reads; status and
// output must agree. Models above 2 MB are refused (the refusal is one of
// the paths under test); 1 MB models fill up within a few thousand symbols
// of noise, so restarts and cut-offs run all the time. Output stops at
// 128 KB, which keeps the runs short.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "unzip/ppmd/ppmd.h"

namespace {

constexpr uint64_t kOutputCap = uint64_t{128} << 10;
constexpr uint32_t kMemoryCapMB = 2;

struct Result {
  tl::ppmd::Status status;
  std::vector<uint8_t> out;
  uint64_t last_progress = 0;
};

Result Run(const uint8_t* data, size_t size, size_t chunk) {
  Result r;
  size_t pos = 0;
  tl::ppmd::Io io;
  io.read = [&](uint8_t* buf, size_t n) {
    if (n > tl::ppmd::kInputChunk) std::abort();  // reads are bounded by the input buffer
    const size_t k = std::min({n, chunk, size - pos});
    std::memcpy(buf, data + pos, k);
    pos += k;
    return k;
  };
  io.write = [&](const uint8_t* buf, size_t n) {
    if (n == 0 || n > 32768) std::abort();
    r.out.insert(r.out.end(), buf, buf + n);
    return n;
  };
  io.progress = [&](uint64_t written) {
    if (written != r.out.size()) std::abort();
    r.last_progress = written;
  };
  r.status = tl::ppmd::Decode(io, kOutputCap, kMemoryCapMB);
  if (r.out.size() > kOutputCap) std::abort();
  if (r.last_progress != r.out.size()) std::abort();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const size_t kChunks[8] = {1, 2, 3, 7, 31, 33, 1000, 32768};
  const size_t chunk = kChunks[data[0] & 7];
  ++data;
  --size;
  const Result a = Run(data, size, 32768);
  const Result b = Run(data, size, chunk);
  if (a.status != b.status || a.out != b.out) std::abort();
  return 0;
}
