// The model's sub-allocator.
//
// Units are handed out from the gap between loUnit_ (growing up) and
// hiUnit_ (contexts, growing down), then from the free lists, then from the
// top of the text area. Free blocks carry a stamp no live unit can start
// with (a state's frequency or a context's flags never reach 0xFF), so that
// neighbouring free blocks can be found and glued into larger ones. The
// order in which blocks are reused decides when memory runs out, which the
// encoder saw at the same symbol; every step here is therefore the format's
// own, not merely some allocator.

#include <cstring>

#include "platform/large_block.h"
#include "unzip/ppmd/model.h"

namespace tl::ppmd {
namespace {

constexpr uint32_t kEmptyNode = 0xFFFFFFFFu;

struct Node {
  uint32_t stamp;
  uint32_t next;
  uint32_t nu;
};
static_assert(sizeof(Node) == kUnitSize);

void CopyUnits(void* dest, const void* src, unsigned nu) { std::memmove(dest, src, nu * kUnitSize); }

}  // namespace

bool Model::Allocate(uint32_t size) {
  if (block_.memory != nullptr && size_ == size) return true;
  block_.Reset();
  base_ = nullptr;
  // The units end on a 4-byte boundary; offset 0 stays unused, so that it
  // can mean "none".
  alignOffset_ = 4 - (size & 3);
  const size_t bytes = static_cast<size_t>(alignOffset_) + size;
  block_.memory = platform::AllocateLargeBlock(bytes);
  if (block_.memory == nullptr) return false;
  block_.size = bytes;
  base_ = static_cast<uint8_t*>(block_.memory);
  size_ = size;
  return true;
}

void Model::Block::Reset() {
  platform::FreeLargeBlock(memory, size);
  memory = nullptr;
  size = 0;
}

void Model::InsertNode(void* node, unsigned index) {
  Node* n = static_cast<Node*>(node);
  n->stamp = kEmptyNode;
  n->next = freeList_[index];
  n->nu = I2U(index);
  freeList_[index] = Ref(node);
  ++stamps_[index];
}

void* Model::RemoveNode(unsigned index) {
  Node* n = reinterpret_cast<Node*>(Ptr(freeList_[index]));
  freeList_[index] = n->next;
  --stamps_[index];
  return n;
}

void Model::SplitBlock(void* ptr, unsigned oldIndex, unsigned newIndex) {
  const unsigned nu = I2U(oldIndex) - I2U(newIndex);
  uint8_t* p = static_cast<uint8_t*>(ptr) + U2B(I2U(newIndex));
  unsigned i = U2I(nu);
  if (I2U(i) != nu) {
    const unsigned k = I2U(--i);
    InsertNode(p + U2B(k), nu - k - 1);
  }
  InsertNode(p, i);
}

void Model::GlueFreeBlocks() {
  glueCount_ = 1 << 13;
  std::memset(stamps_, 0, sizeof stamps_);

  // The top unit is always the root context, so a run of free blocks ends
  // below it; a guard at loUnit_ ends a run that reaches the gap.
  if (loUnit_ != hiUnit_) reinterpret_cast<Node*>(loUnit_)->stamp = 0;

  // Chain every free block into one list, merging each with the free blocks
  // that follow it in memory (merged ones keep nu 0 and drop out).
  uint32_t head = 0;
  uint32_t* prev = &head;
  for (unsigned i = 0; i < kNumIndexes; ++i) {
    uint32_t next = freeList_[i];
    freeList_[i] = 0;
    while (next != 0) {
      Node* node = reinterpret_cast<Node*>(Ptr(next));
      uint32_t nu = node->nu;
      *prev = next;
      next = node->next;
      if (nu != 0) {
        prev = &node->next;
        Node* node2;
        while ((node2 = node + nu)->stamp == kEmptyNode) {
          nu += node2->nu;
          node2->nu = 0;
          node->nu = nu;
        }
      }
    }
  }
  *prev = 0;

  // Hand the merged blocks out to the lists again, in pieces of at most 128 units.
  while (head != 0) {
    Node* node = reinterpret_cast<Node*>(Ptr(head));
    uint32_t nu = node->nu;
    head = node->next;
    if (nu == 0) continue;
    for (; nu > kMaxUnits; nu -= kMaxUnits, node += kMaxUnits) InsertNode(node, kNumIndexes - 1);
    unsigned i = U2I(nu);
    if (I2U(i) != nu) {
      const unsigned k = I2U(--i);
      InsertNode(node + k, nu - k - 1);
    }
    InsertNode(node, i);
  }
}

void* Model::AllocUnitsRare(unsigned index) {
  if (glueCount_ == 0) {
    GlueFreeBlocks();
    if (freeList_[index] != 0) return RemoveNode(index);
  }
  unsigned i = index;
  do {
    if (++i == kNumIndexes) {
      const uint32_t numBytes = U2B(I2U(index));
      --glueCount_;
      if (static_cast<uint32_t>(unitsStart_ - text_) > numBytes) {
        unitsStart_ -= numBytes;
        return unitsStart_;
      }
      return nullptr;
    }
  } while (freeList_[i] == 0);
  void* block = RemoveNode(i);
  SplitBlock(block, i, index);
  return block;
}

void* Model::AllocUnits(unsigned index) {
  if (freeList_[index] != 0) return RemoveNode(index);
  const uint32_t numBytes = U2B(I2U(index));
  if (numBytes <= static_cast<uint32_t>(hiUnit_ - loUnit_)) {
    void* block = loUnit_;
    loUnit_ += numBytes;
    return block;
  }
  return AllocUnitsRare(index);
}

Context* Model::AllocContext() {
  if (hiUnit_ != loUnit_) {
    hiUnit_ -= kUnitSize;
    return reinterpret_cast<Context*>(hiUnit_);
  }
  if (freeList_[0] != 0) return static_cast<Context*>(RemoveNode(0));
  return static_cast<Context*>(AllocUnitsRare(0));
}

void* Model::ShrinkUnits(void* oldPtr, unsigned oldNU, unsigned newNU) {
  const unsigned i0 = U2I(oldNU);
  const unsigned i1 = U2I(newNU);
  if (i0 == i1) return oldPtr;
  if (freeList_[i1] != 0) {
    void* ptr = RemoveNode(i1);
    CopyUnits(ptr, oldPtr, newNU);
    InsertNode(oldPtr, i0);
    return ptr;
  }
  SplitBlock(oldPtr, i0, i1);
  return oldPtr;
}

void Model::FreeUnits(void* ptr, unsigned nu) { InsertNode(ptr, U2I(nu)); }

// A unit freed at the bottom of the units area gives the text room instead.
void Model::SpecialFreeUnit(void* ptr) {
  if (static_cast<uint8_t*>(ptr) != unitsStart_) {
    InsertNode(ptr, 0);
  } else {
    unitsStart_ += kUnitSize;
  }
}

// Moves a block to a free block higher up, when one of its size is free, so
// that the bottom of the units area empties for the text.
void* Model::MoveUnitsUp(void* oldPtr, unsigned nu) {
  const unsigned index = U2I(nu);
  if (static_cast<uint8_t*>(oldPtr) > unitsStart_ + 16 * 1024 || Ref(oldPtr) > freeList_[index]) return oldPtr;
  void* ptr = RemoveNode(index);
  CopyUnits(ptr, oldPtr, nu);
  if (static_cast<uint8_t*>(oldPtr) != unitsStart_)
    InsertNode(oldPtr, index);
  else
    unitsStart_ += U2B(I2U(index));
  return ptr;
}

// Gives the free blocks at the bottom of the units area to the text.
void Model::ExpandTextArea() {
  uint32_t count[kNumIndexes] = {};
  if (loUnit_ != hiUnit_) reinterpret_cast<Node*>(loUnit_)->stamp = 0;

  Node* node = reinterpret_cast<Node*>(unitsStart_);
  for (; node->stamp == kEmptyNode; node += node->nu) {
    node->stamp = 0;
    ++count[U2I(node->nu)];
  }
  unitsStart_ = reinterpret_cast<uint8_t*>(node);

  for (unsigned i = 0; i < kNumIndexes; ++i) {
    uint32_t* next = &freeList_[i];
    while (count[i] != 0) {
      Node* n = reinterpret_cast<Node*>(Ptr(*next));
      while (n->stamp == 0) {
        *next = n->next;
        n = reinterpret_cast<Node*>(Ptr(*next));
        --stamps_[i];
        if (--count[i] == 0) break;
      }
      next = &n->next;
    }
  }
}

uint32_t Model::UsedMemory() const {
  uint32_t units = 0;
  for (unsigned i = 0; i < kNumIndexes; ++i) units += stamps_[i] * I2U(i);
  return size_ - static_cast<uint32_t>(hiUnit_ - loUnit_) - static_cast<uint32_t>(unitsStart_ - text_) - U2B(units);
}

}  // namespace tl::ppmd
