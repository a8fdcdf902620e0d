/*
 * Lists the running processes whose program file lies below a folder. ProgramsRunningFrom takes
 * one process snapshot and reads each process's image path, either through
 * QueryFullProcessImageNameW when kernel32 exports it (looked up once per call) or from the first
 * module of a module snapshot. Paths are compared in long form, so a short-name spelling of the
 * same folder still matches. A process whose path cannot be read is skipped.
 */
#include "RunningPrograms.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>

#include "HandleOwner.h"
#include "SystemPaths.h"
#include "UninstallRules.h"

namespace uninstall {

namespace {

// Windows XP has no QueryFullProcessImageNameW; it is looked up when the
// system offers it, and a process's first module is read otherwise.
using QueryImageName = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, PDWORD);
constexpr DWORD kQueryLimitedInformation = 0x1000;  // Vista and later

QueryImageName LookUpQueryImageName() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  return kernel ? reinterpret_cast<QueryImageName>(reinterpret_cast<void*>(
                      GetProcAddress(kernel, "QueryFullProcessImageNameW")))
                : nullptr;
}

std::wstring FirstModulePath(DWORD pid) {
  // The first module in a process's module snapshot is its executable; an empty result means the
  // process could not be read.
  ui::unique_file snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid));
  if (!snapshot) return {};
  MODULEENTRY32W module{};
  module.dwSize = sizeof(module);
  return Module32FirstW(snapshot.get(), &module) ? std::wstring(module.szExePath) : std::wstring();
}

std::wstring ImagePath(DWORD pid, QueryImageName query) {
  if (!query) return FirstModulePath(pid);
  // Limited query rights are enough for the image name.
  ui::unique_handle process(OpenProcess(kQueryLimitedInformation, FALSE, pid));
  if (!process) return {};
  wchar_t path[MAX_PATH * 2];
  DWORD size = MAX_PATH * 2;
  // On success `size` holds the characters written without the terminator, so the string takes
  // exactly the path.
  return query(process.get(), 0, path, &size) ? std::wstring(path, size) : std::wstring();
}

}  // namespace

std::vector<std::wstring> ProgramsRunningFrom(const std::wstring& folder) {
  std::vector<std::wstring> running;
  ui::unique_file snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return running;
  QueryImageName query = LookUpQueryImageName();
  std::wstring long_folder = LongPath(folder);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    // Id 0 is the idle process, which has no image.
    if (entry.th32ProcessID == GetCurrentProcessId() || entry.th32ProcessID == 0) continue;
    std::wstring image = ImagePath(entry.th32ProcessID, query);
    if (image.empty() || !IsInsideFolder(LongPath(image), long_folder)) continue;
    // Several processes of one program give one entry; SamePath ignores case.
    bool listed = std::any_of(running.begin(), running.end(),
                              [&](const std::wstring& p) { return SamePath(p, image); });
    if (!listed) running.push_back(image);
  }
  return running;
}

}  // namespace uninstall
