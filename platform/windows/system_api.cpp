#include "platform/windows/system_api.h"

#include <string>

namespace tl::sysapi {

namespace {

constexpr int kCount = static_cast<int>(Api::Count);

// Indexed by Api; keep the two in the same order.
constexpr Entry kEntries[kCount] = {
    {L"kernel32.dll", "GetTickCount64", 6, 0},
    // Windows XP SP1 added it; XP without a service pack lacks it.
    {L"kernel32.dll", "SetDllDirectoryW", 5, 1},
    // Windows 8, and Vista and 7 with update KB2533623.
    {L"kernel32.dll", "SetDefaultDllDirectories", 6, 0},
    {L"shell32.dll", "SHCreateItemFromIDList", 6, 0},
    {L"kernel32.dll", "CreateSymbolicLinkW", 6, 0},
};

// Look-ups may come from the C++ runtime's own threads (see the end of this
// file) before any constructor has run: plain words, set with atomic stores,
// no locks and no function-local statics. Two threads that race do the same
// look-up and store the same value.
void* g_address[kCount];
int g_known[kCount];

HMODULE SystemModule(const wchar_t* dll) {
  if (HMODULE loaded = GetModuleHandleW(dll)) return loaded;
  // Not loaded yet: from the system folder only, never from the search path.
  wchar_t dir[MAX_PATH];
  UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  std::wstring path(dir, n);
  path += L'\\';
  path += dll;
  return LoadLibraryW(path.c_str());  // kept for the life of the process
}

void* Lookup(const Entry& e) {
  if (!SystemAtLeast(e.major, e.minor)) return nullptr;
  HMODULE module = SystemModule(e.dll);
  if (!module) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(module, e.name));
}

}  // namespace

const Entry& EntryOf(Api api) { return kEntries[static_cast<int>(api)]; }

void* Address(Api api) {
  const int i = static_cast<int>(api);
  if (i < 0 || i >= kCount) return nullptr;
  if (__atomic_load_n(&g_known[i], __ATOMIC_ACQUIRE)) {
    return __atomic_load_n(&g_address[i], __ATOMIC_RELAXED);
  }
  void* address = Lookup(kEntries[i]);
  __atomic_store_n(&g_address[i], address, __ATOMIC_RELAXED);
  __atomic_store_n(&g_known[i], 1, __ATOMIC_RELEASE);
  return address;
}

bool SystemAtLeast(DWORD major, DWORD minor) {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (!GetVersionExW(&v)) return false;
  return v.dwMajorVersion > major || (v.dwMajorVersion == major && v.dwMinorVersion >= minor);
}

uint64_t WidenTickCount(uint32_t now, uint64_t previous) {
  uint64_t high = previous & ~uint64_t{0xFFFFFFFF};
  if (now < static_cast<uint32_t>(previous)) high += uint64_t{1} << 32;
  return high | now;
}

ULONGLONG TickCount64() {
  if (GetTickCount64Fn system = GetTickCount64()) return system();
  static uint64_t last = 0;
  uint64_t seen = __atomic_load_n(&last, __ATOMIC_ACQUIRE);
  for (;;) {
    const uint64_t now = WidenTickCount(GetTickCount(), seen);
    if (now == seen ||
        __atomic_compare_exchange_n(&last, &seen, now, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
      return now;
    }
  }
}

}  // namespace tl::sysapi
