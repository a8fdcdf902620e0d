/*
 * Answers questions about the host for tlunzip: how many processors this process may use, whether
 * standard output passes bytes through untouched, why a path given as the archive cannot be
 * opened, and how much disk space is free. Paths come in as UTF-8 strings and go through
 * NativePathOf before any file-system call. Failures fall back to fixed answers: 1 processor,
 * Readable, or -1 free bytes.
 */
#include "tools/tlunzip/system.h"

#include <filesystem>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#endif

namespace tlunzip {

int CoreCount() {
#ifdef _WIN32
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  // A count of 0 is never returned; 1 stands in for it.
  return si.dwNumberOfProcessors > 0 ? static_cast<int>(si.dwNumberOfProcessors) : 1;
#else
#ifdef CPU_COUNT
  // The processors this process is allowed (taskset, containers), not
  // those of the machine.
  cpu_set_t set;
  // CPU_COUNT exists only where the C library defines it; otherwise the affinity mask is never
  // read.
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
  // Fallback when the affinity mask is unavailable or empty: the online processors of the machine,
  // floored at 1.
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
#endif
}

void BinaryStdout() {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}

namespace {

std::filesystem::path NativePathOf(const std::string& utf8) {
  // The bytes are taken as UTF-8 through std::u8string, so on Windows the path converts to wide
  // characters correctly instead of through the narrow code page.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

Access ArchiveAccess(const std::string& path) {
  std::error_code ec;
  const auto p = NativePathOf(path);
  // Errors land in ec rather than throwing; a failed check counts as false.
  if (std::filesystem::is_directory(p, ec)) return Access::Folder;
  if (!std::filesystem::exists(p, ec)) return Access::Missing;
#ifdef _WIN32
  HANDLE h = CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Only a denied open is reported; any other failure still answers Readable and leaves the error
  // to the engine.
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_ACCESS_DENIED ? Access::Denied : Access::Readable;
  CloseHandle(h);
#else
  const int fd = open(p.c_str(), O_RDONLY);
  // Like the Windows branch, only EACCES or EPERM become Denied.
  if (fd < 0) return errno == EACCES || errno == EPERM ? Access::Denied : Access::Readable;
  close(fd);
#endif
  return Access::Readable;
}

int64_t FreeSpace(const std::string& folder) {
  std::error_code ec;
  const auto info = std::filesystem::space(NativePathOf(folder), ec);
  // available counts the bytes an unprivileged user may write, which can be fewer than the free
  // bytes of the volume.
  return ec ? -1 : static_cast<int64_t>(info.available);
}

}  // namespace tlunzip
