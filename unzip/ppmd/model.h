// The PPMd variant I (revision 1) model: contexts, their statistics, the
// escape estimators, and the sub-allocator that keeps all of them inside one
// block of the size the stream's header names.
//
// Everything lives in that block and refers to everything else by 32-bit
// offsets from its start (0 meaning none), so the model behaves exactly as
// the encoder's did: when the block is full, the model is restarted or cut
// back at the same symbol on both sides. The lower part of the block holds
// the text (the symbols seen, which contexts not yet built point into); the
// upper part holds units of 12 bytes, handed out from both ends of a gap and
// kept on free lists by size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "unzip/ppmd/range_decoder.h"
#include "unzip/ppmd/tables.h"

namespace tl::ppmd {

// Restoration methods: what the model does when its memory is full.
enum class Restore : unsigned { Restart = 0, CutOff = 1 };

struct State {
  uint8_t symbol;
  uint8_t freq;
  uint16_t successorLow;  // two halves: a state is 6 bytes, two to a unit
  uint16_t successorHigh;
};
static_assert(sizeof(State) == 6);

// A context with one symbol keeps its state in place of summFreq and stats.
struct Context {
  uint8_t numStats;  // number of symbols - 1
  uint8_t flags;     // see kFlag* in model.cpp
  uint16_t summFreq;
  uint32_t stats;
  uint32_t suffix;
};
static_assert(sizeof(Context) == kUnitSize);

// Secondary escape estimation.
struct See {
  uint16_t summ;
  uint8_t shift;
  uint8_t count;
};

class Model {
 public:
  Model();
  ~Model();
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  // Reserves the model's block. False when the memory cannot be had.
  bool Allocate(uint32_t size);
  void Init(unsigned maxOrder, Restore restore);

  // The next symbol (0..255), -1 for the end mark, -2 for damaged data.
  int DecodeSymbol(RangeDecoder& rc);

 private:
  // Sub-allocator (allocator.cpp).
  void InsertNode(void* node, unsigned index);
  void* RemoveNode(unsigned index);
  void SplitBlock(void* ptr, unsigned oldIndex, unsigned newIndex);
  void GlueFreeBlocks();
  void* AllocUnitsRare(unsigned index);
  void* AllocUnits(unsigned index);
  void* ShrinkUnits(void* oldPtr, unsigned oldNU, unsigned newNU);
  void FreeUnits(void* ptr, unsigned nu);
  void SpecialFreeUnit(void* ptr);
  void* MoveUnitsUp(void* oldPtr, unsigned nu);
  void ExpandTextArea();
  uint32_t UsedMemory() const;
  Context* AllocContext();

  // Model (model.cpp).
  void RestartModel();
  void Refresh(Context* ctx, unsigned oldNU, unsigned scale);
  uint32_t CutOff(Context* ctx, unsigned order);
  void RestoreModel(Context* c1);
  Context* CreateSuccessors(bool skip, State* s1, Context* c);
  Context* ReduceOrder(State* s1, Context* c);
  void UpdateModel();
  void Rescale();
  void NextContext();
  void Update1();
  void Update1_0();
  void Update2();
  void UpdateBin();
  See* MakeEscFreq(unsigned numMasked, uint32_t* escFreq);

  // Offsets and pointers.
  uint8_t* Ptr(uint32_t ref) const { return base_ + ref; }
  uint32_t Ref(const void* ptr) const { return static_cast<uint32_t>(static_cast<const uint8_t*>(ptr) - base_); }
  Context* Ctx(uint32_t ref) const { return reinterpret_cast<Context*>(base_ + ref); }
  State* Stats(const Context* c) const { return reinterpret_cast<State*>(base_ + c->stats); }
  static State* OneState(Context* c) { return reinterpret_cast<State*>(&c->summFreq); }
  Context* Suffix(const Context* c) const { return Ctx(c->suffix); }
  static uint32_t Successor(const State* s) { return s->successorLow | static_cast<uint32_t>(s->successorHigh) << 16; }
  static void SetSuccessor(State* s, uint32_t v) {
    s->successorLow = static_cast<uint16_t>(v);
    s->successorHigh = static_cast<uint16_t>(v >> 16);
  }
  static unsigned I2U(unsigned index) { return kTables.indexToUnits[index]; }
  static unsigned U2I(unsigned nu) { return kTables.unitsToIndex[nu - 1]; }
  static uint32_t U2B(unsigned nu) { return nu * kUnitSize; }

  Context* minContext_ = nullptr;
  Context* maxContext_ = nullptr;
  State* foundState_ = nullptr;
  unsigned orderFall_ = 0, initEsc_ = 0, prevSuccess_ = 0, maxOrder_ = 0;
  int32_t runLength_ = 0, initRL_ = 0;
  Restore restore_ = Restore::Restart;

  uint32_t size_ = 0;
  uint32_t alignOffset_ = 0;
  uint32_t glueCount_ = 0;
  // The block, from the system's large-block allocator (see
  // platform/large_block.h): the model is read at random places.
  struct Block {
    void* memory = nullptr;
    size_t size = 0;
    Block() = default;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() { Reset(); }
    void Reset();
  } block_;
  uint8_t* base_ = nullptr;
  uint8_t* loUnit_ = nullptr;
  uint8_t* hiUnit_ = nullptr;
  uint8_t* text_ = nullptr;
  uint8_t* unitsStart_ = nullptr;
  uint32_t freeList_[kNumIndexes] = {};
  uint32_t stamps_[kNumIndexes] = {};

  See dummySee_{};
  See see_[24][32] = {};
  uint16_t binSumm_[25][64] = {};
};

}  // namespace tl::ppmd
