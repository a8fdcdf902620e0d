// Reduce decoder.

#include "unzip/legacy/reduce.h"

#include <cstring>
#include <memory>

namespace tl::legacy::reduce {
namespace {

// Decodes a Reduce stream in two phases: ReadSets must fill the follower table first, because each
// later symbol's bit width depends on the follower-set count of the symbol before it. Each decoded
// symbol then passes through a small state machine that either emits it or collects a 144-escaped
// back-reference, which is copied from the 4 KB window. Emit is the only writer to both the window
// and the output buffer. Once the follower sets have been read, every exit goes through finish, so
// buffered bytes are flushed.
constexpr unsigned kMaxFollowers = 32;
constexpr unsigned kWindow = 4096;
constexpr uint8_t kEscape = 144;

// Bits of an index into a set of n followers.
unsigned IndexBits(unsigned n) {
  // For example, a set of 5 followers takes 3 bits (indexes 0 to 7), and a set of 1 still takes
  // one bit.
  if (n <= 2) return 1;
  if (n <= 4) return 2;
  if (n <= 8) return 3;
  if (n <= 16) return 4;
  return 5;
}

struct Decoder {
  explicit Decoder(const Io& io) : bits(io), out(io) {
    std::memset(count, 0, sizeof count);
    std::memset(followers, 0, sizeof followers);
    std::memset(window, 0, sizeof window);
  }
  BitReader bits;
  OutBuffer out;
  uint8_t count[256];
  uint8_t followers[256][kMaxFollowers];
  uint8_t window[kWindow];
  unsigned pos = 0;
  uint64_t produced = 0;

  bool Emit(uint8_t b) {
    window[pos] = b;
    pos = (pos + 1) & (kWindow - 1);
    ++produced;
    return out.Put(b);
  }

  // The one place where the sets' sizes are trusted: each is checked here
  // before it sizes a read, and the whole table must be present.
  Status ReadSets() {
    for (int set = 255; set >= 0; --set) {
      uint32_t n;
      if (!bits.Bits(6, n)) return bits.Cancelled() ? Status::Cancelled : Status::BadTables;
      if (n > kMaxFollowers) return Status::BadTables;
      count[set] = static_cast<uint8_t>(n);
      for (uint32_t i = 0; i < n; ++i) {
        uint32_t b;
        if (!bits.Bits(8, b)) return bits.Cancelled() ? Status::Cancelled : Status::BadTables;
        followers[set][i] = static_cast<uint8_t>(b);
      }
    }
    return Status::Done;
  }
};

}  // namespace

Status Decode(const Io& io, int factor, uint64_t size) {
  if (factor < 1 || factor > 4) return Status::BadTables;
  auto d = std::make_unique<Decoder>(io);
  BitReader& bits = d->bits;
  // A failed flush turns any status into WriteShort.
  auto finish = [&](Status s) {
    if (!d->out.Flush()) return Status::WriteShort;
    return s;
  };
  if (Status s = d->ReadSets(); s != Status::Done) return s;

  // Factor 1 gives 0x7F: 7 length bits and 1 high distance bit; factor 4 gives 0x0F: 4 and 4. A
  // length equal to the mask means one more length byte follows (state 2).
  const unsigned lenMask = 0x7Fu >> (factor - 1);
  int state = 0;
  unsigned v = 0, len = 0;
  uint8_t last = 0;
  while (d->produced < size) {
    uint32_t b;
    // `last` is the previous symbol before run expansion, not the last output byte; an empty set
    // means no flag bit is read.
    const unsigned n = d->count[last];
    bool ok;
    if (n == 0) {
      ok = bits.Bits(8, b);
    } else {
      uint32_t literal;
      ok = bits.Bit(literal);
      if (ok && literal) {
        ok = bits.Bits(8, b);
      } else if (ok) {
        // An index past the set's count reads a slot the set left at zero.
        ok = bits.Bits(IndexBits(n), b);
        if (ok) b = d->followers[last][b];
      }
    }
    if (!ok) return finish(bits.Cancelled() ? Status::Cancelled : Status::InputEnded);
    last = static_cast<uint8_t>(b);

    switch (state) {
      case 0:
        if (b == kEscape) {
          state = 1;
        } else if (!d->Emit(last)) {
          return finish(Status::WriteShort);
        }
        break;
      case 1:
        if (b == 0) {
          if (!d->Emit(kEscape)) return finish(Status::WriteShort);
          state = 0;
        } else {
          v = b;
          len = b & lenMask;
          state = len == lenMask ? 2 : 3;
        }
        break;
      case 2:
        len += b;
        state = 3;
        break;
      default: {
        // For example, factor 2, v=0xC5, b=0x10: (0xC5>>6)=3, so 3*256+16+1=785. Factor 4 reaches
        // 15*256+255+1=4096, the whole window.
        const unsigned distance = ((v >> (8 - factor)) << 8) + b + 1;
        // Unsigned wraparound plus the mask keeps `from` inside the window; before 4096 bytes are
        // out, it reads the zero fill.
        unsigned from = (d->pos - distance) & (kWindow - 1);
        for (unsigned i = 0; i < len + 3 && d->produced < size; ++i) {
          if (!d->Emit(d->window[from])) return finish(Status::WriteShort);
          from = (from + 1) & (kWindow - 1);
        }
        state = 0;
        break;
      }
    }
  }
  return finish(bits.Cancelled() ? Status::Cancelled : Status::Done);
}

}  // namespace tl::legacy::reduce
