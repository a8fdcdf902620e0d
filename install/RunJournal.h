// What one installation run changed on the machine, so that a run that
// fails or is cancelled can put everything back: the folders, files, links
// and registry key it created are removed, and the files it replaced get
// their original bytes back. Every step notes itself here BEFORE it
// changes anything; the originals of replaced files are copied into the
// run's private folder and stay there until the run is committed or
// rolled back. What existed before the run and was not touched stays.
//
// The journal is kept on disk as well (Persist): one line per change,
// written and flushed before the change is made, in the run's private
// folder, and named in a machine-wide list of runs in progress. A run that
// dies (killed, power lost) leaves it there, and the next run undoes what
// it did before anything else (Recovery.h). Nobody but administrators can
// write to that list or into the private folder, and each journal carries
// a random token that only the list and the journal itself hold: a journal
// someone else put in a folder of that name is not acted upon.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

namespace install {

class RunJournal {
 public:
  // `originals_folder` (ending in '\') receives the copies of replaced
  // files; only this run can write there.
  explicit RunJournal(std::wstring originals_folder = L"");
  ~RunJournal();
  RunJournal(const RunJournal&) = delete;
  RunJournal& operator=(const RunJournal&) = delete;
  void SetOriginalsFolder(std::wstring folder) { originals_ = std::move(folder); }

  // From now on every change is also written to `file` (created here; it
  // must not exist) before it is made, and the file is entered in the
  // list of runs in progress. Called before anything is noted. False when either
  // cannot be done.
  bool Persist(const std::wstring& file, const std::wstring& installation_folder);
  // Takes up the journal `file` a dead run left, if its token is `token`;
  // false when the file cannot be read or is not that run's. A rollback
  // then undoes its changes, and what cannot be undone stays in it.
  bool Resume(const std::wstring& file, const std::wstring& token);
  // The installation folder a persisted journal names.
  const std::wstring& InstallationFolder() const { return installation_folder_; }

  // Notes every folder of `path` (with or without a trailing '\') that
  // does not exist yet, outermost first: the run is about to create them.
  void BeforeCreatingFolders(const std::wstring& path);
  // Notes a file the run is about to write or delete. A new file is noted
  // for deletion; an existing one is copied into the originals folder
  // first. False (with GetLastError set) when that copy could not be made:
  // the caller must then leave the file alone.
  bool BeforeWritingFile(const std::wstring& path);
  // Notes a file the run has just created under a name it chose itself.
  void CreatedFile(const std::wstring& path);
  // Notes a folder's attributes before the run changes them.
  void BeforeChangingAttributes(const std::wstring& path);
  // Notes a key below HKEY_LOCAL_MACHINE before the run writes `values`
  // into it: a new key is noted for deletion, an existing one keeps its
  // old values (or their absence) for restoring.
  void BeforeWritingKey(const std::wstring& subkey, const std::vector<std::wstring>& values);

  // Undoes every noted change, the last first. Returns what could not be
  // undone (paths and key names); empty when the machine is as it was.
  std::vector<std::wstring> Rollback();
  // The run is complete: nothing is undone any more, the originals go.
  void Commit();
  bool Empty() const { return entries_.empty(); }

  // The list of runs in progress: journal file -> token.
  struct Pending {
    std::wstring file;
    std::wstring token;
  };
  static std::vector<Pending> PendingJournals();
  // Takes a journal off the list (one that cannot be read any more).
  static void Unlist(const std::wstring& file);

 private:
  enum class Kind { Folder, NewFile, ReplacedFile, Attributes, NewKey, KeyValue };
  struct Entry {
    Kind kind;
    std::wstring path;      // file, folder or key
    std::wstring original;  // the copy of a replaced file; the value name
    DWORD attributes = 0;
    bool existed = false;  // the value existed before
    DWORD type = 0;
    std::vector<BYTE> data;
    bool kept = false;  // not undone by a rollback: stays in the journal
  };
  // Whether a file or key is noted already (replaced twice in one run: the
  // first copy is the original).
  bool Noted(const std::wstring& path) const;
  void Note(Entry e);
  // Writes `e` to the journal's file (when persisted), then keeps it.
  void Add(Entry e);
  bool WriteLine(const Entry& e);
  // Replaces the file's entries by those kept (not undone).
  void Rewrite();
  // The journal's file and its place in the list go.
  void Forget();
  void Clear();
  bool Undo(const Entry& e);
  void DropOriginals();

  std::wstring originals_;
  std::vector<Entry> entries_;
  std::set<std::wstring> folders_;  // noted folders, lower case
  std::set<std::wstring> noted_;    // noted files and keys, lower case
  unsigned next_original_ = 0;
  // The persisted journal: its file (kept open), token and folder.
  std::wstring file_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::wstring token_;
  std::wstring installation_folder_;
};

}  // namespace install
