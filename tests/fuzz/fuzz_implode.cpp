// libFuzzer target: arbitrary bytes as a raw Implode stream.
//
// The first byte picks the flags (bit 0: 8 KB dictionary, bit 1: literal
// tree), how much each read hands over (bits 2-4) and how many bytes are
// expected (bits 5-7). The stream is decoded
// twice, with full 32 KB reads and with the chosen small reads; status and
// output must agree, and every write must be announced to progress.
#include <cstdlib>

#include "legacy_run.h"
#include "unzip/legacy/implode.h"

using namespace legacyfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool big = data[0] & 1, literals = data[0] & 2;
  const size_t chunk = kChunks[(data[0] >> 2) & 7];
  const uint64_t expected = kSizes[data[0] >> 5];
  auto decode = [&](const tl::legacy::Io& io) {
    return tl::legacy::implode::Decode(io, big, literals, expected);
  };
  const Result a = Run(data + 1, size - 1, 32768, decode);
  const Result b = Run(data + 1, size - 1, chunk, decode);
  if (a.status != b.status || a.out != b.out) std::abort();
  // Never more than asked for.
  if (a.out.size() > expected) std::abort();
  return 0;
}
