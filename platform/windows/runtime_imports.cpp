// Imports the C++ runtime would take from systems newer than Windows XP,
// answered by our own code so that the program imports none of them.
//
// The runtime's thread library (winpthreads, which the posix thread model
// links into every program, threads or not) calls GetTickCount64 for its
// timed waits. Imported directly, that one call makes XP's loader refuse the
// whole program. The library calls it through the import pointer named
// below; this file defines that pointer, so the linker takes ours and never
// reaches kernel32's import-library entry. Linked as an object (not from an
// archive) into every program that must start on XP.
#include <windows.h>

#include "platform/windows/system_api.h"

namespace {
ULONGLONG WINAPI RuntimeTickCount64() { return tl::sysapi::TickCount64(); }
}  // namespace

extern "C" {
#if defined(__i386__)
ULONGLONG(WINAPI* tl_runtime_GetTickCount64)() __asm__("__imp__GetTickCount64@0") = RuntimeTickCount64;
#else
ULONGLONG(WINAPI* tl_runtime_GetTickCount64)() __asm__("__imp_GetTickCount64") = RuntimeTickCount64;
#endif
}
