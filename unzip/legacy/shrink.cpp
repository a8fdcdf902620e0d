// Shrink decoder.
//
// The string table holds, for every code above 256, its parent code (the
// string it extends) and its last byte; a string is rebuilt by walking from
// its code to the root and reversing. Each code also counts its children, so
// a partial clear finds the leaves without another pass over the table.

#include "unzip/legacy/shrink.h"

#include <memory>

namespace tl::legacy::shrink {
namespace {

constexpr int kControl = 256;
constexpr int kFirstFree = 257;
constexpr int kCodes = 8192;
constexpr unsigned kMinCodeSize = 9;
constexpr unsigned kMaxCodeSize = 13;
constexpr size_t kStack = 8192;
constexpr int16_t kUnused = -1;

struct Decoder {
  explicit Decoder(const Io& io) : bits(io), out(io) {
    for (int c = 0; c < kCodes; ++c) {
      parent[c] = kUnused;
      value[c] = c < 256 ? static_cast<uint8_t>(c) : 0;
      children[c] = 0;
    }
  }

  BitReader bits;
  OutBuffer out;
  int16_t parent[kCodes];
  uint8_t value[kCodes];
  // Wider than a byte: a string can be extended by all 256 bytes, and a
  // wrapped count would free a code that is still in use.
  uint16_t children[kCodes];
  int nextFree = kFirstFree;  // lowest code that may be free
  uint8_t stack[kStack];

  bool InUse(int code) const { return code < 256 || parent[code] != kUnused; }

  // The code the next new string gets, or -1 when the table is full.
  int PeekFreeCode() {
    while (nextFree < kCodes && parent[nextFree] != kUnused) ++nextFree;
    return nextFree < kCodes ? nextFree : -1;
  }

  // Frees every leaf. Leaves are found first and released afterwards, so a
  // parent that loses its last child now stays until the next clear.
  void PartialClear() {
    int leaves[kCodes - kFirstFree];
    int n = 0;
    for (int c = kFirstFree; c < kCodes; ++c)
      if (parent[c] != kUnused && children[c] == 0) leaves[n++] = c;
    while (n > 0) {
      const int c = leaves[--n];
      if (parent[c] >= kFirstFree) --children[parent[c]];
      parent[c] = kUnused;
      value[c] = 0;
    }
    nextFree = kFirstFree;
  }
};

}  // namespace

Status Decode(const Io& io) {
  auto d = std::make_unique<Decoder>(io);
  BitReader& bits = d->bits;
  OutBuffer& out = d->out;
  auto finish = [&](Status s) {
    if (!out.Flush()) return Status::WriteShort;
    if (s == Status::Done && bits.Cancelled()) return Status::Cancelled;
    return s;
  };

  unsigned codeSize = kMinCodeSize;
  uint32_t code;
  if (!bits.Bits(codeSize, code)) return finish(bits.Cancelled() ? Status::Cancelled : Status::BadBlock);
  // The first code stands for a byte of its own; nothing else is defined yet.
  if (code >= 256) return finish(Status::BadBlock);
  int prev = static_cast<int>(code);
  uint8_t prevFirst = static_cast<uint8_t>(code);
  if (!out.Put(prevFirst)) return finish(Status::WriteShort);

  for (;;) {
    if (!bits.Bits(codeSize, code)) return finish(Status::Done);
    if (code == kControl) {
      if (!bits.Bits(codeSize, code)) return finish(Status::Done);
      if (code == 1) {
        // The format stops at 13 bits; wider codes would address no table entry.
        if (++codeSize > kMaxCodeSize) return finish(Status::BadBlock);
      } else if (code == 2) {
        d->PartialClear();
      } else {
        return finish(Status::BadBlock);
      }
      continue;
    }
    if (code >= static_cast<uint32_t>(kCodes)) return finish(Status::BadBlock);

    // A code not yet defined can only be the one about to be defined: the
    // previous string followed by its own first byte.
    const int fresh = d->PeekFreeCode();
    size_t sp = 0;
    int walk = static_cast<int>(code);
    if (!d->InUse(walk)) {
      if (walk != fresh) return finish(Status::BadBlock);
      d->stack[sp++] = prevFirst;
      walk = prev;
    }
    while (walk > kControl) {
      if (sp == kStack) return finish(Status::StackOverflow);
      d->stack[sp++] = d->value[walk];
      walk = d->parent[walk];
      // A chain into a freed code: the table no longer holds this string.
      if (walk == kUnused || walk == kControl) return finish(Status::BadBlock);
    }
    const uint8_t first = static_cast<uint8_t>(walk);
    if (!out.Put(first)) return finish(Status::WriteShort);
    while (sp > 0)
      if (!out.Put(d->stack[--sp])) return finish(Status::WriteShort);

    if (fresh >= 0) {
      d->parent[fresh] = static_cast<int16_t>(prev);
      d->value[fresh] = first;
      if (prev >= kFirstFree) ++d->children[prev];
      ++d->nextFree;
    }
    prev = static_cast<int>(code);
    prevFirst = first;
  }
}

}  // namespace tl::legacy::shrink
