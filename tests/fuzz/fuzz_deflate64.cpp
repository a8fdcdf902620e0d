// libFuzzer target: arbitrary bytes as a raw Deflate64 stream.
//
// The first byte picks how much each read hands over, so the refill paths
// (fast loop, careful tail, stored copies across chunks) all get exercised.
// The stream is decoded twice, with full 32 KB reads and with the chosen
// small reads; status and output must agree, which catches reader bugs that
// the sanitizers alone would not see.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "unzip/deflate64/deflate64.h"

namespace {

// Deflate64 expands up to about 65538 bytes per 2 bits of input; stop there.
constexpr size_t kOutputCap = size_t{16} << 20;

struct Result {
  tl::deflate64::Status status;
  std::vector<uint8_t> out;
  uint64_t last_progress = 0;
};

Result Run(const uint8_t* data, size_t size, size_t chunk) {
  Result r;
  size_t pos = 0;
  tl::deflate64::Io io;
  io.read = [&](uint8_t* buf, size_t n) {
    if (n > 32768) std::abort();  // reads are bounded by the input buffer
    const size_t k = std::min({n, chunk, size - pos});
    std::memcpy(buf, data + pos, k);
    pos += k;
    return k;
  };
  io.write = [&](const uint8_t* buf, size_t n) {
    if (n == 0 || n > 65536) std::abort();
    if (r.out.size() + n > kOutputCap) return size_t{0};
    r.out.insert(r.out.end(), buf, buf + n);
    return n;
  };
  io.progress = [&](uint64_t written) {
    if (written != r.out.size()) std::abort();
    r.last_progress = written;
  };
  r.status = tl::deflate64::Decode(io);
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
  if (a.status != tl::deflate64::Status::WriteShort && a.last_progress != a.out.size()) std::abort();
  return 0;
}
