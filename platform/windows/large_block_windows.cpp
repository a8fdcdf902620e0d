#include <windows.h>

#include "platform/large_block.h"

namespace tl::platform {

// Large pages on Windows need a privilege an installer or a command-line
// tool does not hold: the block has the ordinary ones, committed at once
// (as the runtime's allocator would for a block this size) and zeroed.
void* AllocateLargeBlock(size_t size) {
  if (size == 0) return nullptr;
  return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreeLargeBlock(void* block, size_t) {
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace tl::platform
