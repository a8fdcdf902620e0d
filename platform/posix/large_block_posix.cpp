#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/large_block.h"

// Under AddressSanitizer the bytes between the block's end and its last page
// are marked unusable, as the sanitizer's own allocator marks a heap block's
// surroundings: a read past the end is reported, not silently allowed.
#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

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
  ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + size, length - size);
#ifdef MADV_HUGEPAGE
  // Only a wish: where large pages are off, the block has small ones.
  madvise(block, length, MADV_HUGEPAGE);
#endif
  return block;
}

void FreeLargeBlock(void* block, size_t size) {
  if (block == nullptr) return;
  const size_t length = PageRounded(size);
  // The next mapping at this address must not inherit the marks.
  ASAN_UNPOISON_MEMORY_REGION(block, length);
  munmap(block, length);
}

}  // namespace tl::platform
