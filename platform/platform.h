// The extraction engine's only door to the operating system.
//
// Every path crossing this interface is an engine path: UTF-8 text with '\'
// as the separator. The POSIX implementation maps '\' to '/' at the boundary;
// the Windows one converts to UTF-16 (and adds the "\\?\" prefix where the
// caller asks for it).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tl::platform {

// File attribute bits as the archive's external attributes carry them for
// MS-DOS made entries.
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrHidden = 0x02;
constexpr uint32_t kAttrSystem = 0x04;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;
constexpr uint32_t kAttrNormal = 0x80;
constexpr uint32_t kAttrInvalid = 0xFFFFFFFF;

// A moment in UTC: seconds since 1970-01-01 and the part of a second.
struct FileTime {
  int64_t seconds = 0;
  uint32_t nanoseconds = 0;
};
// A DOS date and time read as local time; false when it names no moment
// (a date not in the calendar, a time past 23:59:59).
bool DosToFileTime(uint32_t dosDateTime, FileTime* out);

enum class Access { Read, Write, ReadWrite };
enum class Share { None, Read, Write, ReadWrite };

// A file handle. Move-only; closed on destruction.
class File {
 public:
  File() = default;
  ~File();
  File(File&& o) noexcept;
  File& operator=(File&& o) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file.
  bool Open(const std::string& path, Access access, Share share);
  // Creates a file, replacing an existing one (read and write access, no
  // sharing). An existing read-only file is not replaced. With longPath the
  // Windows implementation passes the full path with the "\\?\" prefix.
  bool Create(const std::string& path, bool longPath);
  // Creates a new file under a name no other file has in `folder` (read and
  // write access, no sharing); *path receives that name. For output that
  // takes its final name only once it is complete (RenameOver). The name is
  // ".tlz", the process id in 8 hex digits, 6 more and ".part"; the file is
  // known to be in use while it is open.
  bool CreateTemp(const std::string& folder, std::string* path);

  bool IsOpen() const { return handle_ != kInvalid; }
  // Returns the bytes read; 0 at the end or on failure.
  int64_t Read(void* buf, int64_t n);
  // Returns the bytes written; on a short write DiskFull() tells whether the
  // system reported a full disk (or a file larger than the process may
  // write).
  int64_t Write(const void* buf, int64_t n);
  bool DiskFull() const { return diskFull_; }
  // Absolute seek; returns the new position or -1.
  int64_t Seek(int64_t pos);
  int64_t Size() const;
  // Sets the last-write time from a DOS date and time read as local time.
  bool SetDosTime(uint32_t dosDateTime);
  bool SetTime(const FileTime& t);
  // Unix permission bits, masked by the process's umask (never set-uid,
  // set-gid or sticky). False where the system has no such bits.
  bool SetMode(uint32_t mode);
  // Sets the attributes of the open file as SetAttributes does, where the
  // system can do it through the handle. False when it cannot: the caller
  // then sets them by path once the file is closed.
  bool SetAttributes(uint32_t attr);
  bool Close();

 private:
  static constexpr intptr_t kInvalid = -1;
  intptr_t handle_ = kInvalid;
  bool diskFull_ = false;
};

bool FileExists(const std::string& path);  // exists and is not a folder
bool DirExists(const std::string& path);
bool PathExists(const std::string& path);
// Creates the folder with all missing parents. True when it exists afterwards;
// *created (when given) tells whether this call made the folder itself, so
// that nothing was in it before.
bool CreateDirs(const std::string& path, bool* created = nullptr);
bool RemoveDir(const std::string& path);
bool RemoveFile(const std::string& path);
// Whether `name` (a bare file name) is one of the engine's temporary names
// with this suffix (".part": output being written; ".old": a replaced file
// that could not be deleted yet); *pid receives the id of the process that
// made it.
bool IsOwnTempName(const std::string& name, const char* suffix, uint32_t* pid);
// Removes from `folder` (not below it) the output files that a run left
// under the engine's temporary ".part" names when it was killed: only those
// whose process is gone and that nobody has open (or, on POSIX, locked) any
// more, so a run still writing keeps its files. Returns how many went.
int RemoveStaleTempFiles(const std::string& folder);
// Renames `from` over `to` in one step: a file (or link) at `to` is
// replaced, its other hard links keep the old contents, and a program
// running from it goes on. A folder at `to` is never replaced. Windows will
// not replace a running program's file: it is renamed aside (".old") first,
// then deleted, or marked for deletion at the next restart.
bool RenameOver(const std::string& from, const std::string& to);
// Last-write time and Unix permission bits (as SetMode) of a folder.
bool SetFolderTime(const std::string& path, const FileTime& t);
bool SetFolderMode(const std::string& path, uint32_t mode);
// Whether the path itself (not what it leads to) is a symbolic link.
bool IsSymlink(const std::string& path);
// Makes a symbolic link at `path` that holds `target` (an engine path: '\'
// separators). False where links cannot be made (no privilege, a file
// system without links).
bool CreateSymlink(const std::string& target, const std::string& path);
// The system's words for the last call of this thread that failed.
std::string LastErrorText();
uint32_t GetAttributes(const std::string& path);  // kAttrInvalid on failure
bool SetAttributes(const std::string& path, uint32_t attr);
// Creation time of a file as a local DOS date and time; 0 on failure.
uint32_t FileCreationDosTime(const std::string& path);
uint32_t CurrentDosTime();
// Creates a uniquely named empty file in dir; returns its path or "".
std::string CreateTempFileIn(const std::string& dir, const std::string& prefix);
// The process's current folder, without a trailing separator.
std::string CurrentDir();
// Short (8.3) form of a path; "" when there is none.
std::string ShortPathName(const std::string& path);
// Full path of a possibly relative engine path.
std::string FullPath(const std::string& path);

// Code pages: ANSI and OEM of the system (CP1252 and CP437 on Linux unless
// TL_ANSI_CODEPAGE / TL_OEM_CODEPAGE name others for iconv). Every byte gives
// one character; a byte the code page leaves undefined gives U+0080-U+00FF
// (its own value) or U+FFFD, as Windows does. Utf8ToAnsi returns "" when the
// text has no form in the ANSI code page.
std::string AnsiToUtf8(const std::string& bytes);
std::string OemToUtf8(const std::string& bytes);
std::string Utf8ToAnsi(const std::string& text);

// Millisecond tick counter (wraps at 2^32).
uint32_t TickCount();

// Drive of a path, for spanned archives: whether its volume could be read,
// whether the medium is removable, its label and the rest of what the system
// tells about the volume.
struct DriveInfo {
  bool ok = false;
  bool removable = false;
  std::string label;
  uint32_t serial = 0;
  std::string fileSystem;
  uint32_t fileSystemFlags = 0;
  uint32_t driveType = 0;  // as the system numbers drive kinds (0 where it has none)
  uint64_t freeBytes = 0, totalBytes = 0;
  std::string error;  // the system's text for why the volume could not be read
};
DriveInfo GetDriveInfo(const std::string& path);
// The root of the drive that holds `path` ("A:\"), or "" on a system
// without drive letters; a path without a folder part is taken in the
// current folder.
std::string DriveRoot(const std::string& path);
// Whether a drive answers, that is, holds a medium that can be read.
bool DriveAnswers(const std::string& root);

// String resources 1..n of an executable file opened as data only; stops at
// the first missing or empty one. Empty on systems without such resources.
std::vector<std::string> ModuleStrings(const std::string& path, int last);

// Host hooks. The installer binds them to its message loop and message box;
// the command line leaves the pump empty and writes messages to stderr.
struct HostHooks {
  std::function<void()> processMessages;
  std::function<void(const std::string&)> showModalMessage;
  // A modal error box with Retry and Cancel; true for Retry.
  std::function<bool(const std::string&)> askRetryCancel;
};
void SetHostHooks(HostHooks hooks);
void ProcessMessages();
void ShowModalMessage(const std::string& text);
// Without a host answer the text is shown as a message and the answer is
// Cancel.
bool AskRetryCancel(const std::string& text);

// While one lives, this thread shows and asks nothing: its messages are
// dropped and its questions answered Cancel, whatever the hooks say. For a
// library call that reports through its results and must never write to
// its host's streams or screen; other threads keep the hooks.
class QuietHost {
 public:
  QuietHost();
  ~QuietHost();
  QuietHost(const QuietHost&) = delete;
  QuietHost& operator=(const QuietHost&) = delete;
};

}  // namespace tl::platform
