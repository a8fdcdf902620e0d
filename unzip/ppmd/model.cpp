// The PPMd variant I model: decoding a symbol and updating the contexts.
//
// A context is a string of the last few symbols and the statistics of the
// symbols that followed it. Decoding starts in the longest context known
// (minContext_) and escapes to shorter ones (suffixes) until the symbol is
// found; symbols already ruled out in a longer context are masked. After each
// symbol the model adds it to the contexts it escaped from and builds the
// successor context (maxContext_ grows by one symbol, up to maxOrder_).
//
// Contexts with a single symbol ("binary" contexts) code it with an adaptive
// probability from binSumm_; the others code their symbols by frequency, and
// escapes in contexts with masked symbols take their estimate from see_.

#include <cstring>

#include "unzip/ppmd/model.h"

namespace tl::ppmd {
namespace {

constexpr uint8_t kFlagRescaled = 0x04;
constexpr uint8_t kFlagHighSymbol = 0x08;    // a symbol >= 0x40 occurs in the context
constexpr uint8_t kFlagHighPrevious = 0x10;  // the symbol before the context was >= 0x40

uint8_t HighSymbolFlag(unsigned symbol) { return symbol >= 0x40 ? kFlagHighSymbol : 0; }

unsigned GetMean(unsigned prob) { return (prob + (1u << (kPeriodBits - 2))) >> kPeriodBits; }

// The next context is a random place in a large block: its first line is
// asked for while the current one is still being updated.
inline void Prefetch(const void* p) {
#if defined(__GNUC__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

void SwapStates(State* a, State* b) {
  const State t = *a;
  *a = *b;
  *b = t;
}

void SeeUpdate(See* see) {
  if (see->shift < kPeriodBits && --see->count == 0) {
    see->summ = static_cast<uint16_t>(see->summ << 1);
    see->count = static_cast<uint8_t>(3u << see->shift++);
  }
}

}  // namespace

Model::Model() = default;
Model::~Model() = default;

void Model::Init(unsigned maxOrder, Restore restore) {
  maxOrder_ = maxOrder;
  restore_ = restore;
  RestartModel();
  dummySee_.shift = kPeriodBits;
  dummySee_.summ = 0;
  dummySee_.count = 64;
}

void Model::RestartModel() {
  std::memset(freeList_, 0, sizeof freeList_);
  std::memset(stamps_, 0, sizeof stamps_);
  text_ = base_ + alignOffset_;
  hiUnit_ = text_ + size_;
  loUnit_ = unitsStart_ = hiUnit_ - size_ / 8 / kUnitSize * 7 * kUnitSize;
  glueCount_ = 0;

  orderFall_ = maxOrder_;
  runLength_ = initRL_ = -static_cast<int32_t>(maxOrder_ < 12 ? maxOrder_ : 12) - 1;
  prevSuccess_ = 0;

  hiUnit_ -= kUnitSize;
  minContext_ = maxContext_ = reinterpret_cast<Context*>(hiUnit_);
  minContext_->suffix = 0;
  minContext_->numStats = 255;
  minContext_->flags = 0;
  minContext_->summFreq = 256 + 1;
  foundState_ = reinterpret_cast<State*>(loUnit_);
  loUnit_ += U2B(256 / 2);
  minContext_->stats = Ref(foundState_);
  for (unsigned i = 0; i < 256; ++i) {
    State* s = &foundState_[i];
    s->symbol = static_cast<uint8_t>(i);
    s->freq = 1;
    SetSuccessor(s, 0);
  }

  // Each row of estimates is seeded from the largest count that maps to it.
  for (unsigned i = 0, m = 0; m < 25; ++m) {
    while (kTables.statsToIndex[i] == m) ++i;
    for (unsigned k = 0; k < 8; ++k) {
      const uint16_t val = static_cast<uint16_t>(kBinScale - kInitBinEsc[k] / (i + 1));
      for (unsigned j = k; j < 64; j += 8) binSumm_[m][j] = val;
    }
  }
  for (unsigned i = 0, m = 0; m < 24; ++m) {
    while (kTables.statsToIndex[i + 3] == m + 3) ++i;
    for (unsigned k = 0; k < 32; ++k) {
      See& s = see_[m][k];
      s.shift = kPeriodBits - 4;
      s.summ = static_cast<uint16_t>((2 * i + 5) << s.shift);
      s.count = 7;
    }
  }
}

// Halves (scale 1) or keeps the frequencies of a context whose statistics
// may have moved to a smaller block, and recomputes its sum and flags.
void Model::Refresh(Context* ctx, unsigned oldNU, unsigned scale) {
  unsigned i = ctx->numStats;
  State* s = static_cast<State*>(ShrinkUnits(Stats(ctx), oldNU, (i + 2) >> 1));
  ctx->stats = Ref(s);
  // A halved context stays marked as rescaled.
  unsigned flags = (ctx->flags & (kFlagHighPrevious + (scale ? kFlagRescaled : 0))) + HighSymbolFlag(s->symbol);
  unsigned escFreq = ctx->summFreq - s->freq;
  unsigned sumFreq = (s->freq = static_cast<uint8_t>((s->freq + scale) >> scale));
  do {
    escFreq -= (++s)->freq;
    sumFreq += (s->freq = static_cast<uint8_t>((s->freq + scale) >> scale));
    flags |= HighSymbolFlag(s->symbol);
  } while (--i);
  ctx->summFreq = static_cast<uint16_t>(sumFreq + ((escFreq + scale) >> scale));
  ctx->flags = static_cast<uint8_t>(flags);
}

// Drops the successors that point into the text and every context deeper
// than the model's order; returns the context's offset, or 0 when it went.
uint32_t Model::CutOff(Context* ctx, unsigned order) {
  if (ctx->numStats == 0) {
    State* s = OneState(ctx);
    if (Ptr(Successor(s)) >= unitsStart_) {
      if (order < maxOrder_)
        SetSuccessor(s, CutOff(Ctx(Successor(s)), order + 1));
      else
        SetSuccessor(s, 0);
      if (Successor(s) != 0 || order <= 9) return Ref(ctx);
    }
    SpecialFreeUnit(ctx);
    return 0;
  }
  const unsigned nu = (ctx->numStats + 2u) >> 1;
  ctx->stats = Ref(MoveUnitsUp(Stats(ctx), nu));
  int i = ctx->numStats;
  for (State* s = Stats(ctx) + i; s >= Stats(ctx); --s) {
    if (Ptr(Successor(s)) < unitsStart_) {
      State* s2 = Stats(ctx) + (i--);
      SetSuccessor(s, 0);
      SwapStates(s, s2);
    } else if (order < maxOrder_) {
      SetSuccessor(s, CutOff(Ctx(Successor(s)), order + 1));
    } else {
      SetSuccessor(s, 0);
    }
  }
  if (i != ctx->numStats && order != 0) {
    ctx->numStats = static_cast<uint8_t>(i);
    State* s = Stats(ctx);
    if (i < 0) {
      FreeUnits(s, nu);
      SpecialFreeUnit(ctx);
      return 0;
    }
    if (i == 0) {
      ctx->flags = static_cast<uint8_t>((ctx->flags & kFlagHighPrevious) + HighSymbolFlag(s->symbol));
      *OneState(ctx) = *s;
      FreeUnits(s, nu);
      OneState(ctx)->freq = static_cast<uint8_t>((OneState(ctx)->freq + 11u) >> 3);
    } else {
      Refresh(ctx, nu, ctx->summFreq > 16 * i);
    }
  }
  return Ref(ctx);
}

// Memory ran out while the contexts from maxContext_ down to c1 were being
// extended: undo that, then restart the model or cut it back.
void Model::RestoreModel(Context* c1) {
  text_ = base_ + alignOffset_;
  Context* c = maxContext_;
  for (; c != c1; c = Suffix(c)) {
    if (--c->numStats == 0) {
      State* s = Stats(c);
      c->flags = static_cast<uint8_t>((c->flags & kFlagHighPrevious) + HighSymbolFlag(s->symbol));
      *OneState(c) = *s;
      SpecialFreeUnit(s);
      OneState(c)->freq = static_cast<uint8_t>((OneState(c)->freq + 11u) >> 3);
    } else {
      Refresh(c, (c->numStats + 3u) >> 1, 0);
    }
  }
  for (; c != minContext_; c = Suffix(c)) {
    if (c->numStats == 0) {
      OneState(c)->freq = static_cast<uint8_t>(OneState(c)->freq - (OneState(c)->freq >> 1));
    } else if ((c->summFreq = static_cast<uint16_t>(c->summFreq + 4)) > 128 + 4 * c->numStats) {
      Refresh(c, (c->numStats + 2u) >> 1, 1);
    }
  }

  if (restore_ == Restore::Restart || UsedMemory() < (size_ >> 1)) {
    RestartModel();
  } else {
    while (maxContext_->suffix != 0) maxContext_ = Suffix(maxContext_);
    do {
      CutOff(maxContext_, 0);
      ExpandTextArea();
    } while (UsedMemory() > 3 * (size_ >> 2));
    glueCount_ = 0;
    orderFall_ = maxOrder_;
  }
}

// Builds the contexts that follow the symbol just coded, from the deepest
// suffix that already has one down to maxContext_'s level. Null when memory
// ran out.
Context* Model::CreateSuccessors(bool skip, State* s1, Context* c) {
  const uint32_t upBranch = Successor(foundState_);
  State* ps[kMaxOrder + 1];
  unsigned numPs = 0;
  if (!skip) ps[numPs++] = foundState_;

  while (c->suffix != 0) {
    c = Suffix(c);
    State* s;
    if (s1 != nullptr) {
      s = s1;
      s1 = nullptr;
    } else if (c->numStats != 0) {
      for (s = Stats(c); s->symbol != foundState_->symbol; ++s) {
      }
      if (s->freq < kMaxFreq - 9) {
        ++s->freq;
        ++c->summFreq;
      }
    } else {
      s = OneState(c);
      s->freq = static_cast<uint8_t>(s->freq + ((Suffix(c)->numStats == 0) & (s->freq < 24)));
    }
    const uint32_t successor = Successor(s);
    if (successor != upBranch) {
      c = Ctx(successor);
      if (numPs == 0) return c;
      break;
    }
    // A chain longer than the order cannot come from a sound model.
    if (numPs == kMaxOrder + 1) return nullptr;
    ps[numPs++] = s;
  }

  State upState;
  upState.symbol = *Ptr(upBranch);
  SetSuccessor(&upState, upBranch + 1);
  if (c->numStats == 0) {
    upState.freq = OneState(c)->freq;
  } else {
    State* s;
    for (s = Stats(c); s->symbol != upState.symbol; ++s) {
    }
    const uint32_t cf = s->freq - 1u;
    const uint32_t s0 = c->summFreq - c->numStats - cf;
    upState.freq = static_cast<uint8_t>(1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((cf + 2 * s0 - 3) / s0)));
  }

  const uint8_t flags =
      static_cast<uint8_t>((foundState_->symbol >= 0x40 ? kFlagHighPrevious : 0) + HighSymbolFlag(upState.symbol));
  do {
    Context* c1 = AllocContext();
    if (c1 == nullptr) return nullptr;
    c1->numStats = 0;
    c1->flags = flags;
    *OneState(c1) = upState;
    c1->suffix = Ref(c);
    SetSuccessor(ps[--numPs], Ref(c1));
    c = c1;
  } while (numPs != 0);
  return c;
}

// The symbol was found at a lower order than the model's (orderFall_ > 0)
// and its state has no successor yet: point the states of the contexts on the
// way down at the text, up to one that has a successor, and build that one if
// it is only text.
Context* Model::ReduceOrder(State* s1, Context* c) {
  State* s = nullptr;
  Context* c1 = c;
  const uint32_t upBranch = Ref(text_);
  SetSuccessor(foundState_, upBranch);
  ++orderFall_;

  for (;;) {
    if (s1 != nullptr) {
      c = Suffix(c);
      s = s1;
      s1 = nullptr;
    } else {
      if (c->suffix == 0) return c;
      c = Suffix(c);
      if (c->numStats != 0) {
        s = Stats(c);
        if (s->symbol != foundState_->symbol) {
          do {
            ++s;
          } while (s->symbol != foundState_->symbol);
        }
        if (s->freq < kMaxFreq - 9) {
          s->freq += 2;
          c->summFreq += 2;
        }
      } else {
        s = OneState(c);
        s->freq = static_cast<uint8_t>(s->freq + (s->freq < 32));
      }
    }
    if (Successor(s) != 0) break;
    SetSuccessor(s, upBranch);
    ++orderFall_;
  }

  if (Successor(s) <= upBranch) {
    State* s2 = foundState_;
    foundState_ = s;
    Context* successor = CreateSuccessors(false, nullptr, c);
    SetSuccessor(s, successor == nullptr ? 0 : Ref(successor));
    foundState_ = s2;
  }
  if (orderFall_ == 1 && c1 == maxContext_) {
    SetSuccessor(foundState_, Successor(s));
    --text_;
  }
  if (Successor(s) == 0) return nullptr;
  return Ctx(Successor(s));
}

void Model::UpdateModel() {
  uint32_t fSuccessor = Successor(foundState_);
  const unsigned fFreq = foundState_->freq;
  const uint8_t fSymbol = foundState_->symbol;
  State* s = nullptr;

  if (fFreq < kMaxFreq / 4 && minContext_->suffix != 0) {
    Context* c = Suffix(minContext_);
    if (c->numStats == 0) {
      s = OneState(c);
      if (s->freq < 32) ++s->freq;
    } else {
      s = Stats(c);
      if (s->symbol != fSymbol) {
        do {
          ++s;
        } while (s->symbol != fSymbol);
        if (s[0].freq >= s[-1].freq) {
          SwapStates(&s[0], &s[-1]);
          --s;
        }
      }
      if (s->freq < kMaxFreq - 9) {
        s->freq += 2;
        c->summFreq += 2;
      }
    }
  }

  Context* c = maxContext_;
  if (orderFall_ == 0 && fSuccessor != 0) {
    Context* cs = CreateSuccessors(true, s, minContext_);
    if (cs == nullptr) {
      SetSuccessor(foundState_, 0);
      RestoreModel(c);
    } else {
      SetSuccessor(foundState_, Ref(cs));
      maxContext_ = cs;
    }
    return;
  }

  *text_++ = fSymbol;
  uint32_t successor = Ref(text_);
  if (text_ >= unitsStart_) {
    RestoreModel(c);
    return;
  }

  if (fSuccessor == 0) {
    Context* cs = ReduceOrder(s, minContext_);
    if (cs == nullptr) {
      RestoreModel(c);
      return;
    }
    fSuccessor = Ref(cs);
  } else if (Ptr(fSuccessor) < unitsStart_) {
    Context* cs = CreateSuccessors(false, s, minContext_);
    if (cs == nullptr) {
      RestoreModel(c);
      return;
    }
    fSuccessor = Ref(cs);
  }

  if (--orderFall_ == 0) {
    successor = fSuccessor;
    text_ -= (maxContext_ != minContext_);
  }

  Prefetch(Ptr(fSuccessor));
  const unsigned ns = minContext_->numStats;
  const unsigned s0 = minContext_->summFreq - ns - fFreq;
  const uint8_t flag = HighSymbolFlag(fSymbol);

  for (; c != minContext_; c = Suffix(c)) {
    const unsigned ns1 = c->numStats;
    if (ns1 != 0) {
      if ((ns1 & 1) != 0) {
        // The statistics fill their block: move them to one a unit larger.
        const unsigned oldNU = (ns1 + 1) >> 1;
        const unsigned i = U2I(oldNU);
        if (i != U2I(oldNU + 1)) {
          void* ptr = AllocUnits(i + 1);
          if (ptr == nullptr) {
            RestoreModel(c);
            return;
          }
          void* oldPtr = Stats(c);
          std::memcpy(ptr, oldPtr, U2B(oldNU));
          InsertNode(oldPtr, i);
          c->stats = Ref(ptr);
        }
      }
      c->summFreq = static_cast<uint16_t>(c->summFreq + (3 * ns1 + 1 < ns));
    } else {
      State* s2 = static_cast<State*>(AllocUnits(0));
      if (s2 == nullptr) {
        RestoreModel(c);
        return;
      }
      *s2 = *OneState(c);
      c->stats = Ref(s2);
      if (s2->freq < kMaxFreq / 4 - 1)
        s2->freq = static_cast<uint8_t>(s2->freq << 1);
      else
        s2->freq = kMaxFreq - 4;
      c->summFreq = static_cast<uint16_t>(s2->freq + initEsc_ + (ns > 2));
    }

    uint32_t cf = 2 * fFreq * (c->summFreq + 6u);
    const uint32_t sf = s0 + c->summFreq;
    if (cf < 6 * sf) {
      cf = 1 + (cf > sf) + (cf >= 4 * sf);
      c->summFreq += 4;
    } else {
      cf = 4 + (cf > 9 * sf) + (cf > 12 * sf) + (cf > 15 * sf);
      c->summFreq = static_cast<uint16_t>(c->summFreq + cf);
    }
    State* s2 = Stats(c) + ns1 + 1;
    SetSuccessor(s2, successor);
    s2->symbol = fSymbol;
    s2->freq = static_cast<uint8_t>(cf);
    c->flags |= flag;
    c->numStats = static_cast<uint8_t>(ns1 + 1);
  }
  maxContext_ = minContext_ = Ctx(fSuccessor);
}

// Halves the frequencies of minContext_ (its found state first), keeps them
// sorted, and drops the symbols that fall to zero.
void Model::Rescale() {
  State* stats = Stats(minContext_);
  State* s = foundState_;
  if (s != stats) {
    const State tmp = *s;
    do s[0] = s[-1];
    while (--s != stats);
    *s = tmp;
  }
  unsigned escFreq = minContext_->summFreq - s->freq;
  s->freq += 4;
  const unsigned adder = orderFall_ != 0;
  s->freq = static_cast<uint8_t>((s->freq + adder) >> 1);
  unsigned sumFreq = s->freq;

  unsigned i = minContext_->numStats;
  do {
    escFreq -= (++s)->freq;
    s->freq = static_cast<uint8_t>((s->freq + adder) >> 1);
    sumFreq += s->freq;
    if (s[0].freq > s[-1].freq) {
      State* s1 = s;
      const State tmp = *s1;
      do s1[0] = s1[-1];
      while (--s1 != stats && tmp.freq > s1[-1].freq);
      *s1 = tmp;
    }
  } while (--i);

  if (s->freq == 0) {
    const unsigned numStats = minContext_->numStats;
    do {
      ++i;
    } while ((--s)->freq == 0);
    escFreq += i;
    minContext_->numStats = static_cast<uint8_t>(minContext_->numStats - i);
    if (minContext_->numStats == 0) {
      State tmp = *stats;
      tmp.freq = static_cast<uint8_t>((2 * tmp.freq + escFreq - 1) / escFreq);
      if (tmp.freq > kMaxFreq / 3) tmp.freq = kMaxFreq / 3;
      InsertNode(stats, U2I((numStats + 2) >> 1));
      minContext_->flags = static_cast<uint8_t>((minContext_->flags & kFlagHighPrevious) + HighSymbolFlag(tmp.symbol));
      *(foundState_ = OneState(minContext_)) = tmp;
      return;
    }
    const unsigned n0 = (numStats + 2) >> 1;
    const unsigned n1 = (minContext_->numStats + 2u) >> 1;
    if (n0 != n1) minContext_->stats = Ref(ShrinkUnits(stats, n0, n1));
    minContext_->flags &= static_cast<uint8_t>(~kFlagHighSymbol);
    s = Stats(minContext_);
    minContext_->flags |= HighSymbolFlag(s->symbol);
    i = minContext_->numStats;
    do minContext_->flags |= HighSymbolFlag((++s)->symbol);
    while (--i);
  }
  minContext_->summFreq = static_cast<uint16_t>(sumFreq + escFreq - (escFreq >> 1));
  minContext_->flags |= kFlagRescaled;
  foundState_ = Stats(minContext_);
}

void Model::NextContext() {
  Context* c = Ctx(Successor(foundState_));
  if (orderFall_ == 0 && reinterpret_cast<uint8_t*>(c) >= unitsStart_) {
    minContext_ = maxContext_ = c;
  } else {
    UpdateModel();
    minContext_ = maxContext_;
  }
}

// The symbol was the first (most probable) of its context.
void Model::Update1_0() {
  prevSuccess_ = (2u * foundState_->freq >= minContext_->summFreq);
  runLength_ += static_cast<int32_t>(prevSuccess_);
  minContext_->summFreq += 4;
  if ((foundState_->freq += 4) > kMaxFreq) Rescale();
  NextContext();
}

// The symbol was found in minContext_ without an escape, not first.
void Model::Update1() {
  State* s = foundState_;
  s->freq += 4;
  minContext_->summFreq += 4;
  if (s[0].freq > s[-1].freq) {
    SwapStates(&s[0], &s[-1]);
    foundState_ = --s;
    if (s->freq > kMaxFreq) Rescale();
  }
  NextContext();
}

// The symbol was found after an escape.
void Model::Update2() {
  minContext_->summFreq += 4;
  if ((foundState_->freq += 4) > kMaxFreq) Rescale();
  runLength_ = initRL_;
  UpdateModel();
  minContext_ = maxContext_;
}

void Model::UpdateBin() {
  foundState_->freq = static_cast<uint8_t>(foundState_->freq + (foundState_->freq < 196));
  prevSuccess_ = 1;
  ++runLength_;
  NextContext();
}

See* Model::MakeEscFreq(unsigned numMasked, uint32_t* escFreq) {
  const unsigned ns = minContext_->numStats;
  if (ns == 0xFF) {
    *escFreq = 1;
    return &dummySee_;
  }
  See* see = see_[kTables.statsToIndex[ns + 2] - 3] + (minContext_->summFreq > 11 * (ns + 1)) +
             2 * (2 * ns < Suffix(minContext_)->numStats + numMasked) + minContext_->flags;
  const unsigned r = see->summ >> see->shift;
  see->summ = static_cast<uint16_t>(see->summ - r);
  *escFreq = r + (r == 0);
  return see;
}

int Model::DecodeSymbol(RangeDecoder& rc) {
  // 0xFF: not masked; 0: ruled out by a longer context.
  uint8_t charMask[256];
  if (minContext_->numStats != 0) {
    State* s = Stats(minContext_);
    const uint32_t count = rc.Threshold(minContext_->summFreq);
    if (count == RangeDecoder::kBadTotal) return -2;
    uint32_t hiCnt = s->freq;
    if (count < hiCnt) {
      Prefetch(Ptr(Successor(s)));
      rc.Decode(0, s->freq);
      foundState_ = s;
      const uint8_t symbol = s->symbol;
      Update1_0();
      return symbol;
    }
    prevSuccess_ = 0;
    unsigned i = minContext_->numStats;
    do {
      if ((hiCnt += (++s)->freq) > count) {
        Prefetch(Ptr(Successor(s)));
        rc.Decode(hiCnt - s->freq, s->freq);
        foundState_ = s;
        const uint8_t symbol = s->symbol;
        Update1();
        return symbol;
      }
    } while (--i);
    if (count >= minContext_->summFreq) return -2;
    rc.Decode(hiCnt, minContext_->summFreq - hiCnt);
    std::memset(charMask, 0xFF, sizeof charMask);
    charMask[s->symbol] = 0;
    i = minContext_->numStats;
    do charMask[(--s)->symbol] = 0;
    while (--i);
  } else {
    State* one = OneState(minContext_);
    uint16_t* prob = &binSumm_[kTables.statsToIndex[one->freq - 1]]
                              [kTables.statsToBinIndex[Suffix(minContext_)->numStats] + prevSuccess_ +
                               minContext_->flags + ((runLength_ >> 26) & 0x20)];
    if (rc.BinThreshold() < *prob) {
      Prefetch(Ptr(Successor(one)));
      rc.Decode(0, *prob);
      *prob = static_cast<uint16_t>(*prob + (1u << kIntBits) - GetMean(*prob));
      foundState_ = one;
      const uint8_t symbol = one->symbol;
      UpdateBin();
      return symbol;
    }
    rc.Decode(*prob, kBinScale - *prob);
    *prob = static_cast<uint16_t>(*prob - GetMean(*prob));
    initEsc_ = kExpEscape[*prob >> 10];
    std::memset(charMask, 0xFF, sizeof charMask);
    charMask[one->symbol] = 0;
    prevSuccess_ = 0;
  }

  for (;;) {
    const unsigned numMasked = minContext_->numStats;
    do {
      ++orderFall_;
      if (minContext_->suffix == 0) return -1;
      minContext_ = Suffix(minContext_);
    } while (minContext_->numStats == numMasked);

    // The symbols still possible, summed without a branch on the mask (which
    // symbols are masked is data): a mask is 0xFF or 0, and a frequency fits
    // in its byte, so freq & mask is the frequency or nothing.
    State* const stats = Stats(minContext_);
    const State* const end = stats + minContext_->numStats + 1;
    uint32_t hiCnt = 0, hiCnt2 = 0;
    const State* s = stats;
    if (((minContext_->numStats + 1u) & 1) != 0) hiCnt = s++->freq & charMask[stats->symbol];
    for (; s != end; s += 2) {
      const unsigned sym0 = s[0].symbol, sym1 = s[1].symbol;
      hiCnt += s[0].freq & charMask[sym0];
      hiCnt2 += s[1].freq & charMask[sym1];
    }
    hiCnt += hiCnt2;

    uint32_t freqSum;
    See* see = MakeEscFreq(numMasked, &freqSum);
    freqSum += hiCnt;
    const uint32_t count = rc.Threshold(freqSum);
    if (count == RangeDecoder::kBadTotal) return -2;

    if (count < hiCnt) {
      // The open frequencies sum to hiCnt > count: the walk ends on an open
      // symbol inside the context.
      State* s = stats;
      uint32_t low = 0;
      for (;; ++s) {
        const uint32_t freq = s->freq & charMask[s->symbol];
        if (low + freq > count) break;
        low += freq;
      }
      rc.Decode(low, s->freq);
      SeeUpdate(see);
      foundState_ = s;
      const uint8_t symbol = s->symbol;
      Update2();
      return symbol;
    }
    if (count >= freqSum) return -2;
    rc.Decode(hiCnt, freqSum - hiCnt);
    see->summ = static_cast<uint16_t>(see->summ + freqSum);
    for (const State* s = stats; s != end; ++s) charMask[s->symbol] = 0;
  }
}

}  // namespace tl::ppmd
