// tl::unzip::Archive: the ZIP extraction engine in a few calls.
//
//   #include <telvoria/unzip/archive.h>           // installed; "unzip/archive.h" in the tree
//
//   tl::unzip::Archive a("product.zip");          // throws ArchiveError
//   a.SetPassword("secret");                      // for encrypted entries
//   a.SetProgress([](int percent) { ... });       // 0..100, may be called often
//   a.SetCancel([] { return userPressedStop; });  // asked as the work goes on
//   for (const auto& e : a.Entries()) ...;        // name, sizes, method, times, mode, ...
//   tl::unzip::Result r = a.ExtractAll("out");    // or Extract(i, dir), Read(i, bytes), Verify()
//   if (!r.Ok()) for (const auto& p : r.problems) switch (p.kind) { ... }
//
// Sources: a file path, a block of memory (not copied: it must outlive the
// Archive) or a seekable stream of the caller's (Source below). Split and
// spanned sets are read from a path only.
//
// Errors: an archive that cannot be opened (missing, unreadable, not a ZIP
// archive) throws ArchiveError from the constructor. Everything after that
// is a value: each operation returns a Result with the entries that passed
// and one Problem per failure, each with a stable ErrorKind; the operation
// goes on with the next entry, as the engine does. Nothing is written
// outside the destination folder, and nothing is written to the program's
// own streams (stdout, stderr) or shown on its screen.
//
// Callbacks (progress, cancel, password, overwrite, predicates): an
// exception thrown by one stops the operation at once and leaves the call
// that ran it, unchanged; the operation's Result is then lost.
//
// Partial files: each file is written under a temporary name in its folder
// and takes its own name only when complete, so an existing file is never
// lost to a failed entry. A file cut short (a cancel, a full disk, a failed
// write) is removed. One that was written whole but failed its check keeps
// its name only where no file was before, and never gets the entry's date;
// its Problem's outputPath names it. The same rules hold for tlunzip.
//
// Threads: an Archive is used from one thread at a time (its callbacks run
// on that thread, inside the call); any number of Archive objects may work
// at once on different threads, also over the same file. An EntryReader
// uses its Archive: no other call on that Archive while a reader is open,
// and the reader is destroyed before the Archive. It decodes on a thread of its
// own, and only while a read() waits: callbacks it calls run there, never
// at the same time as the caller's code.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(_WIN32)
#  if defined(TL_UNZIP_BUILDING_SHARED)
#    define TL_UNZIP_API __declspec(dllexport)
#  elif defined(TL_UNZIP_SHARED)
#    define TL_UNZIP_API __declspec(dllimport)
#  else
#    define TL_UNZIP_API
#  endif
#else
#  define TL_UNZIP_API __attribute__((visibility("default")))
#endif

namespace tl::unzip {

class TL_UNZIP_API ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What went wrong, for a program to switch on. The numbers are stable (the
// C interface uses them too); new kinds are added at the end.
enum class ErrorKind : int {
  Other = 1,               // anything not named below (see message and code)
  NoSuchEntry = 2,         // the index or name is not one of the archive's entries
  PasswordRequired = 3,    // the entry is encrypted and no password was given
  WrongPassword = 4,       // the password given (or answered) failed
  PasswordFailedEarlier = 5,  // not tried: a password failed on an earlier entry of this operation
  Damaged = 6,             // the entry's data failed its check (CRC-32, authentication, decoder)
  UnsupportedMethod = 7,   // compressed by a method this build does not decode
  UnsupportedEncryption = 8,
  CannotCreate = 9,        // an output file or folder could not be created
  WriteFailed = 10,        // writing the output failed (other than a full disk)
  DiskFull = 11,
  UnsafeName = 12,         // a name that would leave the destination folder; refused
  ArchiveDamaged = 13,     // the archive's structure (directory, headers); entries may be missing
  Cancelled = 14,          // the cancel callback asked to stop
  SizeMismatch = 15,       // the data matches its CRC-32 but not the size the archive states
};

// The name of a kind ("wrong password", ...).
TL_UNZIP_API const char* KindName(ErrorKind kind);

struct Problem {
  std::string entry;       // the entry's name as listed; empty when about the archive
  std::string outputPath;  // the file or folder concerned on disk, when there is one
  ErrorKind kind = ErrorKind::Other;
  std::string message;     // what went wrong, in words
  int code = 0;            // the engine's message number (0 for the facade's own)
};

struct Result {
  int passed = 0;                 // entries written (or verified, or read) whose check passed
  int failed = 0;                 // entries that were tried and did not pass
  int skipped = 0;                // existing files kept (keepExisting, or the overwrite callback)
  std::vector<Problem> problems;  // one per failure, in the order they arose
  bool cancelled = false;
  bool Ok() const { return failed == 0 && problems.empty() && !cancelled; }
};

struct EntryInfo {
  int index = 0;          // the number to pass to Extract and Read
  std::string name;       // UTF-8, '/' between folders; a folder ends in '/'
  int64_t size = 0;       // unpacked
  int64_t packedSize = 0;
  uint32_t crc32 = 0;
  uint32_t method = 0;     // ZIP method number; for WinZip AES the one inside
  std::string methodName;  // "Deflated", "Stored", ...
  bool encrypted = false;
  bool isFolder = false;
  bool isSymlink = false;  // a Unix symbolic link: its data is the target (LinkTarget)
  uint32_t dosDateTime = 0;  // local time: date in the high word, time in the low
  // The modification time: from the extended timestamp or NTFS field when
  // the entry has one (UTC), else the DOS date and time read as local time.
  std::chrono::system_clock::time_point modified;
  bool modifiedIsUtc = false;   // true when taken from an extended field
  uint32_t externalAttributes = 0;  // as stored (0 when no directory was read)
  uint32_t unixMode = 0;   // st_mode bits when made on a Unix system, else 0
  uint16_t madeBy = 0;     // "version made by": system in the high byte, version in the low
  std::string comment;     // the entry's comment, as stored
};

// A seekable source of the caller's. Read returns the bytes read (0 at the
// end); Seek returns the new position or -1; Size the whole length.
class TL_UNZIP_API Source {
 public:
  virtual ~Source() = default;
  virtual int64_t Read(void* buffer, int64_t n) = 0;
  virtual int64_t Seek(int64_t offset, int whence /* SEEK_SET, SEEK_CUR, SEEK_END */) = 0;
  virtual int64_t Size() = 0;
};

class Archive;

// One entry's data as a stream, decoded while it is read, in bounded memory.
// The check (CRC-32) is known once Read returned 0: then Result() tells.
class TL_UNZIP_API EntryReader {
 public:
  ~EntryReader();
  EntryReader(EntryReader&&) noexcept;
  EntryReader& operator=(EntryReader&&) noexcept;
  // Up to n bytes; 0 at the end of the data (or after a failure).
  size_t read(void* buffer, size_t n);
  // What the reading gave, complete once read returned 0.
  const tl::unzip::Result& Result() const;

 private:
  friend class Archive;
  struct Impl;
  explicit EntryReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

class TL_UNZIP_API Archive {
 public:
  explicit Archive(const std::string& path);
  // Over `size` bytes at `data`, which must stay valid while the Archive lives.
  Archive(const void* data, size_t size);
  // Over the caller's stream, which must outlive the Archive.
  explicit Archive(Source& source);
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  void SetPassword(const std::string& password);
  // Asked for an encrypted entry's password when the one set (if any) fails:
  // return it, or nothing to give up the entry.
  void SetPasswordCallback(std::function<std::optional<std::string>(const std::string& entry)> ask);
  // Percent of the archive's data done, rising.
  void SetProgress(std::function<void(int percent)> progress);
  // Asked before every block of output; true stops the operation (the
  // entry at hand fails, later entries are not tried).
  void SetCancel(std::function<bool()> cancel);
  // Asked for every entry whose output file exists: true replaces it, false
  // keeps it. When set, it decides instead of `keepExisting`.
  void SetOverwrite(std::function<bool(const EntryInfo& entry, const std::string& path)> replace);

  // The entries in the archive's order (read once, on the first call).
  const std::vector<EntryInfo>& Entries();
  // What reading the entries met (a damaged directory, entries recovered
  // from their local headers, ...): the problems of the first Entries().
  const std::vector<Problem>& EntryProblems();
  // The entry of that name (exactly as listed), or nullptr.
  const EntryInfo* Find(const std::string& name);
  // The archive's comment, as stored.
  std::string Comment();

  // Writes every entry below `dir` (created when missing); an existing
  // file is replaced unless `keepExisting`.
  Result ExtractAll(const std::string& dir, bool keepExisting = false);
  // Writes one entry (with its folders) below `dir`.
  Result Extract(int index, const std::string& dir, bool keepExisting = false);
  // Writes the entries whose names match one of the masks ('*', '?',
  // [set]; ASCII case ignored) or that `pick` chooses.
  Result Extract(const std::vector<std::string>& masks, const std::string& dir, bool keepExisting = false);
  Result Extract(const std::function<bool(const EntryInfo&)>& pick, const std::string& dir,
                 bool keepExisting = false);
  // One entry's data into memory.
  Result Read(int index, std::vector<uint8_t>& data);
  // One entry's data as a stream (see EntryReader). An index that is no
  // entry gives a reader whose first read returns 0 and whose Result says so.
  EntryReader OpenEntry(int index);
  // A symbolic link's target (empty for other entries).
  std::string LinkTarget(int index);
  // Decodes every entry and checks its CRC-32; writes nothing.
  Result Verify();

 private:
  friend class EntryReader;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tl::unzip
