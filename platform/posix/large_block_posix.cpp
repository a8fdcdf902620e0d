#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/large_block.h"

namespace tl::platform {
namespace {

// The large page size of x86-64 and most 64-bit ARM systems; a block starts
// on such a boundary so that the kernel can back all of it with large pages.
constexpr size_t kLargePage = size_t{2} << 20;

size_t PageRounded(size_t size) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

}  // namespace

void* AllocateLargeBlock(size_t size) {
  if (size == 0 || size > SIZE_MAX / 2) return nullptr;
  const size_t length = PageRounded(size);
  // Mapped with room to spare, then trimmed to a large-page boundary.
  const size_t span = length + kLargePage;
  void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kLargePage - 1) & ~(uintptr_t{kLargePage} - 1);
  const size_t head = aligned - start;
  if (head != 0) munmap(mapped, head);
  if (span - head > length) munmap(reinterpret_cast<void*>(aligned + length), span - head - length);
  void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  // Only a wish: where large pages are off, the block has small ones.
  madvise(block, length, MADV_HUGEPAGE);
#endif
  return block;
}

void FreeLargeBlock(void* block, size_t size) {
  if (block != nullptr) munmap(block, PageRounded(size));
}

}  // namespace tl::platform
