// The guards around the first use of a function's static object, in place
// of the C++ runtime's own. The runtime's guards wait on a condition
// variable of its thread library (winpthreads), which brings that library's
// conditions, semaphores and scheduling calls (about 10 KB) into every
// program. These take the same guard word with a spin lock instead: a static
// object is made once, and a second thread that meets it half made yields
// until the first has finished (or has thrown, when the next one tries).
// Defined here, the linker takes ours and never pulls the runtime's guard.o.
// Linked as an object with runtime_imports.cpp.
#include <windows.h>

#include <cxxabi.h>

namespace {

// The guard word as the C++ ABI lays it out: its first byte says "made" and
// is read by the compiler's own code without a call; the second 32-bit half
// is ours, the lock of the thread that makes the object.
struct Guard {
  char made;
  char unused[3];
  LONG busy;
};
static_assert(sizeof(Guard) == sizeof(__cxxabiv1::__guard), "the guard word is 64 bits");

Guard* GuardOf(__cxxabiv1::__guard* word) { return reinterpret_cast<Guard*>(word); }

}  // namespace

namespace __cxxabiv1 {
extern "C" {

// 1: the caller makes the object and then calls __cxa_guard_release (or
// __cxa_guard_abort when its constructor throws); 0: the object is made.
int __cxa_guard_acquire(__guard* word) {
  Guard* g = GuardOf(word);
  for (;;) {
    if (__atomic_load_n(&g->made, __ATOMIC_ACQUIRE)) return 0;
    if (InterlockedCompareExchange(&g->busy, 1, 0) == 0) {
      if (!__atomic_load_n(&g->made, __ATOMIC_ACQUIRE)) return 1;
      InterlockedExchange(&g->busy, 0);
      return 0;
    }
    Sleep(0);
  }
}

void __cxa_guard_release(__guard* word) noexcept {
  Guard* g = GuardOf(word);
  __atomic_store_n(&g->made, 1, __ATOMIC_RELEASE);
  InterlockedExchange(&g->busy, 0);
}

void __cxa_guard_abort(__guard* word) noexcept { InterlockedExchange(&GuardOf(word)->busy, 0); }

}  // extern "C"
}  // namespace __cxxabiv1
