// What one installation run changed on the machine, so that a run that
// fails or is cancelled can put everything back: the folders, files, links
// and registry key it created are removed, and the files it replaced get
// their original bytes back. Every step notes itself here BEFORE it
// changes anything; the originals of replaced files are copied into the
// run's private folder and stay there until the run is committed or
// rolled back. What existed before the run and was not touched stays.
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
  void SetOriginalsFolder(std::wstring folder) { originals_ = std::move(folder); }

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
  };
  // Whether a file or key is noted already (replaced twice in one run: the
  // first copy is the original).
  bool Noted(const std::wstring& path) const;
  void Note(Entry e);
  bool Undo(const Entry& e);
  void DropOriginals();

  std::wstring originals_;
  std::vector<Entry> entries_;
  std::set<std::wstring> folders_;  // noted folders, lower case
  std::set<std::wstring> noted_;    // noted files and keys, lower case
  unsigned next_original_ = 0;
};

}  // namespace install
