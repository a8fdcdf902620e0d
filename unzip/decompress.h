// TDecompressClass: the extraction operations, the run driver, the output
// side (begin decision, output files, dates, verdict) and the password phase.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "unzip/zipcommon.h"

namespace tl::unzip {

class TDecompressClass : public TZipCommon {
 public:
  bool CreateStoredDirs = false;
  bool RestoreFileAttr = true;
  // Other extractors write into the same folders at the same time (sharing
  // one archive out): a folder this one made may hold their files, so an
  // output file is always looked for before it is written.
  bool SharedOutput = false;

  int Extract();
  int ExtractToRun();
  int ExtractToVerify();
  int ExtractToNul();
  int ExtractToSearch();
  int ExtractToMemoryStream(TDecompMemoryStream* memStrm);
  int ExtractToTempStream(TDecompTempStream* tempStrm);
  int ExtractToAnyStream(const std::string& fileName, TStream32* strm);
  int ExtractToFileStream(const std::string& fileName, TFileStream32* strm);
  // Uses the input stream set with SetInputStream (nothing is opened).
  int ExtractStreamToStream(const std::string& fileName, TStream32* strm);
  // Writes the entry into the caller's block of `size` bytes; output beyond
  // the block is refused as a short write.
  int ExtractToPointer(const std::string& fileName, void* p, int64_t size);
  int ExtractStreamToDisk(TStream32& srce);
  void SetInputStream(TStream32* s) { Global_inStream = s; }

  bool CheckExtractDirAccess(std::string& dir);

 protected:
  int UnBase_Execute(TStream32* inStream, TStream32* outStream);
  int RunWithArchive(TFileAccessMethod wm, TStream32* out);
  int RunForOneName(TFileAccessMethod wm, const std::string& fileName, TStream32* strm);
  virtual void _Extract(TStream32*& inStream, TStream32* outFile) {
    (void)inStream;
    (void)outFile;
  }
  virtual bool CheckEncryptionHeader(uint8_t* buf25) {
    (void)buf25;
    return false;
  }
  virtual bool doOnEnd(int bitSize, uint32_t crc);
  // The check doOnEnd gives its verdict by.
  bool CrcMatches(int bitSize, uint32_t crc) const;
  bool doOnBegin(bool bypassReturnTrue);
  bool Open_OutFile(const std::string& fileName, const std::string& originalFileName);
  // Output folders of a run: each is created (or found) once, and later
  // files in it cost no look at the folder. A folder the run made itself
  // held nothing before, so a file in it exists only when the run wrote it:
  // no look at the file either.
  bool EnsureFolder(const std::string& folder);
  bool OutputMayExist(const std::string& fileName) const;
  std::unordered_set<std::string> fReadyFolders, fNewFolders, fWrittenInNewFolders;
  // Closes the output and, when the entry passed, gives it its date and
  // attributes and then its name (output_file.cpp). False when the output
  // could not take its name (reported).
  bool CloseAndSetDate(const std::string& fileName, uint32_t dt, uint32_t fa, bool passed);

  // ---- output files (output_file.cpp) ----
  // An output file is written under a temporary name in its folder and
  // renamed over the old file only once it passed its check: a failed,
  // cancelled or cut entry leaves the old file as it was, and a partial
  // file never has the final name (nor the entry's date).
  // `mayExist`: a file may be at fileName (OutputMayExist, asked before the
  // folder was made).
  bool OpenFileOutput(const std::string& fileName, bool mayExist);
  // Closes and removes the output under way, if any.
  void DiscardOutFile();
  std::string fOutTempName;
  // Why the output could not be opened, in the system's words (the extra
  // text of the report).
  std::string fOpenRefusal;
  // The entry is a symbolic link (Unix made, mode S_IFLNK): its data is the
  // link's target.
  bool fOutIsLink = false;
  // The entry was refused after it was decoded (a link leading out of the
  // extraction folder): reported, and no CRC failure is reported after it.
  bool fEntryRefused = false;
  bool FinishLink(const std::string& fileName);
  // A link that is not made: the file holding its target, as the entry's
  // data stands, and a report saying so with `why`.
  bool WriteLinkAsFile(const std::string& fileName, const std::string& why);
  // Whether `target`, as a link at `fileName`, stays inside the extraction
  // folder; *why says what is wrong when it does not.
  bool LinkStaysInside(const std::string& fileName, const std::string& target, std::string* why);
  // A folder on the way to `folder` below the extraction folder that is a
  // symbolic link ("" when none): nothing is written through a link.
  std::string LinkOnTheWay(const std::string& folder);
  std::unordered_set<std::string> fPlainFolders;
  // Folders whose leftovers of killed runs (their ".tlz….part" files) this
  // run has removed: once per folder, when it first writes there.
  std::unordered_set<std::string> fSweptFolders;
  // The time an entry's output gets (extra fields, else the DOS time, as
  // DateAttribute says).
  bool EntryTime(uint32_t dt, platform::FileTime* t) const;
  // Unix permission bits of a Unix-made entry (0 when it carries none).
  uint32_t UnixModeOf(uint32_t fa) const;
  // Stored folders get their times and modes after their contents are
  // written (writing a file changes its folder's time).
  struct FolderToFinish {
    std::string path;
    platform::FileTime time;
    bool hasTime = false;
    uint32_t mode = 0;
  };
  std::vector<FolderToFinish> fFoldersToFinish;
  void NoteFolder(const std::string& path, uint32_t dt, uint32_t fa);
  void FinishFolders();
  bool RequestPassword(TStream32& infile);
  virtual bool RequestAesPassword(TStream32& infile);
  // One WinZip AES set-up with the current Password.
  bool AesTryPassword(TStream32& infile);
  // The candidates in order: the current Password, the Passwords list, then
  // OnGetPassword; `check` tries the current Password.
  bool SearchPassword(const std::function<bool()>& check);
  void ResetExtractState();
  bool TryPassword(uint8_t* buf25);
};

}  // namespace tl::unzip
