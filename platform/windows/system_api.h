// Functions of Windows versions newer than XP, the oldest system the
// installer starts on. Everything is built for XP (_WIN32_WINNT 0x0501): a
// newer function called directly would be imported, and XP's loader refuses
// a program that imports a function it lacks before any of our code runs.
// Such functions are looked up here instead, from one list, and every caller
// keeps a way that works without them.
//
// A function is offered only where the running system reports at least the
// version that introduced it and its DLL exports it. The version test keeps
// the older way in use on a system that exports more than its version
// promises (Wine exports everything whatever version it reports), so that
// way is what such a system shows, as XP itself would.
#pragma once

#include <windows.h>
#include <shtypes.h>

#include <cstdint>

namespace tl::sysapi {

enum class Api {
  GetTickCount64,
  SetDllDirectoryW,
  SetDefaultDllDirectories,
  SHCreateItemFromIDList,
  CreateSymbolicLinkW,
  Count
};

struct Entry {
  const wchar_t* dll;
  const char* name;
  DWORD major, minor;  // the oldest Windows that has it
};

// The list itself, indexed by Api.
const Entry& EntryOf(Api api);

// The function's address, or null where this system lacks it. Looked up once.
void* Address(Api api);

// The system's version as it reports it (GetVersionExW).
bool SystemAtLeast(DWORD major, DWORD minor);

// Typed access. Each returns null where the function is missing.
using GetTickCount64Fn = ULONGLONG(WINAPI*)();
using SetDllDirectoryWFn = BOOL(WINAPI*)(LPCWSTR);
using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
using SHCreateItemFromIDListFn = HRESULT(WINAPI*)(LPCITEMIDLIST, REFIID, void**);
using CreateSymbolicLinkWFn = BOOLEAN(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);

inline GetTickCount64Fn GetTickCount64() {
  return reinterpret_cast<GetTickCount64Fn>(Address(Api::GetTickCount64));
}
inline SetDllDirectoryWFn SetDllDirectoryW() {
  return reinterpret_cast<SetDllDirectoryWFn>(Address(Api::SetDllDirectoryW));
}
inline SetDefaultDllDirectoriesFn SetDefaultDllDirectories() {
  return reinterpret_cast<SetDefaultDllDirectoriesFn>(Address(Api::SetDefaultDllDirectories));
}
inline CreateSymbolicLinkWFn CreateSymbolicLinkW() {
  return reinterpret_cast<CreateSymbolicLinkWFn>(Address(Api::CreateSymbolicLinkW));
}
inline SHCreateItemFromIDListFn SHCreateItemFromIDList() {
  return reinterpret_cast<SHCreateItemFromIDListFn>(Address(Api::SHCreateItemFromIDList));
}

// A 64-bit tick count on every system: GetTickCount64 where it exists,
// otherwise GetTickCount widened across its wrap every 49.7 days.
ULONGLONG TickCount64();

// The widening step: `now` (GetTickCount) after an earlier widened value.
// Correct as long as calls are less than 49.7 days apart.
uint64_t WidenTickCount(uint32_t now, uint64_t previous);

}  // namespace tl::sysapi
