// tl::unzip::Archive: the common case of the engine in a few calls.
//
//   tl::unzip::Archive a("product.zip");          // throws ArchiveError
//   a.SetPassword("secret");                      // for encrypted entries
//   a.SetProgress([](int percent) { ... });       // 0..100, may be called often
//   a.SetCancel([] { return userPressedStop; });  // asked as the work goes on
//   for (const auto& e : a.Entries()) ...;        // name, sizes, method, ...
//   tl::unzip::Result r = a.ExtractAll("out");    // or Extract(i, dir), Read(i, bytes), Verify()
//   if (!r.Ok()) for (const auto& p : r.problems) ...;
//
// Errors: an archive that cannot be opened (missing, unreadable, not a ZIP
// archive) throws ArchiveError from the constructor. Everything after that
// is a value: each operation returns a Result with the entries that passed
// and one Problem per report (a damaged entry, a wrong password, a file that
// could not be created, ...); the operation goes on with the next entry, as
// the engine does. Nothing is ever written outside the destination folder.
//
// An Archive is used from one thread at a time; several Archive objects may
// work at once on different threads. Built on TUnZip (unzip/unzip.h), which
// stays available for everything else the engine offers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tl::unzip {

class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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
  uint32_t dosDateTime = 0;  // local time: date in the high word, time in the low
};

struct Problem {
  std::string entry;    // the entry or file concerned (may be empty)
  std::string message;  // what went wrong, in words
  int code = 0;         // the engine's message number
};

struct Result {
  int passed = 0;                 // entries written (or verified) whose CRC-32 matched
  int failed = 0;                 // entries that were tried and did not pass
  std::vector<Problem> problems;  // in the order they arose
  bool cancelled = false;
  bool Ok() const { return failed == 0 && problems.empty() && !cancelled; }
};

class Archive {
 public:
  explicit Archive(const std::string& path);
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  void SetPassword(const std::string& password);
  // Percent of the archive's data done, rising.
  void SetProgress(std::function<void(int percent)> progress);
  // Asked before every block of output; true stops the operation (the
  // entry at hand fails, later entries are not tried).
  void SetCancel(std::function<bool()> cancel);

  // The entries in the archive's order (read once, on the first call).
  const std::vector<EntryInfo>& Entries();

  // Writes every entry below `dir` (created when missing); an existing
  // file is replaced unless `keepExisting`.
  Result ExtractAll(const std::string& dir, bool keepExisting = false);
  // Writes one entry (with its folders) below `dir`.
  Result Extract(int index, const std::string& dir, bool keepExisting = false);
  // One entry's data into memory.
  Result Read(int index, std::vector<uint8_t>& data);
  // Decodes every entry and checks its CRC-32; writes nothing.
  Result Verify();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tl::unzip
