// POSIX side of the engine's OS door: '\' in engine paths becomes '/'.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <iconv.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/platform.h"

namespace tl::platform {
namespace {

std::string Native(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

bool StatPath(const std::string& path, struct stat* st) {
  return ::stat(Native(path).c_str(), st) == 0;
}

// The check Windows makes when it converts a DOS date and time: a date that
// is not in the calendar or a time past 23:59:59 is refused, never moved to
// a neighbouring day (mktime would turn day 0 into the last of the month
// before and month 13 into January of the next year).
bool ValidDosDateTime(uint32_t dos) {
  const int year = static_cast<int>((dos >> 25) & 0x7F) + 1980;
  const int month = static_cast<int>((dos >> 21) & 0x0F);
  const int day = static_cast<int>((dos >> 16) & 0x1F);
  const int hour = static_cast<int>((dos >> 11) & 0x1F);
  const int minute = static_cast<int>((dos >> 5) & 0x3F);
  const int second = static_cast<int>(dos & 0x1F) * 2;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day >= 1 && day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

time_t DosToTimeT(uint32_t dos) {
  if (!ValidDosDateTime(dos)) return static_cast<time_t>(-1);
  // mktime looks at the time zone file on every call (a stat each time);
  // within one hour of one day the offset to UTC does not change (zones
  // switch on the hour), so the start of the hour is converted once and
  // the minutes and seconds are added to it.
  struct HourCache {
    uint32_t key = 0xFFFFFFFFu;
    time_t start = 0;
  };
  thread_local HourCache cache[8];
  thread_local std::string zone;  // TZ as the cache knew it: a new zone starts afresh
  const char* tz = std::getenv("TZ");
  if (zone != (tz ? tz : "-")) {
    zone = tz ? tz : "-";
    for (HourCache& c : cache) c.key = 0xFFFFFFFFu;
  }
  const uint32_t hourKey = dos >> 11;
  HourCache& slot = cache[hourKey & 7];
  if (slot.key != hourKey) {
    struct tm t {};
    t.tm_year = static_cast<int>((dos >> 25) & 0x7F) + 80;
    t.tm_mon = static_cast<int>((dos >> 21) & 0x0F) - 1;
    t.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
    t.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
    t.tm_isdst = -1;
    const time_t start = mktime(&t);
    if (start == static_cast<time_t>(-1)) return start;
    slot.key = hourKey;
    slot.start = start;
  }
  return slot.start + static_cast<time_t>((dos >> 5) & 0x3F) * 60 + static_cast<time_t>(dos & 0x1F) * 2;
}

uint32_t TimeTToDos(time_t tt) {
  struct tm t {};
  if (!localtime_r(&tt, &t) || t.tm_year < 80) return 0;
  return (static_cast<uint32_t>(t.tm_year - 80) << 25) | (static_cast<uint32_t>(t.tm_mon + 1) << 21) |
         (static_cast<uint32_t>(t.tm_mday) << 16) | (static_cast<uint32_t>(t.tm_hour) << 11) |
         (static_cast<uint32_t>(t.tm_min) << 5) | (static_cast<uint32_t>(t.tm_sec) / 2);
}

std::string Convert(const char* to, const char* from, const std::string& in) {
  if (in.empty()) return {};
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return {};
  out.resize(out.size() - dstLeft);
  return out;
}

// A code page's bytes as UTF-8, one character for every byte the code page
// leaves undefined, as Windows converts them: 0x80-0xFF become U+0080-U+00FF
// (CP1252's 0x81 is U+0081 there too), anything else U+FFFD. Two names that
// differ in such a byte thus stay two names.
std::string CodePageToUtf8(const char* from, const std::string& in) {
  if (in.empty()) return {};
  // The DOS and Windows code pages (CPnnn) all keep printable ASCII as it
  // is: most names need no converter.
  if (from[0] == 'C' && from[1] == 'P' &&
      std::all_of(in.begin(), in.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
    return in;
  iconv_t cd = iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  while (srcLeft > 0) {
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
    if (errno != EILSEQ && errno != EINVAL) {
      iconv_close(cd);
      return {};
    }
    // The byte at src has no character: write its stand-in and go on after it.
    const unsigned char b = static_cast<unsigned char>(*src);
    const char stand[] = {static_cast<char>(0xC0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))};
    const char* rep = b >= 0x80 ? stand : "\xEF\xBF\xBD";
    const size_t n = b >= 0x80 ? 2 : 3;
    if (dstLeft < n) break;
    std::memcpy(dst, rep, n);
    dst += n;
    dstLeft -= n;
    ++src;
    --srcLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
  }
  iconv_close(cd);
  out.resize(out.size() - dstLeft);
  return out;
}

// The process's umask, read once before any thread runs: umask() can only
// be read by setting it, which must not race with files being created.
const mode_t kUmask = [] {
  const mode_t m = ::umask(0);
  ::umask(m);
  return m;
}();

mode_t ArchiveMode(uint32_t mode) { return static_cast<mode_t>(mode & 0777) & ~kUmask; }

struct timespec Timespec(const FileTime& t) {
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(t.seconds);
  ts.tv_nsec = static_cast<long>(t.nanoseconds % 1000000000u);
  return ts;
}

const char* CodePage(const char* env, const char* fallback) {
  const char* v = std::getenv(env);
  return (v && *v) ? v : fallback;
}

}  // namespace

File::~File() { Close(); }

bool File::Open(const std::string& path, Access access, Share) {
  Close();
  int flags = access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
  int fd = ::open(Native(path).c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  handle_ = fd;
  return true;
}

bool File::Create(const std::string& path, bool) {
  Close();
  std::string n = Native(path);
  // A new file in the common case: made only where nothing is (not even a
  // link), which needs no look first.
  int fresh = ::open(n.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fresh >= 0) {
    handle_ = fresh;
    diskFull_ = false;
    return true;
  }
  if (errno != EEXIST) return false;
  struct stat st;
  // A read-only file is not replaced, as on Windows (root would override the
  // permission bits otherwise).
  if (::lstat(n.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) return false;
    // Never follow a link planted where an output file goes.
    if (S_ISLNK(st.st_mode) && ::unlink(n.c_str()) != 0) return false;
  }
  int fd = ::open(n.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  handle_ = fd;
  diskFull_ = false;
  return true;
}

bool File::CreateTemp(const std::string& folder, std::string* path) {
  Close();
  // Short names, whatever the final name's length: a final name at the
  // length limit leaves no room for anything added to it. The name carries
  // the process's id, so that a later run can tell a file whose writer is
  // gone (RemoveStaleTempFiles).
  static std::atomic<uint32_t> counter{0};
  std::string dir = Native(folder);
  if (!dir.empty() && dir.back() != '/') dir += '/';
  const uint32_t pid = static_cast<uint32_t>(::getpid());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[40];
    std::snprintf(name, sizeof name, ".tlz%08x%06x.part", pid, counter.fetch_add(1) & 0xFFFFFF);
    const std::string p = dir + name;
    int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
      if (errno != EEXIST) return false;
      continue;
    }
    // Locked while it is written, for a run on another machine sharing the
    // folder (a file system without locks writes unlocked). A sweep that
    // took the file between its creation and this lock holds it, or has
    // unlinked it already: then another name.
    struct stat st;
    const bool swept = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? ::fstat(fd, &st) == 0 && st.st_nlink == 0
                                                            : errno == EWOULDBLOCK;
    if (swept) {
      ::close(fd);
      continue;
    }
    handle_ = fd;
    diskFull_ = false;
    std::string engine = p;
    std::replace(engine.begin(), engine.end(), '/', '\\');
    *path = engine;
    return true;
  }
  return false;
}

int64_t File::Read(void* buf, int64_t n) {
  if (handle_ == kInvalid || n <= 0) return 0;
  int64_t done = 0;
  auto* p = static_cast<char*>(buf);
  while (done < n) {
    ssize_t r = ::read(static_cast<int>(handle_), p + done, static_cast<size_t>(n - done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += r;
  }
  return done;
}

int64_t File::Write(const void* buf, int64_t n) {
  if (handle_ == kInvalid || n <= 0) return 0;
  int64_t done = 0;
  auto* p = static_cast<const char*>(buf);
  while (done < n) {
    ssize_t r = ::write(static_cast<int>(handle_), p + done, static_cast<size_t>(n - done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      diskFull_ = (r < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG));
      break;
    }
    done += r;
  }
  return done;
}

int64_t File::Seek(int64_t pos) {
  if (handle_ == kInvalid || pos < 0) return -1;
  off_t r = ::lseek(static_cast<int>(handle_), static_cast<off_t>(pos), SEEK_SET);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t File::Size() const {
  struct stat st;
  if (handle_ == kInvalid || fstat(static_cast<int>(handle_), &st) != 0) return 0;
  return st.st_size;
}

bool DosToFileTime(uint32_t dos, FileTime* out) {
  const time_t t = DosToTimeT(dos);
  if (t == static_cast<time_t>(-1)) return false;
  out->seconds = static_cast<int64_t>(t);
  out->nanoseconds = 0;
  return true;
}

bool File::SetDosTime(uint32_t dos) {
  FileTime t;
  return DosToFileTime(dos, &t) && SetTime(t);
}

bool File::SetTime(const FileTime& t) {
  if (handle_ == kInvalid) return false;
  struct timespec ts[2];
  ts[0].tv_sec = 0;
  ts[0].tv_nsec = UTIME_OMIT;
  ts[1] = Timespec(t);
  return futimens(static_cast<int>(handle_), ts) == 0;
}

bool File::SetMode(uint32_t mode) {
  return handle_ != kInvalid && fchmod(static_cast<int>(handle_), ArchiveMode(mode)) == 0;
}

bool File::SetAttributes(uint32_t attr) {
  struct stat st;
  if (handle_ == kInvalid || fstat(static_cast<int>(handle_), &st) != 0) return false;
  const mode_t was = st.st_mode & 07777;
  const mode_t m = (attr & kAttrReadOnly) ? was & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH) : was | S_IWUSR;
  return m == was || fchmod(static_cast<int>(handle_), m) == 0;
}

bool File::Close() {
  if (handle_ == kInvalid) return true;
  int r = ::close(static_cast<int>(handle_));
  handle_ = kInvalid;
  return r == 0;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return StatPath(path, &st) && !S_ISDIR(st.st_mode);
}
bool DirExists(const std::string& path) {
  struct stat st;
  return StatPath(path, &st) && S_ISDIR(st.st_mode);
}
bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(Native(path).c_str(), &st) == 0;
}

namespace {
// mkdir of p and, where its parent is missing, of the parents first.
bool MakeFolder(const std::string& p, bool* created) {
  if (::mkdir(p.c_str(), 0777) == 0) {
    if (created) *created = true;
    return true;
  }
  struct stat st;
  if (errno == EEXIST) return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (errno != ENOENT) return false;
  const size_t cut = p.find_last_of('/');
  if (cut == std::string::npos || cut == 0 || !MakeFolder(p.substr(0, cut), nullptr)) return false;
  if (::mkdir(p.c_str(), 0777) == 0) {
    if (created) *created = true;
    return true;
  }
  return errno == EEXIST && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

bool CreateDirs(const std::string& path, bool* created) {
  if (created) *created = false;
  std::string p = Native(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty()) return false;
  return MakeFolder(p, created);
}

bool RemoveDir(const std::string& path) { return ::rmdir(Native(path).c_str()) == 0; }
bool RemoveFile(const std::string& path) { return ::unlink(Native(path).c_str()) == 0; }

int RemoveStaleTempFiles(const std::string& folder) {
  const int dirFd = ::open(Native(folder.empty() ? std::string(".") : folder).c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  DIR* d = ::fdopendir(dirFd);
  if (!d) {
    ::close(dirFd);
    return 0;
  }
  int removed = 0;
  while (const dirent* e = ::readdir(d)) {
    uint32_t pid = 0;
    if (!IsOwnTempName(e->d_name, ".part", &pid)) continue;
    // A writer on this machine that still runs (or a process that took its
    // id since: kept too, to be safe).
    if (pid == 0 || pid > static_cast<uint32_t>(INT_MAX) || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)
      continue;
    // A writer elsewhere holds the file locked while it writes.
    const int fd = ::openat(dirFd, e->d_name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dirFd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev && ::unlinkat(dirFd, e->d_name, 0) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(d);
  return removed;
}

bool RenameOver(const std::string& from, const std::string& to) {
  // Only files and links are renamed here, and rename() refuses to put one
  // in a folder's place (EISDIR), an empty folder too: no look first.
  return ::rename(Native(from).c_str(), Native(to).c_str()) == 0;
}

bool SetFolderTime(const std::string& path, const FileTime& t) {
  struct timespec ts[2];
  ts[0].tv_sec = 0;
  ts[0].tv_nsec = UTIME_OMIT;
  ts[1] = Timespec(t);
  return ::utimensat(AT_FDCWD, Native(path).c_str(), ts, AT_SYMLINK_NOFOLLOW) == 0;
}

bool SetFolderMode(const std::string& path, uint32_t mode) {
  std::string n = Native(path);
  while (n.size() > 1 && n.back() == '/') n.pop_back();
  struct stat st;
  // Never the mode of what a link leads to.
  if (::lstat(n.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return ::chmod(n.c_str(), ArchiveMode(mode)) == 0;
}

bool IsSymlink(const std::string& path) {
  std::string n = Native(path);
  while (n.size() > 1 && n.back() == '/') n.pop_back();
  struct stat st;
  return ::lstat(n.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool CreateSymlink(const std::string& target, const std::string& path) {
  return ::symlink(Native(target).c_str(), Native(path).c_str()) == 0;
}

std::string LastErrorText() { return std::strerror(errno); }

uint32_t GetAttributes(const std::string& path) {
  struct stat st;
  if (!StatPath(path, &st)) return kAttrInvalid;
  if (S_ISDIR(st.st_mode)) return kAttrDirectory;
  uint32_t a = (st.st_mode & S_IWUSR) ? 0 : kAttrReadOnly;
  return a ? a : kAttrArchive;
}

bool SetAttributes(const std::string& path, uint32_t attr) {
  std::string n = Native(path);
  struct stat st;
  if (::stat(n.c_str(), &st) != 0) return false;
  mode_t m = st.st_mode & 07777;
  if (attr & kAttrReadOnly)
    m &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    m |= S_IWUSR;
  return ::chmod(n.c_str(), m) == 0;
}

uint32_t FileCreationDosTime(const std::string& path) {
  struct stat st;
  if (!StatPath(path, &st)) return 0;
  return TimeTToDos(st.st_ctime);
}

uint32_t CurrentDosTime() { return TimeTToDos(time(nullptr)); }

std::string CreateTempFileIn(const std::string& dir, const std::string& prefix) {
  std::string d = Native(dir);
  if (!d.empty() && d.back() != '/') d += '/';
  std::string templ = d + prefix + "XXXXXX";
  int fd = mkstemp(templ.data());
  if (fd < 0) return {};
  ::close(fd);
  for (char& c : templ)
    if (c == '/') c = '\\';
  return templ;
}

std::string CurrentDir() {
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf)) return {};
  std::string s = buf;
  for (char& c : s)
    if (c == '/') c = '\\';
  if (s.size() > 1 && s.back() == '\\') s.pop_back();
  return s;
}

std::string ShortPathName(const std::string&) { return {}; }

std::string FullPath(const std::string& path) {
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) return path;
  return CurrentDir() + "\\" + path;
}

std::string AnsiToUtf8(const std::string& bytes) {
  return CodePageToUtf8(CodePage("TL_ANSI_CODEPAGE", "CP1252"), bytes);
}
std::string OemToUtf8(const std::string& bytes) {
  return CodePageToUtf8(CodePage("TL_OEM_CODEPAGE", "CP437"), bytes);
}
std::string Utf8ToAnsi(const std::string& text) {
  std::string to = std::string(CodePage("TL_ANSI_CODEPAGE", "CP1252")) + "//TRANSLIT";
  return Convert(to.c_str(), "UTF-8", text);
}

uint32_t TickCount() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

DriveInfo GetDriveInfo(const std::string& path) {
  DriveInfo d;
  d.ok = PathExists(path);
  if (!d.ok) d.error = std::strerror(ENOENT);
  return d;
}

// No drive letters here: every path is on a drive that answers.
std::string DriveRoot(const std::string&) { return {}; }
bool DriveAnswers(const std::string&) { return true; }

std::vector<std::string> ModuleStrings(const std::string&, int) { return {}; }

}  // namespace tl::platform
