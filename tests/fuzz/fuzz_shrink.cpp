// libFuzzer target: arbitrary bytes as a raw Shrink stream.
//
// The first byte picks how much each read hands over. The stream is decoded
// twice, with full 32 KB reads and with the chosen small reads; status and
// output must agree, and every write must be announced to progress.
#include <cstdlib>

#include "legacy_run.h"
#include "unzip/legacy/shrink.h"

using namespace legacyfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t chunk = kChunks[data[0] & 7];
  auto decode = [](const tl::legacy::Io& io) { return tl::legacy::shrink::Decode(io); };
  const Result a = Run(data + 1, size - 1, 32768, decode);
  const Result b = Run(data + 1, size - 1, chunk, decode);
  if (a.status != b.status || a.out != b.out) std::abort();
  return 0;
}
