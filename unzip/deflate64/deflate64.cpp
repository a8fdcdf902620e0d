// Deflate64 decoder.
//
// Shape: one state struct (Decoder), a bit reader over a bounded input buffer,
// canonical Huffman tables built and checked once per block, and an output
// window that is flushed through Io::write 64 KB at a time. Every way out of
// the decoder is a Status; nothing unwinds.
//
// Speed comes from the usual tricks of fast inflaters: a 64-bit bit buffer
// refilled eight bytes at a time, two-level lookup tables whose entries carry
// the symbol's base value and extra-bit count, and a fast loop that runs
// while at least kFastInput unread bytes remain, so it never has to ask
// whether input is left. Near the end of the input the careful path takes
// over; it pads the bit buffer with zero bits and notices when a symbol used
// any of them (the stream was cut).
//
// The window is kept as two 64 KB halves: the previous 64 KB of output
// (history) and the current 64 KB being filled. A full current half is
// written out and then becomes the history. Matches therefore always read a
// contiguous region before the cursor and can be copied a word at a time;
// the words that spill past a match's end land on bytes that are not yet
// output.

#include "unzip/deflate64/deflate64.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace tl::deflate64 {
namespace {

constexpr size_t kWindow = 65536;
constexpr size_t kInputChunk = 32768;  // largest single read
constexpr size_t kFastInput = 32;      // fast loop needs this many unread bytes
constexpr size_t kOutputSlack = 32;    // room for word copies past the window end

// Table entry layout (32 bits):
//   bits 0..7   bits to drop: codeword length (in this table level) + extra bits
//   bits 8..11  codeword length in this level; for a subtable link: the subtable's index width
//   bits 12..15 flags
//   bits 16..31 value: literal byte, length or distance base, or subtable offset
constexpr uint32_t kLiteral = 0x1000;
constexpr uint32_t kEndOfBlock = 0x2000;
constexpr uint32_t kSubtable = 0x4000;
constexpr uint32_t kInvalid = 0x8000;

constexpr uint32_t MakeEntry(uint32_t value, uint32_t flags, uint32_t codelen, uint32_t extra) {
  return value << 16 | flags | codelen << 8 | (codelen + extra);
}
// A slot no codeword reaches (only in the one-code and no-code sets that
// deflate allows). It drops one bit, so a cut stream is told apart from bad data.
constexpr uint32_t kInvalidEntry = MakeEntry(0, kInvalid, 1, 0);

constexpr unsigned kLitLenRoot = 10;
constexpr unsigned kDistRoot = 8;
constexpr unsigned kPrecodeRoot = 7;
constexpr unsigned kMaxCodeLen = 15;
constexpr unsigned kNumLitLen = 288;
constexpr unsigned kNumDist = 32;
constexpr unsigned kNumPrecode = 19;

// Root table plus the worst case of subtables: at most one per long code,
// each at most 2^(15 - root) entries. BuildTable checks it anyway.
constexpr size_t kLitLenTableSize = (1u << kLitLenRoot) + kNumLitLen * (1u << (kMaxCodeLen - kLitLenRoot));
constexpr size_t kDistTableSize = (1u << kDistRoot) + kNumDist * (1u << (kMaxCodeLen - kDistRoot));
constexpr size_t kPrecodeTableSize = 1u << kPrecodeRoot;

// Length codes 257..285. Code 285 is Deflate64's: base 3, 16 extra bits.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// Distance codes 0..31; 30 and 31 reach into the second 32 KB.
constexpr uint16_t kDistBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr uint8_t kDistExtra[32] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
                                    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// Order in which the code-length code lengths are stored.
constexpr uint8_t kPrecodeOrder[kNumPrecode] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

uint32_t LitLenResult(unsigned sym, unsigned len) {
  if (sym < 256) return MakeEntry(sym, kLiteral, len, 0);
  if (sym == 256) return MakeEntry(0, kEndOfBlock, len, 0);
  if (sym <= 285) return MakeEntry(kLengthBase[sym - 257], 0, len, kLengthExtra[sym - 257]);
  return MakeEntry(0, kInvalid, len, 0);  // 286, 287: codes with no meaning
}
uint32_t DistResult(unsigned sym, unsigned len) { return MakeEntry(kDistBase[sym], 0, len, kDistExtra[sym]); }
uint32_t PrecodeResult(unsigned sym, unsigned len) { return MakeEntry(sym, 0, len, 0); }

enum class CodeKind { Precode, LitLen, Dist };

// Builds a two-level decoding table for a canonical code given by its code
// lengths. Refuses what zlib refuses: an over-subscribed set always, an
// incomplete set unless it is a literal/length or distance set whose only
// code is one bit long (a compressor may emit that for a single used symbol).
// A set with no codes at all gives a table of invalid entries: decoding then
// fails only if the block actually uses it.
bool BuildTable(const uint8_t* lens, unsigned n, CodeKind kind, unsigned root, uint32_t* table, size_t capacity) {
  unsigned count[kMaxCodeLen + 1] = {};
  for (unsigned s = 0; s < n; ++s) ++count[lens[s]];
  count[0] = 0;
  unsigned max = kMaxCodeLen;
  while (max > 0 && count[max] == 0) --max;
  const size_t root_size = size_t{1} << root;
  if (max == 0) {
    std::fill(table, table + root_size, kInvalidEntry);
    return true;
  }
  int left = 1;
  for (unsigned len = 1; len <= kMaxCodeLen; ++len) {
    left = left * 2 - static_cast<int>(count[len]);
    if (left < 0) return false;  // over-subscribed
  }
  if (left > 0 && (kind == CodeKind::Precode || max != 1)) return false;  // incomplete
  if (left > 0) std::fill(table, table + root_size, kInvalidEntry);

  // Symbols sorted by (length, symbol) and their canonical codes.
  unsigned offs[kMaxCodeLen + 2] = {};
  for (unsigned len = 1; len <= kMaxCodeLen; ++len) offs[len + 1] = offs[len] + count[len];
  uint16_t sorted[kNumLitLen];
  for (unsigned s = 0; s < n; ++s)
    if (lens[s] != 0) sorted[offs[lens[s]]++] = static_cast<uint16_t>(s);
  unsigned next_code[kMaxCodeLen + 1] = {};
  for (unsigned len = 1, code = 0; len <= kMaxCodeLen; ++len) {
    code = (code + count[len - 1]) << 1;
    next_code[len] = code;
  }
  const unsigned total = offs[kMaxCodeLen + 1];

  unsigned remaining[kMaxCodeLen + 1];
  std::copy(count, count + kMaxCodeLen + 1, remaining);
  size_t used = root_size;
  size_t sub_base = 0;
  unsigned sub_bits = 0;
  size_t sub_prefix = ~size_t{0};
  for (unsigned i = 0; i < total; ++i) {
    const unsigned sym = sorted[i];
    const unsigned len = lens[sym];
    const unsigned code = next_code[len]++;
    unsigned rev = 0;  // deflate sends codes most significant bit first
    for (unsigned b = 0; b < len; ++b) rev |= ((code >> b) & 1u) << (len - 1 - b);
    const uint32_t result = kind == CodeKind::LitLen ? LitLenResult(sym, len)
                            : kind == CodeKind::Dist ? DistResult(sym, len)
                                                     : PrecodeResult(sym, len);
    if (len <= root) {
      for (size_t j = rev; j < root_size; j += size_t{1} << len) table[j] = result;
    } else {
      const size_t prefix = rev & (root_size - 1);
      if (prefix != sub_prefix) {
        // Codes sharing a root prefix are consecutive in canonical order; the
        // subtable is as wide as the longest of them needs (zlib's rule).
        unsigned bits = len - root;
        int room = 1 << bits;
        while (bits + root < max) {
          room -= static_cast<int>(remaining[bits + root]);
          if (room <= 0) break;
          ++bits;
          room <<= 1;
        }
        sub_base = used;
        sub_bits = bits;
        sub_prefix = prefix;
        used += size_t{1} << bits;
        if (used > capacity || sub_base > 0xFFFF) return false;
        table[prefix] = static_cast<uint32_t>(sub_base) << 16 | kSubtable | bits << 8 | root;
      }
      // Same payload, but the codeword part dropped here is only what lies past the root.
      const unsigned sublen = len - root;
      const uint32_t extra = (result & 0xFF) - len;
      const uint32_t entry = (result & 0xFFFFF000u) | sublen << 8 | (sublen + extra);
      for (size_t j = rev >> root; j < (size_t{1} << sub_bits); j += size_t{1} << sublen) table[sub_base + j] = entry;
    }
    --remaining[len];
  }
  return true;
}

inline uint64_t LoadLE64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

class Decoder {
 public:
  explicit Decoder(const Io& io) : io_(io) {
    // Not zero-filled: nothing is read before it is written (distances are
    // checked against the output so far), and small entries stay cheap.
    inbuf_.reset(new uint8_t[kFastInput + kInputChunk]);
    winbuf_.reset(new uint8_t[2 * kWindow + kOutputSlack]);
    in_ = in_end_ = inbuf_.get();
    win_ = winbuf_.get();
    cur_ = win_ + kWindow;
    out_ = cur_;
    valid_ = cur_;
    wend_ = win_ + 2 * kWindow;
  }

  Status Run() {
    Status st = Blocks();
    // A failed write or a cancel ends at once; bytes decoded before bad or
    // missing input stay written, as with any inflater.
    if (st == Status::WriteShort || st == Status::Cancelled) return st;
    Status fl = Flush();
    return st == Status::Done ? fl : st;
  }

 private:
  bool Cancelled() const { return io_.cancel != nullptr && *io_.cancel; }

  // Moves the unread tail to the front and reads one more chunk behind it.
  bool RefillInput() {
    if (ended_) return false;
    const size_t tail = static_cast<size_t>(in_end_ - in_);
    std::memmove(inbuf_.get(), in_, tail);
    in_ = inbuf_.get();
    in_end_ = in_ + tail;
    const size_t got = io_.read(inbuf_.get() + tail, kInputChunk);
    if (got == 0) {
      ended_ = true;
      return false;
    }
    in_end_ += std::min(got, kInputChunk);
    return true;
  }

  // Careful refill: at least 57 bits afterwards, zero bits standing in for
  // input past the end (counted in pad_).
  void NeedBits() {
    if (bitcnt_ < 64) bitbuf_ &= (uint64_t{1} << bitcnt_) - 1;
    while (bitcnt_ <= 56) {
      if (in_ == in_end_ && !RefillInput()) {
        bitcnt_ += 8;
        pad_ += 8;
        continue;
      }
      bitbuf_ |= uint64_t{*in_++} << bitcnt_;
      bitcnt_ += 8;
    }
  }
  // True once a symbol used padding bits: the stream is cut.
  bool Overran() const { return bitcnt_ < pad_; }
  bool NoRealBits() const { return pad_ != 0 && bitcnt_ <= pad_; }

  uint32_t Bits(unsigned n) const { return static_cast<uint32_t>(bitbuf_ & ((uint64_t{1} << n) - 1)); }
  void Drop(unsigned n) {
    bitbuf_ >>= n;
    bitcnt_ -= n;
  }

  // Looks up and consumes one symbol (with its extra bits); returns the
  // entry with the extra-bit value added to the base.
  uint32_t DecodeSlow(const uint32_t* table, unsigned root, uint32_t* value) {
    uint32_t e = table[Bits(root)];
    if (e & kSubtable) {
      Drop(root);
      e = table[(e >> 16) + Bits((e >> 8) & 0xF)];
    }
    const unsigned total = e & 0xFF, codelen = (e >> 8) & 0xF;
    *value = (e >> 16) + static_cast<uint32_t>((bitbuf_ & ((uint64_t{1} << total) - 1)) >> codelen);
    Drop(total);
    return e;
  }

  Status Flush() {
    const size_t n = static_cast<size_t>(out_ - cur_);
    if (n == 0) return Status::Done;
    const size_t stored = io_.write(cur_, n);
    written_ += std::min(stored, n);
    if (io_.progress) io_.progress(written_);
    if (stored < n) return Status::WriteShort;
    if (n == kWindow) {
      std::memcpy(win_, cur_, kWindow);
      valid_ = win_;
      out_ = cur_;
    } else {
      // Only the final part is short; nothing is decoded after it.
      out_ = cur_;
    }
    return Status::Done;
  }

  Status Blocks() {
    for (;;) {
      if (Cancelled()) return Status::Cancelled;
      NeedBits();
      if (NoRealBits()) return Status::InputEnded;
      const uint32_t header = Bits(3);
      Drop(3);
      if (Overran()) return Status::InputEnded;
      Status st;
      switch (header >> 1) {
        case 0: st = StoredBlock(); break;
        case 1: st = FixedTables() ? HuffmanBlock() : Status::DataError; break;
        case 2: st = DynamicTables(); if (st == Status::Done) st = HuffmanBlock(); break;
        default: return Status::DataError;  // block type 3 is reserved
      }
      if (st != Status::Done) return st;
      if (header & 1) return Status::Done;
    }
  }

  Status StoredBlock() {
    Drop(bitcnt_ & 7);  // to a byte boundary
    NeedBits();
    const uint32_t len = Bits(16);
    const uint32_t nlen = (bitbuf_ >> 16) & 0xFFFF;
    Drop(32);
    if (Overran()) return Status::InputEnded;
    if (len != (~nlen & 0xFFFF)) return Status::DataError;
    uint32_t left = len;
    // Whole bytes still in the bit buffer come first.
    while (left > 0 && bitcnt_ >= pad_ + 8) {
      *out_++ = static_cast<uint8_t>(bitbuf_);
      Drop(8);
      --left;
      if (out_ == wend_) {
        Status st = Flush();
        if (st != Status::Done) return st;
      }
    }
    if (left == 0) return Status::Done;
    if (pad_ != 0) return Status::InputEnded;
    bitbuf_ = 0;  // empty now; drop the look-ahead bytes it may hold
    bitcnt_ = 0;
    while (left > 0) {
      if (Cancelled()) return Status::Cancelled;
      if (in_ == in_end_ && !RefillInput()) return Status::InputEnded;
      const size_t n = std::min<size_t>({left, static_cast<size_t>(in_end_ - in_), static_cast<size_t>(wend_ - out_)});
      std::memcpy(out_, in_, n);
      out_ += n;
      in_ += n;
      left -= static_cast<uint32_t>(n);
      if (out_ == wend_) {
        Status st = Flush();
        if (st != Status::Done) return st;
      }
    }
    return Status::Done;
  }

  bool FixedTables() {
    uint8_t lens[kNumLitLen + kNumDist];
    std::fill(lens, lens + 144, 8);
    std::fill(lens + 144, lens + 256, 9);
    std::fill(lens + 256, lens + 280, 7);
    std::fill(lens + 280, lens + 288, 8);
    std::fill(lens + kNumLitLen, lens + kNumLitLen + kNumDist, 5);
    return BuildTable(lens, kNumLitLen, CodeKind::LitLen, kLitLenRoot, litlen_, kLitLenTableSize) &&
           BuildTable(lens + kNumLitLen, kNumDist, CodeKind::Dist, kDistRoot, dist_, kDistTableSize);
  }

  Status DynamicTables() {
    NeedBits();
    const unsigned nlen = Bits(5) + 257;
    Drop(5);
    const unsigned ndist = Bits(5) + 1;
    Drop(5);
    const unsigned ncode = Bits(4) + 4;
    Drop(4);
    uint8_t pre_lens[kNumPrecode] = {};
    for (unsigned i = 0; i < ncode; ++i) {
      NeedBits();
      pre_lens[kPrecodeOrder[i]] = static_cast<uint8_t>(Bits(3));
      Drop(3);
    }
    if (Overran()) return Status::InputEnded;
    if (!BuildTable(pre_lens, kNumPrecode, CodeKind::Precode, kPrecodeRoot, precode_, kPrecodeTableSize))
      return Status::DataError;

    uint8_t lens[kNumLitLen + kNumDist] = {};
    for (unsigned i = 0; i < nlen + ndist;) {
      NeedBits();
      uint32_t sym;
      const uint32_t e = DecodeSlow(precode_, kPrecodeRoot, &sym);
      if (Overran()) return Status::InputEnded;
      if (e & kInvalid) return Status::DataError;
      if (sym < 16) {
        lens[i++] = static_cast<uint8_t>(sym);
        continue;
      }
      uint8_t fill = 0;
      unsigned repeat;
      if (sym == 16) {
        if (i == 0) return Status::DataError;  // nothing to repeat
        fill = lens[i - 1];
        repeat = 3 + Bits(2);
        Drop(2);
      } else if (sym == 17) {
        repeat = 3 + Bits(3);
        Drop(3);
      } else {
        repeat = 11 + Bits(7);
        Drop(7);
      }
      if (Overran()) return Status::InputEnded;
      if (i + repeat > nlen + ndist) return Status::DataError;  // repeat runs past the last length
      std::fill(lens + i, lens + i + repeat, fill);
      i += repeat;
    }
    if (lens[256] == 0) return Status::DataError;  // a block must be able to end
    // Literal/length lengths first, then the distance lengths right after.
    uint8_t dist_lens[kNumDist] = {};
    std::copy(lens + nlen, lens + nlen + ndist, dist_lens);
    std::fill(lens + nlen, lens + kNumLitLen, 0);
    if (!BuildTable(lens, kNumLitLen, CodeKind::LitLen, kLitLenRoot, litlen_, kLitLenTableSize) ||
        !BuildTable(dist_lens, kNumDist, CodeKind::Dist, kDistRoot, dist_, kDistTableSize))
      return Status::DataError;
    return Status::Done;
  }

  // Copies a match that runs past the end of the current half: byte by byte,
  // flushing as the half fills.
  Status CopyAcross(uint32_t dist, uint32_t len) {
    while (len > 0) {
      const uint32_t n = std::min<uint32_t>(len, static_cast<uint32_t>(wend_ - out_));
      for (uint32_t i = 0; i < n; ++i) out_[i] = out_[static_cast<ptrdiff_t>(i) - dist];
      out_ += n;
      len -= n;
      if (out_ == wend_) {
        Status st = Flush();
        if (st != Status::Done) return st;
      }
    }
    return Status::Done;
  }

  Status HuffmanBlock() {
    for (;;) {
      if (static_cast<size_t>(in_end_ - in_) >= kFastInput) {
        bool block_end = false;
        Status st = FastLoop(&block_end);
        if (st != Status::Done || block_end) return st;
        continue;
      }
      if (!ended_ && RefillInput()) continue;

      // Careful path: one symbol at a time near the end of the input.
      if (Cancelled()) return Status::Cancelled;
      NeedBits();
      if (NoRealBits()) return Status::InputEnded;
      uint32_t len;
      uint32_t e = DecodeSlow(litlen_, kLitLenRoot, &len);
      if (Overran()) return Status::InputEnded;
      if (e & kInvalid) return Status::DataError;
      if (e & kLiteral) {
        *out_++ = static_cast<uint8_t>(len);
        if (out_ == wend_) {
          Status st = Flush();
          if (st != Status::Done) return st;
        }
        continue;
      }
      if (e & kEndOfBlock) return Status::Done;
      NeedBits();
      uint32_t dist;
      e = DecodeSlow(dist_, kDistRoot, &dist);
      if (Overran()) return Status::InputEnded;
      if (e & kInvalid) return Status::DataError;
      if (dist > static_cast<size_t>(out_ - valid_)) return Status::DataError;  // before the first byte
      Status st = CopyAcross(dist, len);
      if (st != Status::Done) return st;
    }
  }

  // The hot loop: runs while at least kFastInput input bytes are unread, so
  // each refill may load eight bytes blindly. Keeps the bit reader and the
  // output cursor in locals.
  Status FastLoop(bool* block_end) {
    uint64_t bb = bitbuf_;
    unsigned bc = bitcnt_;
    const uint8_t* ip = in_;
    uint8_t* op = out_;
    const uint8_t* const ip_limit = in_end_ - kFastInput;
    const uint32_t* const lt = litlen_;
    const uint32_t* const dt = dist_;
    const bool* const cancel = io_.cancel;
    uint8_t* const wend = wend_;
    const uint8_t* valid = valid_;  // a local: byte stores could alias the member
    Status st = Status::Done;

#define TL_REFILL()                  \
  do {                               \
    if (bc < 32) {                   \
      bb |= LoadLE64(ip) << bc;      \
      ip += (63 - bc) >> 3;          \
      bc |= 56;                      \
    }                                \
  } while (0)

    while (ip <= ip_limit) {
      if (cancel != nullptr && *cancel) {
        st = Status::Cancelled;
        break;
      }
      TL_REFILL();
      uint32_t e = lt[bb & ((1u << kLitLenRoot) - 1)];
      if (e & kSubtable) {
        bb >>= kLitLenRoot;
        bc -= kLitLenRoot;
        e = lt[(e >> 16) + (bb & ((1u << ((e >> 8) & 0xF)) - 1))];
      }
      if (e & kLiteral) {
        bb >>= e & 0xFF;
        bc -= e & 0xFF;
        *op++ = static_cast<uint8_t>(e >> 16);
        if (op == wend) {
          out_ = op;
          st = Flush();
          op = out_;
          valid = valid_;
          if (st != Status::Done) break;
        }
        continue;
      }
      unsigned total = e & 0xFF;
      if (e & (kEndOfBlock | kInvalid)) {
        bb >>= total;
        bc -= total;
        if (e & kInvalid) st = Status::DataError;
        else *block_end = true;
        break;
      }
      const uint32_t len = (e >> 16) + static_cast<uint32_t>((bb & ((uint64_t{1} << total) - 1)) >> ((e >> 8) & 0xF));
      bb >>= total;
      bc -= total;

      TL_REFILL();
      e = dt[bb & ((1u << kDistRoot) - 1)];
      if (e & kSubtable) {
        bb >>= kDistRoot;
        bc -= kDistRoot;
        e = dt[(e >> 16) + (bb & ((1u << ((e >> 8) & 0xF)) - 1))];
      }
      total = e & 0xFF;
      if (e & kInvalid) {
        bb >>= total;
        bc -= total;
        st = Status::DataError;
        break;
      }
      const uint32_t dist = (e >> 16) + static_cast<uint32_t>((bb & ((uint64_t{1} << total) - 1)) >> ((e >> 8) & 0xF));
      bb >>= total;
      bc -= total;
      if (dist > static_cast<size_t>(op - valid)) {
        st = Status::DataError;  // reaches before the first byte of output
        break;
      }

      if (len <= static_cast<size_t>(wend - op)) {
        uint8_t* dst = op;
        const uint8_t* src = op - dist;
        uint8_t* const end = op + len;
        if (dist >= 16) {
          do {
            std::memcpy(dst, src, 16);
            dst += 16;
            src += 16;
          } while (dst < end);
        } else if (dist >= 8) {
          do {
            std::memcpy(dst, src, 8);
            dst += 8;
            src += 8;
          } while (dst < end);
        } else if (dist == 1) {
          const uint64_t v = uint64_t{*src} * 0x0101010101010101ull;
          do {
            std::memcpy(dst, &v, 8);
            dst += 8;
          } while (dst < end);
        } else {
          do *dst++ = *src++;
          while (dst < end);
        }
        op = end;
        if (op == wend) {
          out_ = op;
          st = Flush();
          op = out_;
          valid = valid_;
          if (st != Status::Done) break;
        }
      } else {
        out_ = op;
        st = CopyAcross(dist, len);
        op = out_;
        valid = valid_;
        if (st != Status::Done) break;
      }
    }
#undef TL_REFILL

    bitbuf_ = bb;
    bitcnt_ = bc;
    in_ = ip;
    out_ = op;
    return st;
  }

  const Io& io_;
  std::unique_ptr<uint8_t[]> inbuf_;
  std::unique_ptr<uint8_t[]> winbuf_;

  // Bit reader. Bits above bitcnt_ may hold look-ahead copies of the bytes
  // at in_ (the fast refill loads whole words); they are never counted.
  uint64_t bitbuf_ = 0;
  unsigned bitcnt_ = 0;
  unsigned pad_ = 0;  // zero bits standing in for input past the end
  const uint8_t* in_;
  const uint8_t* in_end_;
  bool ended_ = false;

  // Output: win_[0, 64K) history, cur_ = win_ + 64K the half being filled.
  uint8_t* win_;
  uint8_t* cur_;
  uint8_t* out_;
  uint8_t* wend_;
  const uint8_t* valid_;  // first byte a distance may reach
  uint64_t written_ = 0;

  uint32_t litlen_[kLitLenTableSize];
  uint32_t dist_[kDistTableSize];
  uint32_t precode_[kPrecodeTableSize];
};

}  // namespace

Status Decode(const Io& io) {
  auto decoder = std::make_unique<Decoder>(io);
  return decoder->Run();
}

}  // namespace tl::deflate64
