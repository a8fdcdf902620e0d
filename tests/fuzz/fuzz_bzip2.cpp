// libFuzzer target: arbitrary bytes as the compressed data of a BZip2 entry,
// read through TBzDecompressStream (the extractor's read block, the 16 KB
// input refills, the decoder's end and error handling).
//
// The first byte picks the size of each Read call and a forward Seek. The
// data is decoded twice, with 16 KB reads from the start and with the chosen
// reads after the Seek; a whole stream must not be damaged the other way,
// and the end and the output after the Seek's target must agree (for damaged or cut data up to where the shorter
// run stopped), and input is never read past the compressed size.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "unzip/bzip2.h"
#include "unzip/unzip.h"

namespace {

constexpr int64_t kOutputCap = int64_t{8} << 20;

struct Result {
  std::vector<uint8_t> out;
  bool damaged = false;
  bool ended = false;  // the decoder reached the stream's end marker
};

Result Run(const uint8_t* data, size_t size, int64_t chunk, int64_t skip) {
  Result r;
  tl::unzip::TUnZip owner;
  tl::unzip::TMemoryStream32 source;
  source.Write(data, static_cast<int64_t>(size));
  source.Seek(0, tl::unzip::soBeginning);
  int progress = 0;
  tl::unzip::TBzDecompressStream bz(owner, source, static_cast<int64_t>(size), 0, false,
                                    [&](uint8_t byFile, uint8_t) {
                                      if (byFile > 100) std::abort();
                                      ++progress;
                                    });
  if (!bz.Ok()) std::abort();
  try {
    if (skip > 0 && bz.Seek(skip, tl::unzip::soBeginning) > skip) std::abort();
    std::vector<uint8_t> buf(static_cast<size_t>(chunk));
    while (static_cast<int64_t>(r.out.size()) < kOutputCap) {
      const int64_t n = bz.Read(buf.data(), chunk);
      if (n < 0 || n > chunk) std::abort();
      r.out.insert(r.out.end(), buf.begin(), buf.begin() + n);
      if (n == 0 || bz.FreeLib) break;
    }
  } catch (const std::bad_alloc&) {
  } catch (const std::runtime_error&) {
  }
  r.damaged = bz.CrcError;
  r.ended = bz.FreeLib && !bz.CrcError;
  // Input is never read past the entry's compressed size.
  if (bz.Max_in > static_cast<int64_t>(size) || bz.PS < 0 || progress == 0) std::abort();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const int64_t kChunks[8] = {1, 2, 3, 100, 4096, 16383, 16384, 65536};
  const int64_t chunk = kChunks[data[0] & 7];
  const int64_t skip = (data[0] >> 3) * 37;
  const Result a = Run(data + 1, size - 1, 16384, 0);
  const Result b = Run(data + 1, size - 1, chunk, skip);
  // Damaged data may show as damage one way and as a cut stream the other
  // (where libbzip2 checks a block depends on the output space), but data
  // that decodes whole one way is never damaged the other way.
  if ((a.ended && b.damaged) || (b.ended && a.damaged)) std::abort();
  // What a decodes past the Seek's target, b decodes as well.
  const size_t from = std::min(a.out.size(), static_cast<size_t>(skip));
  const size_t common = std::min(a.out.size() - from, b.out.size());
  if (!std::equal(b.out.begin(), b.out.begin() + common, a.out.begin() + from)) std::abort();
  // How much of a damaged block libbzip2 hands out before it notices depends
  // on the output space it was given, and a stream cut after a block stops
  // when the input runs out, whatever the decoder still holds. A stream that
  // reaches its end marker must come out whole both ways.
  if (a.ended != b.ended && static_cast<int64_t>(a.out.size()) < kOutputCap &&
      static_cast<int64_t>(b.out.size()) < kOutputCap)
    std::abort();
  if (a.ended && b.ended && a.out.size() - from != b.out.size()) std::abort();
  return 0;
}
