// Finding the data descriptor that ends a streamed entry.
#include "unzip/descriptor.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "unzip/crc32.h"
#include "unzip/inflate.h"
#include "unzip/types.h"

namespace tl::unzip {

namespace {
constexpr uint32_t kSigDataDescriptor = 0x08074B50;
constexpr size_t kReadChunk = 65536;
// Bytes that must follow a candidate before it can be judged: the longest
// descriptor (24) and the next record's signature (4).
constexpr size_t kLookahead = 28;
}  // namespace

std::optional<TDataDescriptor> FindDataDescriptor(TStream32& s, int64_t dataStart, bool zip64First, bool checkCrc) {
  if (dataStart < 0 || s.Seek(dataStart, soBeginning) != dataStart) return std::nullopt;
  std::vector<uint8_t> buf;
  int64_t bufStart = dataStart;  // archive offset of buf[0]
  size_t scan = 0;               // next index of buf to test
  bool eof = false;
  uint32_t crc = 0;
  int64_t crcPos = dataStart;  // the CRC covers the bytes before this offset
  auto crcTo = [&](int64_t pos) {
    if (crcPos >= pos) return;
    crc = Crc32(crc, buf.data() + (crcPos - bufStart), static_cast<size_t>(pos - crcPos));
    crcPos = pos;
  };
  for (;;) {
    if (!eof && buf.size() - scan < kLookahead) {
      if (checkCrc) crcTo(bufStart + static_cast<int64_t>(scan));
      buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(scan));
      bufStart += static_cast<int64_t>(scan);
      scan = 0;
      const size_t had = buf.size();
      buf.resize(had + kReadChunk);
      const int64_t got = s.Read(buf.data() + had, static_cast<int64_t>(kReadChunk));
      buf.resize(had + static_cast<size_t>(got > 0 ? got : 0));
      if (got <= 0) eof = true;
      continue;
    }
    if (scan + 16 > buf.size()) return std::nullopt;  // the end of the file, no descriptor
    const void* hit = std::memchr(buf.data() + scan, 'P', buf.size() - scan - 3);
    if (!hit) {
      scan = buf.size() - 3;
      continue;
    }
    scan = static_cast<size_t>(static_cast<const uint8_t*>(hit) - buf.data());
    if (!eof && buf.size() - scan < kLookahead) continue;  // read more before judging
    const uint8_t* p = buf.data() + scan;
    if (Le32(p) == kSigDataDescriptor) {
      const int64_t distance = bufStart + static_cast<int64_t>(scan) - dataStart;
      for (const bool wide : {zip64First, !zip64First}) {
        const size_t length = wide ? 24 : 16;
        if (scan + length > buf.size()) continue;
        const int64_t packed = wide ? static_cast<int64_t>(Le64(p + 8) & INT64_MAX) : Le32(p + 8);
        const int64_t unpacked = wide ? static_cast<int64_t>(Le64(p + 16) & INT64_MAX) : Le32(p + 12);
        if (packed != distance) continue;
        // What follows is another record ("PK") or the end of the file.
        if (scan + length + 2 <= buf.size() && !(p[length] == 'P' && p[length + 1] == 'K')) continue;
        if (checkCrc) {
          crcTo(bufStart + static_cast<int64_t>(scan));
          if (crc != Le32(p + 4)) continue;
        }
        return TDataDescriptor{Le32(p + 4), packed, unpacked, static_cast<int64_t>(length)};
      }
    }
    ++scan;
  }
}

std::optional<TDataDescriptor> DescriptorAfterDeflateStream(TStream32& s, int64_t dataStart, bool zip64First) {
  if (dataStart < 0 || s.Seek(dataStart, soBeginning) != dataStart) return std::nullopt;
  const std::unique_ptr<RawInflater> z = MakeEngineInflater();
  if (!z) return std::nullopt;
  const auto in = std::make_unique<uint8_t[]>(kReadChunk);
  const auto out = std::make_unique<uint8_t[]>(kReadChunk);
  uint32_t crc = 0;
  for (int r = kInflateOk; r != kInflateStreamEnd;) {
    if (z->avail_in == 0) {
      const int64_t got = s.Read(in.get(), static_cast<int64_t>(kReadChunk));
      if (got <= 0) return std::nullopt;  // cut before the stream's end
      z->next_in = in.get();
      z->avail_in = static_cast<uint32_t>(got);
    }
    z->next_out = out.get();
    z->avail_out = static_cast<uint32_t>(kReadChunk);
    r = z->Inflate();
    if (r != kInflateOk && r != kInflateStreamEnd) return std::nullopt;
    const uint32_t produced = static_cast<uint32_t>(kReadChunk) - z->avail_out;
    crc = Crc32(crc, out.get(), produced);
  }
  // The stream's own length: never the bytes after it that were read with it.
  const int64_t packed = static_cast<int64_t>(z->total_in);
  const int64_t unpacked = static_cast<int64_t>(z->total_out);
  const int64_t at = dataStart + packed;
  uint8_t d[kLookahead + 2] = {};
  if (s.Seek(at, soBeginning) != at) return std::nullopt;
  const int64_t got = std::max<int64_t>(s.Read(d, sizeof d), 0);
  for (const bool sign : {true, false}) {
    for (const bool wide : {zip64First, !zip64First}) {
      const int64_t start = sign ? 4 : 0;
      const int64_t length = start + (wide ? 20 : 12);
      if (got < length || (sign && Le32(d) != kSigDataDescriptor)) continue;
      const uint8_t* f = d + start;
      const int64_t dPacked = wide ? static_cast<int64_t>(Le64(f + 4) & INT64_MAX) : Le32(f + 4);
      const int64_t dUnpacked = wide ? static_cast<int64_t>(Le64(f + 12) & INT64_MAX) : Le32(f + 8);
      if (Le32(f) != crc || dPacked != packed || dUnpacked != unpacked) continue;
      if (got >= length + 2 && !(d[length] == 'P' && d[length + 1] == 'K')) continue;
      if (got < length + 2 && got != length) continue;  // neither a record nor the end of the file follows
      return TDataDescriptor{crc, packed, unpacked, length};
    }
  }
  return std::nullopt;
}

}  // namespace tl::unzip
