// TDecompressClass: the extraction operations, the run driver, the output
// side (begin decision, output files, dates, verdict) and the password phase.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>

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
  bool doOnBegin(bool bypassReturnTrue);
  bool Open_OutFile(const std::string& fileName, const std::string& originalFileName);
  // Output folders of a run: each is created (or found) once, and later
  // files in it cost no look at the folder. A folder the run made itself
  // held nothing before, so a file in it exists only when the run wrote it:
  // no look at the file either.
  bool EnsureFolder(const std::string& folder);
  bool OutputMayExist(const std::string& fileName) const;
  std::unordered_set<std::string> fReadyFolders, fNewFolders, fWrittenInNewFolders;
  void CloseAndSetDate(const std::string& fileName, uint32_t dt, uint32_t fa);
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
