// What the Shrink, Reduce and Implode fuzz targets share: one decoding run
// over the input handed out in reads of a chosen size, with the checks every
// run must pass (reads and writes within 32 KB, every write announced to
// progress), and the read sizes and expected sizes the first byte picks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "unzip/legacy/legacy_io.h"

namespace legacyfuzz {

constexpr uint64_t kOutputCap = uint64_t{16} << 20;
constexpr size_t kChunks[8] = {1, 2, 3, 7, 31, 33, 1000, 32768};
constexpr uint64_t kSizes[8] = {0, 1, 100, 4096, 4097, 40000, 1 << 20, kOutputCap};

struct Result {
  tl::legacy::Status status;
  std::vector<uint8_t> out;
};

// `decode(io)` runs one decoder over `data`, `chunk` bytes per read at most.
template <class Decode>
Result Run(const uint8_t* data, size_t size, size_t chunk, Decode decode) {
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
  r.status = decode(io);
  if (r.status != tl::legacy::Status::WriteShort && announced != r.out.size()) std::abort();
  return r;
}

}  // namespace legacyfuzz
