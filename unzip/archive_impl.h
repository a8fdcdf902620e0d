// The inside of tl::unzip::Archive (archive.cpp, archive_reader.cpp): one
// TUnZip, the operation under way and what it has found so far.
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "unzip/archive.h"
#include "unzip/unzip.h"

namespace tl::unzip {

// The engine as the facade drives it: from a stream of the facade's when
// the archive is not a path, and with the directory's extra fields and
// comments kept while the entries are listed.
class FacadeUnZip : public TUnZip {
 public:
  TStream32* source = nullptr;  // memory or the caller's Source; null: ArchiveFile
  bool keepCentralTails = false;
  // Extra field and comment of each central header read, in the
  // directory's order (fDirectoryOffsets gives their local header).
  struct CentralTail {
    std::string extra, comment;
  };
  std::vector<CentralTail> centralTails;

  // Identifies `source`; the archive kind found.
  TArcType IdentifySource();
  // One engine run writing by `wm` (to `out` for a stream route).
  int Run(TFileAccessMethod wm, TStream32* out);
  // What the directory said of the entry of that walk index (null when the
  // entry was found by its local header alone).
  const CentralTail* TailOf(int index) const;
  const TCentral* CentralOf(int index) const;

 protected:
  void ReadExtraField(TStream32& s, int length, bool central) override;
};

struct Archive::Impl {
  FacadeUnZip z;
  std::unique_ptr<TStream32> source;  // for memory and Source archives
  std::function<void(int)> progress;
  std::function<bool()> cancel;
  std::function<std::optional<std::string>(const std::string&)> askPassword;
  std::function<bool(const EntryInfo&, const std::string&)> replace;
  bool passwordSet = false;
  std::vector<EntryInfo> entries;
  std::map<int, size_t> byIndex;  // walk index -> position in entries
  std::vector<Problem> listProblems;
  TCommentStream commentStream;  // the archive comment, filled in by identification
  int currentIndex = -1;         // the walk index of the entry at hand
  bool listed = false;
  bool listing = false;  // no progress while the entries are listed

  // The operation under way.
  struct Operation {
    Result result;
    std::set<std::string> failedEntries, passedEntries;
    std::set<std::string> explained;  // entries whose failure has its problem
    bool diskFullSaid = false;
    bool passwordConfirmed = false;  // an encrypted entry passed its check
    std::exception_ptr thrown;  // by a callback of the caller's
    bool keepExisting = false;
  };
  Operation* op = nullptr;

  Impl();
  // Takes a memory or Source archive and identifies it; ArchiveError when
  // it is no ZIP archive this can read.
  void OpenSource(std::unique_ptr<TStream32> stream, const char* what);
  // Runs `engine` over the entries `wanted` chooses (all when empty) and
  // gives the Result; a callback's exception leaves here.
  Result Run(const std::function<void()>& engine, const std::function<bool(int)>& wanted, bool keepExisting = false);
  Result ExtractTo(const std::string& dir, const std::function<bool(int)>& wanted, bool keepExisting);
  // The Result of an operation on an index that is no entry.
  static Result NoEntry(const std::string& what);
  bool IsEntry(int index);
  void List();
  // Runs `f` (a callback of the caller's); an exception stops the run.
  template <typename F>
  auto Guarded(F&& f) -> decltype(f());

 private:
  void OnReport(TZipCommon& s, const std::string& file, const std::string& ext, int code);
  EntryInfo Describe(uint32_t fileAttr, int index);
};

template <typename F>
auto Archive::Impl::Guarded(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (...) {
    if (op && !op->thrown) op->thrown = std::current_exception();
    z.SetCancel(true);
    return decltype(f())();
  }
}

}  // namespace tl::unzip
