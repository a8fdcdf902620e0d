// Implode decoder.
//
// Shannon-Fano codes as the format assigns them are canonical Huffman codes
// with every bit complemented: the longest codes count up from zero in
// reverse symbol order. So the decoder builds ordinary canonical tables
// (counts per length, symbols sorted by length) and inverts each bit it reads.
// Decoding walks one bit at a time, in the manner of puff.c; implode streams
// are small and old, and this keeps the decoder short and obviously bounded.

#include "unzip/legacy/implode.h"

#include <cstring>
#include <memory>

namespace tl::legacy::implode {
namespace {

constexpr unsigned kMaxLen = 16;
constexpr size_t kWindow = 32768;

struct Tree {
  uint16_t count[kMaxLen + 1];
  uint16_t symbol[256];
};

// Reads one stored tree of n codes and builds its decoding table. The one
// choke point for tree data: the runs must cover exactly n codes, and a set of
// lengths that claims more codes than fit (over-subscribed) is refused. An
// incomplete set is kept; a code that falls into its gap is a data error.
Status ReadTree(BitReader& bits, unsigned n, Tree& t) {
  uint8_t lens[256];
  uint32_t bytes;
  if (!bits.Bits(8, bytes)) return Status::BadTables;
  unsigned filled = 0;
  for (uint32_t i = 0; i <= bytes; ++i) {
    uint32_t b;
    if (!bits.Bits(8, b)) return Status::BadTables;
    const unsigned run = (b >> 4) + 1, len = (b & 15) + 1;
    if (filled + run > n) return Status::BadTables;
    for (unsigned k = 0; k < run; ++k) lens[filled++] = static_cast<uint8_t>(len);
  }
  if (filled != n) return Status::BadTables;

  std::memset(t.count, 0, sizeof t.count);
  for (unsigned s = 0; s < n; ++s) ++t.count[lens[s]];
  int left = 1;
  for (unsigned len = 1; len <= kMaxLen; ++len) {
    left = 2 * left - t.count[len];
    if (left < 0) return Status::BadTables;
  }
  uint16_t offs[kMaxLen + 2] = {};
  for (unsigned len = 1; len <= kMaxLen; ++len) offs[len + 1] = static_cast<uint16_t>(offs[len] + t.count[len]);
  for (unsigned s = 0; s < n; ++s) t.symbol[offs[lens[s]]++] = static_cast<uint16_t>(s);
  return Status::Done;
}

// Returns the symbol, -1 when the input ended, -2 for a code with no entry.
int DecodeSymbol(BitReader& bits, const Tree& t) {
  int code = 0, first = 0, index = 0;
  for (unsigned len = 1; len <= kMaxLen; ++len) {
    uint32_t b;
    if (!bits.Bit(b)) return -1;
    code |= static_cast<int>(b ^ 1);
    const int count = t.count[len];
    if (code - first < count) return t.symbol[index + (code - first)];
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  return -2;
}

struct Decoder {
  explicit Decoder(const Io& io) : bits(io) { std::memset(window, 0, sizeof window); }
  BitReader bits;
  Tree literals, lengths, distances;
  // Zero-filled: a match that reaches before the first byte reads zeros.
  uint8_t window[kWindow];
};

}  // namespace

Status Decode(const Io& io, bool bigDictionary, bool literalTree, uint64_t size) {
  auto d = std::make_unique<Decoder>(io);
  BitReader& bits = d->bits;
  if (literalTree) {
    if (Status s = ReadTree(bits, 256, d->literals); s != Status::Done) return bits.Cancelled() ? Status::Cancelled : s;
  }
  if (Status s = ReadTree(bits, 64, d->lengths); s != Status::Done) return bits.Cancelled() ? Status::Cancelled : s;
  if (Status s = ReadTree(bits, 64, d->distances); s != Status::Done) return bits.Cancelled() ? Status::Cancelled : s;

  const unsigned lowBits = bigDictionary ? 7 : 6;
  const unsigned minMatch = literalTree ? 3 : 2;
  size_t pos = 0;        // write position in the window
  uint64_t produced = 0;
  uint64_t written = 0;
  bool ok = true;
  auto flush = [&]() {
    if (pos == 0) return ok;
    const size_t w = io.write(d->window, pos);
    written += w;
    if (w != pos) ok = false;
    if (io.progress) io.progress(written);
    pos = 0;
    return ok;
  };
  auto put = [&](uint8_t b) {
    d->window[pos++] = b;
    ++produced;
    return pos < kWindow || flush();
  };

  Status status = Status::Done;
  while (produced < size) {
    if (bits.Cancelled()) {
      status = Status::Cancelled;
      break;
    }
    uint32_t flag;
    if (!bits.Bit(flag)) {
      status = Status::InputEnded;
      break;
    }
    if (flag) {
      int lit;
      if (literalTree) {
        lit = DecodeSymbol(bits, d->literals);
      } else {
        uint32_t raw;
        lit = bits.Bits(8, raw) ? static_cast<int>(raw) : -1;
      }
      if (lit < 0) {
        status = lit == -1 ? Status::InputEnded : Status::DataError;
        break;
      }
      if (!put(static_cast<uint8_t>(lit))) {
        status = Status::WriteShort;
        break;
      }
      continue;
    }
    uint32_t low;
    if (!bits.Bits(lowBits, low)) {
      status = Status::InputEnded;
      break;
    }
    const int high = DecodeSymbol(bits, d->distances);
    const int lenCode = high < 0 ? high : DecodeSymbol(bits, d->lengths);
    if (lenCode < 0) {
      status = lenCode == -1 ? Status::InputEnded : Status::DataError;
      break;
    }
    uint32_t length = static_cast<uint32_t>(lenCode);
    if (lenCode == 63) {
      uint32_t extra;
      if (!bits.Bits(8, extra)) {
        status = Status::InputEnded;
        break;
      }
      length += extra;
    }
    length += minMatch;
    const size_t distance = (static_cast<size_t>(high) << lowBits) + low + 1;  // at most 8192
    size_t from = (pos - distance) & (kWindow - 1);
    for (uint32_t i = 0; i < length && produced < size; ++i) {
      if (!put(d->window[from])) {
        status = Status::WriteShort;
        break;
      }
      from = (from + 1) & (kWindow - 1);
    }
    if (status != Status::Done) break;
  }
  if (!flush() && status == Status::Done) status = Status::WriteShort;
  if (!ok) status = Status::WriteShort;
  return status;
}

}  // namespace tl::legacy::implode
