// Windows side of the engine's OS door: UTF-8 engine paths become UTF-16.
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "platform/platform.h"
#include "platform/windows/system_api.h"

#include <algorithm>
#include <vector>

namespace tl::platform {
namespace {

std::wstring Wide(const std::string& s, UINT cp = CP_UTF8) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string Narrow(const std::wstring& w, UINT cp = CP_UTF8) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::wstring WPath(const std::string& path) {
  std::wstring w = Wide(path);
  for (auto& c : w)
    if (c == L'/') c = L'\\';
  return w;
}

// "\\?\" lifts the 260-character limit but needs a full path.
std::wstring LongPath(const std::string& path) {
  std::wstring w = WPath(path);
  if (w.size() >= 2 && w[0] == L'\\' && w[1] == L'\\') return w;
  DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return w;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
  full.resize(n);
  return L"\\\\?\\" + full;
}

// Long paths need the prefix everywhere, not only when a file is created.
std::wstring AnyPath(const std::string& path) { return path.size() > 200 ? LongPath(path) : WPath(path); }

HANDLE H(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// 100-nanosecond steps from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochInFileTime = 116444736000000000LL;

FILETIME ToFileTime(const FileTime& t) {
  const int64_t v = t.seconds * 10000000LL + static_cast<int64_t>(t.nanoseconds / 100) + kUnixEpochInFileTime;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(v) & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(v) >> 32);
  return ft;
}

bool DosToUtcFileTime(uint32_t dos, FILETIME* utc) {
  FILETIME local;
  if (!DosDateTimeToFileTime(static_cast<WORD>(dos >> 16), static_cast<WORD>(dos & 0xFFFF), &local)) return false;
  return LocalFileTimeToFileTime(&local, utc) != 0;
}

uint32_t FileTimeToDos(const FILETIME& utc) {
  FILETIME local;
  WORD d, t;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToDosDateTime(&local, &d, &t)) return 0;
  return (static_cast<uint32_t>(d) << 16) | t;
}

// The engine's temporary names in an output folder: ".tlz", the process id
// in 8 hex digits, 6 more and a suffix (".part" for output being written,
// ".old" for a replaced file that could not be deleted yet). Hex digits
// written by hand: a printf here would link mingw's own formatting code
// (some 20 KB) into the installer.
std::string OwnTempName(const char* suffix) {
  static std::atomic<uint32_t> counter{0};
  std::string name = ".tlz";
  auto hex = [&name](uint32_t v, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) name += "0123456789abcdef"[(v >> shift) & 0xF];
  };
  hex(GetCurrentProcessId(), 8);
  hex(counter.fetch_add(1) & 0xFFFFFF, 6);
  return name + suffix;
}

// Whether a process of this id runs (one that may not be opened runs too).
bool ProcessRuns(uint32_t pid) {
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
  const bool runs = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return runs;
}

}  // namespace

File::~File() { Close(); }

bool File::Open(const std::string& path, Access access, Share share) {
  Close();
  DWORD acc = access == Access::Read ? GENERIC_READ : access == Access::Write ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE;
  DWORD sh = share == Share::Read ? FILE_SHARE_READ : share == Share::Write ? FILE_SHARE_WRITE
           : share == Share::ReadWrite ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
  HANDLE h = CreateFileW(AnyPath(path).c_str(), acc, sh, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<intptr_t>(h);
  return true;
}

bool File::Create(const std::string& path, bool longPath) {
  Close();
  std::wstring w = longPath ? LongPath(path) : WPath(path);
  // Windows refuses to replace a read-only, hidden or system file; say so
  // here too, so that the rule holds where the file system would not enforce
  // it (Wine running as root).
  DWORD existing = GetFileAttributesW(w.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES &&
      (existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY)))
    return false;
  HANDLE h = CreateFileW(w.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<intptr_t>(h);
  diskFull_ = false;
  return true;
}

bool File::CreateTemp(const std::string& folder, std::string* path) {
  Close();
  std::string dir = folder;
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string p = dir + OwnTempName(".part");
    const bool longPath = !(p.size() >= 2 && p[0] == '\\' && p[1] == '\\');
    HANDLE h = CreateFileW((longPath ? LongPath(p) : WPath(p)).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<intptr_t>(h);
      diskFull_ = false;
      *path = p;
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

int64_t File::Read(void* buf, int64_t n) {
  if (handle_ == kInvalid || n <= 0) return 0;
  int64_t done = 0;
  auto* p = static_cast<char*>(buf);
  while (done < n) {
    DWORD chunk = static_cast<DWORD>(n - done > (1 << 30) ? (1 << 30) : n - done);
    DWORD got = 0;
    if (!ReadFile(H(handle_), p + done, chunk, &got, nullptr) || got == 0) break;
    done += got;
  }
  return done;
}

int64_t File::Write(const void* buf, int64_t n) {
  if (handle_ == kInvalid || n <= 0) return 0;
  int64_t done = 0;
  auto* p = static_cast<const char*>(buf);
  while (done < n) {
    DWORD chunk = static_cast<DWORD>(n - done > (1 << 30) ? (1 << 30) : n - done);
    DWORD put = 0;
    if (!WriteFile(H(handle_), p + done, chunk, &put, nullptr) || put == 0) {
      DWORD e = GetLastError();
      diskFull_ = (e == ERROR_DISK_FULL || e == ERROR_HANDLE_DISK_FULL);
      break;
    }
    done += put;
  }
  return done;
}

int64_t File::Seek(int64_t pos) {
  if (handle_ == kInvalid || pos < 0) return -1;
  LARGE_INTEGER li, out;
  li.QuadPart = pos;
  if (!SetFilePointerEx(H(handle_), li, &out, FILE_BEGIN)) return -1;
  return out.QuadPart;
}

int64_t File::Size() const {
  LARGE_INTEGER li;
  if (handle_ == kInvalid || !GetFileSizeEx(H(handle_), &li)) return 0;
  return li.QuadPart;
}

bool File::SetDosTime(uint32_t dos) {
  FILETIME ft;
  if (handle_ == kInvalid || !DosToUtcFileTime(dos, &ft)) return false;
  return SetFileTime(H(handle_), nullptr, nullptr, &ft) != 0;
}

bool DosToFileTime(uint32_t dos, FileTime* out) {
  FILETIME utc;
  if (!DosToUtcFileTime(dos, &utc)) return false;
  const int64_t v = static_cast<int64_t>((static_cast<uint64_t>(utc.dwHighDateTime) << 32) | utc.dwLowDateTime) -
                    kUnixEpochInFileTime;
  // Floor division: the moment before 1970 keeps its place.
  int64_t sec = v / 10000000LL, rest = v % 10000000LL;
  if (rest < 0) {
    rest += 10000000LL;
    --sec;
  }
  out->seconds = sec;
  out->nanoseconds = static_cast<uint32_t>(rest * 100);
  return true;
}

bool File::SetTime(const FileTime& t) {
  if (handle_ == kInvalid) return false;
  const FILETIME ft = ToFileTime(t);
  return SetFileTime(H(handle_), nullptr, nullptr, &ft) != 0;
}

// No Unix permission bits here: the read-only attribute stands for them.
bool File::SetMode(uint32_t) { return false; }

// Windows XP sets attributes by path only.
bool File::SetAttributes(uint32_t) { return false; }

bool File::Close() {
  if (handle_ == kInvalid) return true;
  BOOL ok = CloseHandle(H(handle_));
  handle_ = kInvalid;
  return ok != 0;
}

bool FileExists(const std::string& path) {
  DWORD a = GetFileAttributesW(AnyPath(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}
bool DirExists(const std::string& path) {
  DWORD a = GetFileAttributesW(AnyPath(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
bool PathExists(const std::string& path) { return GetFileAttributesW(AnyPath(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

bool CreateDirs(const std::string& path, bool* created) {
  if (created) *created = false;
  std::wstring p = AnyPath(path);
  while (p.size() > 3 && p.back() == L'\\') p.pop_back();
  if (p.empty()) return false;
  UINT old = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  size_t start = 0;
  if (p.size() >= 2 && p[0] == L'\\' && p[1] == L'\\') {
    // \\server\share\ : skip the share part.
    size_t s = p.find(L'\\', 2);
    start = s == std::wstring::npos ? p.size() : p.find(L'\\', s + 1);
    if (start == std::wstring::npos) start = p.size();
  } else if (p.size() >= 2 && p[1] == L':') {
    start = 2;
  }
  for (size_t i = start + 1; i <= p.size(); ++i) {
    if (i == p.size() || p[i] == L'\\') {
      std::wstring part = p.substr(0, i);
      const bool made = CreateDirectoryW(part.c_str(), nullptr) != 0;
      if (i == p.size() && created) *created = made;
    }
  }
  SetErrorMode(old);
  DWORD a = GetFileAttributesW(p.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool RemoveDir(const std::string& path) { return RemoveDirectoryW(AnyPath(path).c_str()) != 0; }
bool RemoveFile(const std::string& path) { return DeleteFileW(AnyPath(path).c_str()) != 0; }

int RemoveStaleTempFiles(const std::string& folder) {
  std::string dir = folder;
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(LongPath(dir + ".tlz*.part").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return 0;
  int removed = 0;
  do {
    uint32_t pid = 0;
    const std::string name = Narrow(found.cFileName);
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        !IsOwnTempName(name, ".part", &pid) || ProcessRuns(pid))
      continue;
    // A writer elsewhere (another machine on a shared folder) has it open
    // without sharing: then it cannot be deleted.
    if (DeleteFileW(LongPath(dir + name).c_str())) ++removed;
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return removed;
}

namespace {

// Puts `target` aside under a hidden name of our own in its folder, moves
// `source` in under its name and deletes the old file. A running program's
// file cannot be deleted while it runs, nor opened for deletion on close (its
// image is mapped), so it is then marked to be deleted at the next restart;
// where the run may not do that either (only administrators may), it stays
// under its hidden ".tlz….old" name. The old file never goes missing: when it
// cannot be put aside the call fails with `refused` (the error of the plain
// replace), and when the new file cannot take its name it is put back and the
// call fails with the error of that move.
bool ReplaceFileInUse(const std::wstring& source, const std::wstring& target, const std::string& to, DWORD refused) {
  const std::string folder = to.substr(0, to.find_last_of("\\/") + 1);
  std::wstring aside;
  for (int attempt = 0; attempt < 100 && aside.empty(); ++attempt) {
    const std::wstring candidate = LongPath(folder + OwnTempName(".old"));
    if (MoveFileExW(target.c_str(), candidate.c_str(), 0)) aside = candidate;
    else if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (aside.empty()) {
    SetLastError(refused);
    return false;
  }
  if (!MoveFileExW(source.c_str(), target.c_str(), 0)) {
    const DWORD failed = GetLastError();
    MoveFileExW(aside.c_str(), target.c_str(), 0);
    SetLastError(failed);
    return false;
  }
  SetFileAttributesW(aside.c_str(), FILE_ATTRIBUTE_HIDDEN);
  if (!DeleteFileW(aside.c_str())) MoveFileExW(aside.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  return true;
}

}  // namespace

bool RenameOver(const std::string& from, const std::string& to) {
  const std::wstring target = LongPath(to);
  const DWORD a = GetFileAttributesW(target.c_str());
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) {
    SetLastError(ERROR_DIRECTORY);
    return false;
  }
  const std::wstring source = LongPath(from);
  if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  const DWORD refused = GetLastError();
  // A running program (or a file mapped by one) can be renamed but neither
  // replaced nor deleted: it steps aside for the new file instead. A
  // read-only, hidden or system file is never replaced.
  const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  if (a == INVALID_FILE_ATTRIBUTES || (a & kept) ||
      (refused != ERROR_ACCESS_DENIED && refused != ERROR_SHARING_VIOLATION)) {
    SetLastError(refused);
    return false;
  }
  return ReplaceFileInUse(source, target, to, refused);
}

bool SetFolderTime(const std::string& path, const FileTime& t) {
  // A folder opens only with backup semantics; never through a link.
  std::wstring w = LongPath(path);
  while (w.size() > 7 && w.back() == L'\\') w.pop_back();  // "\\?\C:\" keeps its root
  HANDLE h = CreateFileW(w.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const FILETIME ft = ToFileTime(t);
  const bool ok = SetFileTime(h, nullptr, nullptr, &ft) != 0;
  CloseHandle(h);
  return ok;
}

bool SetFolderMode(const std::string&, uint32_t) { return false; }

bool IsSymlink(const std::string& path) {
  std::wstring w = AnyPath(path);
  while (w.size() > 3 && w.back() == L'\\') w.pop_back();
  const DWORD a = GetFileAttributesW(w.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool CreateSymlink(const std::string& target, const std::string& path) {
  // Vista and later; without the privilege (or developer mode) it fails.
  const auto create = sysapi::CreateSymbolicLinkW();
  if (!create) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  constexpr DWORD kAllowUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  const std::wstring link = LongPath(path), to = WPath(target);
  if (create(link.c_str(), to.c_str(), kAllowUnprivileged)) return true;
  // Systems before Windows 10 refuse the flag they do not know.
  return GetLastError() == ERROR_INVALID_PARAMETER && create(link.c_str(), to.c_str(), 0);
}

std::string LastErrorText() {
  const DWORD code = GetLastError();
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring w = n && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ' || w.back() == L'.')) w.pop_back();
  return w.empty() ? "error " + std::to_string(code) : Narrow(w);
}

uint32_t GetAttributes(const std::string& path) {
  DWORD a = GetFileAttributesW(AnyPath(path).c_str());
  return a == INVALID_FILE_ATTRIBUTES ? kAttrInvalid : a;
}
bool SetAttributes(const std::string& path, uint32_t attr) { return SetFileAttributesW(AnyPath(path).c_str(), attr) != 0; }

uint32_t FileCreationDosTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExW(AnyPath(path).c_str(), GetFileExInfoStandard, &d)) return 0;
  return FileTimeToDos(d.ftCreationTime);
}

uint32_t CurrentDosTime() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return FileTimeToDos(ft);
}

std::string CreateTempFileIn(const std::string& dir, const std::string& prefix) {
  // The call writes the folder, '\', up to three characters of the prefix,
  // four hex digits and ".tmp" without asking how much room there is: the
  // buffer is sized from the folder, never fixed.
  const std::wstring folder = WPath(dir);
  std::vector<wchar_t> buf(std::max<size_t>(folder.size() + 16, MAX_PATH) + 1, L'\0');
  if (GetTempFileNameW(folder.c_str(), Wide(prefix).c_str(), 0, buf.data()) == 0) return {};
  return Narrow(buf.data());
}

std::string CurrentDir() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring w(n, L'\0');
  n = GetCurrentDirectoryW(n, w.data());
  w.resize(n);
  if (w.size() > 3 && w.back() == L'\\') w.pop_back();
  return Narrow(w);
}

std::string ShortPathName(const std::string& path) {
  std::wstring w = AnyPath(path);
  DWORD n = GetShortPathNameW(w.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::wstring s(n, L'\0');
  n = GetShortPathNameW(w.c_str(), s.data(), n);
  if (n == 0) return {};
  s.resize(n);
  return Narrow(s);
}

std::string FullPath(const std::string& path) {
  std::wstring w = WPath(path);
  DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
  full.resize(n);
  return Narrow(full);
}

std::string AnsiToUtf8(const std::string& bytes) { return Narrow(Wide(bytes, CP_ACP)); }
std::string OemToUtf8(const std::string& bytes) { return Narrow(Wide(bytes, CP_OEMCP)); }
std::string Utf8ToAnsi(const std::string& text) { return Narrow(Wide(text), CP_ACP); }

uint32_t TickCount() { return GetTickCount(); }

namespace {

std::wstring RootOf(const std::string& path) {
  std::wstring w = WPath(FullPath(path));
  if (w.size() >= 2 && w[1] == L':') return w.substr(0, 2) + L"\\";
  if (w.size() >= 2 && w[0] == L'\\' && w[1] == L'\\') {
    size_t s = w.find(L'\\', 2);
    size_t e = s == std::wstring::npos ? std::wstring::npos : w.find(L'\\', s + 1);
    return (e == std::wstring::npos ? w : w.substr(0, e)) + L"\\";
  }
  return {};
}

std::string SystemErrorText(DWORD code) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring w = n && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ')) w.pop_back();
  return Narrow(w);
}

}  // namespace

DriveInfo GetDriveInfo(const std::string& path) {
  DriveInfo d;
  const std::wstring root = RootOf(path);
  if (root.empty()) return d;
  UINT old = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  wchar_t label[MAX_PATH + 1] = {};
  wchar_t fs[MAX_PATH + 1] = {};
  DWORD serial = 0, maxLen = 0, flags = 0;
  d.ok = GetVolumeInformationW(root.c_str(), label, MAX_PATH, &serial, &maxLen, &flags, fs, MAX_PATH) != 0;
  if (!d.ok) d.error = SystemErrorText(GetLastError());
  d.driveType = GetDriveTypeW(root.c_str());
  d.removable = d.driveType == DRIVE_REMOVABLE;
  d.label = Narrow(label);
  d.serial = serial;
  d.fileSystem = Narrow(fs);
  d.fileSystemFlags = flags;
  ULARGE_INTEGER freeToCaller, total, freeTotal;
  if (d.ok && GetDiskFreeSpaceExW(root.c_str(), &freeToCaller, &total, &freeTotal)) {
    d.freeBytes = freeToCaller.QuadPart;
    d.totalBytes = total.QuadPart;
  }
  SetErrorMode(old);
  return d;
}

std::string DriveRoot(const std::string& path) {
  const std::wstring root = RootOf(path);
  return root.size() == 3 ? Narrow(root) : std::string();
}

bool DriveAnswers(const std::string& root) {
  const std::wstring w = WPath(root);
  const UINT type = GetDriveTypeW(w.c_str());
  if (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR) return false;
  UINT old = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  ULARGE_INTEGER a, b, c;
  const bool ready = GetDiskFreeSpaceExW(w.c_str(), &a, &b, &c) != 0;
  SetErrorMode(old);
  return ready;
}

std::vector<std::string> ModuleStrings(const std::string& path, int last) {
  std::vector<std::string> out;
  const std::wstring wide = AnyPath(path);
  HMODULE m = LoadLibraryExW(wide.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  // Windows XP knows no image-resource mapping and refuses the flag.
  if (!m) m = LoadLibraryExW(wide.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!m) return out;
  for (int id = 1; id <= last; ++id) {
    wchar_t buf[256];
    int n = LoadStringW(m, static_cast<UINT>(id), buf, 256);
    if (n <= 0) break;
    out.push_back(Narrow(std::wstring(buf, static_cast<size_t>(n))));
  }
  FreeLibrary(m);
  return out;
}

}  // namespace tl::platform
