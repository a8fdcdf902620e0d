// The base of the ZIP reader component (TZipCommon): settings, events, the
// header records of the current archive, identification, block routines,
// CRC, progress, errors and selection.
//
// Settings are public members with their defaults; events are std::function
// members called only when set. Engine text is UTF-8; paths use '\'.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "unzip/crypto.h"
#include "unzip/diskmanager.h"
#include "unzip/streams.h"
#include "unzip/types.h"

namespace tl::unzip {

// The engine's exception: its message is a message-table text.
class E_RAISE : public std::runtime_error {
 public:
  E_RAISE(int code, const std::string& text) : std::runtime_error(text), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

// The stream-write exception that leaves the Deflate driver.
class EWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file-open exception of the ArchiveFile setter.
class EFOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Modification times an entry's extra fields carry (UTC), besides its DOS
// date and time (local time, two-second steps).
struct TExtraTimes {
  bool hasUnix = false;  // extended timestamp (0x5455): whole seconds
  bool hasNtfs = false;  // NTFS times (0x000A): 100-nanosecond steps
  platform::FileTime unixTime, ntfsTime;
  // The finer one where both are there.
  bool Best(platform::FileTime* t) const {
    if (hasNtfs) *t = ntfsTime;
    else if (hasUnix) *t = unixTime;
    return hasNtfs || hasUnix;
  }
  // Fields missing here taken from `other` (the directory's copy).
  void FillFrom(const TExtraTimes& other) {
    if (!hasUnix && other.hasUnix) {
      hasUnix = true;
      unixTime = other.unixTime;
    }
    if (!hasNtfs && other.hasNtfs) {
      hasNtfs = true;
      ntfsTime = other.ntfsTime;
    }
  }
};

// Percentage rule: round(A * 100 / B) with ties to even, clamped to 0..100.
uint8_t Pct(int64_t a, int64_t b);

// Stopwatch that can leave out time spent waiting on the user.
class TZipTimer {
 public:
  void Start();
  void Stop();
  void Suspend();
  void Resume();
  float ElapsedTime = 0;
  uint32_t t1 = 0, t2 = 0, t3 = 0;

 private:
  int depth_ = 0;  // pauses open
};

// Mask matching: '*' any run, '?' any one character, [set] / [!set] / [a-z],
// ASCII case ignored.
bool MatchesMask(const std::string& name, const std::string& mask);

class TZipCommon;
class TWinZipAes;
struct TWinZipAesDeleter {
  void operator()(TWinZipAes* p) const;
};

struct TZipEvents {
  using Sender = TZipCommon&;
  std::function<void(Sender)> OnActivate, OnDeactivate;
  std::function<void(Sender, float)> OnElapsedTime;
  std::function<void(Sender, uint8_t byFile, uint8_t byArchive)> OnProgress;
  std::function<void(Sender, const std::string& fileName, const std::string& extMsg, const std::string& volumeId,
                     int code)>
      OnError;
  std::function<void(Sender, const std::string& fileName, int count, bool& extract)> OnBegin;
  std::function<void(Sender, const std::string& fileName, bool crcPass)> OnEnd;
  std::function<void(Sender, const std::string& fileName, std::string& newFileName, TOverwriteMode& mode)>
      OnFileExists;
  std::function<void(Sender, const std::string& fileName, std::string& newFileName)> OnRenameFile;
  std::function<void(Sender, const std::string& fileName)> OnExcludeFile;
  std::function<void(Sender, const TLocal&, const TCentral&, const TUnBaseFileInfo&, TStream32&)> OnSkipFile;
  std::function<void(Sender, TStream32&)> OnGetStream;
  std::function<void(Sender, const std::string& protectedDir, std::string& userDir, bool& cancel)> OnLimitedUser;
  std::function<void(Sender, const std::string& fileName, std::string& password, TSeedKeyRecord& headerKeys,
                     TSeedKeyRecord& dataKeys, bool& tryAgain)>
      OnGetPassword;
  std::function<void(Sender, bool& cancel)> OnGetNewPassword;
  std::function<void(Sender, const std::string& fileName, bool& abort)> OnPasswordFailed;
  std::function<void(Sender, THeaderTypeState, bool& cancel)> OnCorruptZipHeader;
  // Spanned and split sets: the host answers the volume requests.
  std::function<void(Sender, std::string& volumeName, int volumeNumber, bool& cancel)> OnNextVolume;
  std::function<void(Sender, bool& cancel)> OnGetZipFirstDisk, OnGetZipLastDisk;
  std::function<void(Sender, const std::string& volumeName, bool& cancel)> OnGetZipNextDisk;
  std::function<void(Sender, bool& abort)> OnDiskInDrvErr, OnDiskWriteProtectErr;
  // Declared and stored; no extraction raises them.
  std::function<void(Sender)> OnChangeArchive, OnDeleteFile, OnInsertDisk, OnNestedTarFile, OnRead, OnReadBegin,
      OnReadEnd, OnRemoveTempfile, OnTmpFileProgress, OnTmpFileMoveBegin, OnTmpFileMoveEnd;
};

// Header records of the current archive and the header utilities.
class THeaderBase {
 public:
  virtual ~THeaderBase() = default;

  TLocal LocalZipHeader;
  TCentral CentralZipHeader;
  TEnd EndZipHeader;
  TEndExt64 EndZipHeader64;
  TWZipLocator WZipLocator;
  TWZip_END64 WZip_End64;
  THeaderTypeState HeaderTypeState;
  int64_t FLOF = 0;
  int64_t fOffsetStart = -1;
  uint32_t ZipSFX_OffsetAdjustment = 0;
  uint32_t fArchiveDate = kDosDateFloor;
  int VolumeNumber = -1;
  bool EncryptHeaders = false;  // writing side only

  bool HeaderStateIsBlank() const {
    return HeaderTypeState.bits == 0 || HeaderTypeState.Only(htSfx);
  }
  // What identification found about the archive as a whole, taken and put
  // back in one piece around work that may change it.
  struct TFound {
    TEnd end;
    TEndExt64 end64;
    TWZipLocator locator;
    TWZip_END64 zip64End;
    THeaderTypeState state;
    int64_t lof, offsetStart;
    uint32_t adjustment;
  };
  TFound Found() const {
    return {EndZipHeader, EndZipHeader64, WZipLocator, WZip_End64,
            HeaderTypeState, FLOF, fOffsetStart, ZipSFX_OffsetAdjustment};
  }
  void Restore(const TFound& f) {
    EndZipHeader = f.end;
    EndZipHeader64 = f.end64;
    WZipLocator = f.locator;
    WZip_End64 = f.zip64End;
    HeaderTypeState = f.state;
    FLOF = f.lof;
    fOffsetStart = f.offsetStart;
    ZipSFX_OffsetAdjustment = f.adjustment;
  }
  // Decodes a stored name (UTF-8 when well formed and not plain ASCII,
  // else the OEM or ANSI code page).
  static std::string DecodeUTF8Str(TArcType arcType, const TCentral* header, bool textOnly, TUnicodeFilenames uf,
                                   bool forceOem, const std::string& raw);
};

class TZipCommon : public THeaderBase, public TZipEvents {
 public:
  TZipCommon();
  ~TZipCommon() override;
  TZipCommon(const TZipCommon&) = delete;
  TZipCommon& operator=(const TZipCommon&) = delete;

  // ---- settings ----
  const std::string& ArchiveFile() const { return fArchiveFile; }
  // The volume not found when ArchiveFile named the first of numbered
  // volumes with one missing between the others (the archive was then not
  // identified); empty otherwise.
  const std::string& MissingVolume() const { return fMissingVolume; }
  virtual void SetArchiveFile(const std::string& value);
  TArcType ArcType() const { return fArcType; }
  virtual void SetArcType(TArcType t) { fArcType = t; }
  const std::string& ExtractDir() const { return fExtractDir; }
  void SetExtractDir(const std::string& value);
  const std::vector<std::string>& FileSpec() const { return fFileSpec; }
  std::vector<std::string>& FileSpecList() { return fFileSpec; }
  void SetFileSpec(const std::vector<std::string>& v);
  const std::vector<std::string>& ExcludeSpec() const { return fExcludeSpec; }
  void SetExcludeSpec(const std::vector<std::string>& v);
  bool RecurseDirs = true;
  bool UseStoredDirs = true;
  bool ConfirmOverwrites = false;
  TOverwriteMode OverwriteMode = omOverwrite;
  TDateAttribute DateAttribute = daFileDate;
  const std::string& Password() const { return fPassword; }
  void SetPassword(const std::string& ansi);
  std::vector<std::string> Passwords;  // UTF-8; converted to ANSI before use
  int PasswordAttempts = 3;
  TEncryptionMethod EncryptionMethod = emNone;
  virtual void SetEncryptionMethod(TEncryptionMethod m) { EncryptionMethod = m; }
  bool CheckDirPermissions = true;
  TUnicodeFilenames UnicodeFilenames() const { return fUnicodeFilenames; }
  void SetUnicodeFilenames(TUnicodeFilenames u) { fUnicodeFilenames = fForceOemEncoding ? ufOEM : u; }
  bool ForceOemEncoding() const { return fForceOemEncoding; }
  void SetForceOemEncoding(bool v);
  bool TranslateOemChar = false;
  TCpuType CpuType = cptAuto;
  bool AsciiTranslation = false;
  std::vector<std::string> ExcludedExtensions;

  bool Cancel() const { return *pCancel; }
  virtual void SetCancel(bool v);

  // ---- entry information and totals ----
  const std::string& FileName() const { return fFileName; }
  virtual void SetFileName(const std::string& decodedName);
  const std::string& GetActualFileName() const { return ActualFileName; }
  uint32_t CRC() const { return LocalZipHeader.ZC.CRC32; }
  bool Encrypted = false;
  int64_t PackedSize() const { return InflateRec.PackedSize; }
  int64_t UnpackedSize() const { return InflateRec.UnpackedSize; }
  int64_t TotalPackedSize() const { return fTotalPackedSize; }
  int64_t TotalUnpackedSize() const { return fTotalUnpackedSize; }
  // After a full disk stopped the run: the size of the file that did not
  // fit (its partial output is removed, so all of it is needed).
  int64_t SpaceNeeded() const { return fSpaceNeeded; }
  const std::string& VolumeName() const { return fVolumeName; }
  // Of the entry read last: percent of its size saved by compression, its
  // DOS date and time as days since 1899-12-30, attributes and maker.
  int Ratio() const;
  double Date() const { return DosDateTimeToDateTime(GlobalDate); }
  uint32_t ExternalAttr() const { return CentralZipHeader.ExternalAttr; }  // 0 without a directory
  uint16_t InternalAttr() const { return CentralZipHeader.InternalAttr; }
  uint16_t VersionMadeBy() const { return CentralZipHeader.VersionMadeBy; }
  uint8_t OSMadeBy() const { return static_cast<uint8_t>(CentralZipHeader.VersionMadeBy >> 8); }
  uint16_t MinVersion() const;
  // The method number as stored (99 for WinZip AES) and the name of the
  // method that decodes the data (for AES, the one the AES field names).
  uint16_t wCompressionMethod() const { return LocalZipHeader.ZC.CompressType; }
  std::string sCompressionMethod() const;
  int64_t LengthOfFile() const { return FLOF; }
  // Percent saved over all selected entries.
  int TotalRatio() const;
  // The encryption method of the current entry, judged from `Encrypted` and
  // the extra fields read last (PKWARE strong AES included). On a TUnZip the
  // method pointer of the same name hides it: reach it as
  // TZipCommon::GetEncryptionMethod().
  TEncryptionMethod GetEncryptionMethod() const;
  // The host's stream for the archive comment, filled in when ArchiveFile is
  // identified (nothing when it is not set).
  TCommentStream* MainCommentStream = nullptr;
  int Count = 0;
  int FilesToExtract = 0;
  uint8_t PercentByFile = 0;
  uint8_t PercentByArchive = 0;
  int64_t ProgressPosUnpacked = 0;
  int64_t ProgressPosPacked = 0;
  bool PasswordAttemptFailed = false;
  TZipTimer ZipTimer;
  TFileAccessMethod ReadMethod = faFile;
  TFileAccessMethod WriteMethod = faFile;
  bool WriteToFile() const { return WriteMethod == faFile || WriteMethod == faRun; }

  // Opens the archive `name` for reading: the file, or, for the first of
  // numbered volumes (name.001, name.002, ...), all of them as one stream.
  // Null when it cannot be opened; `missing` then names a volume not found.
  std::unique_ptr<TStream32> OpenArchiveStream(const std::string& name, uint32_t mode, std::string& missing);

  // ---- identification ----
  virtual TArcType GetArcType(TStream32& s);
  int64_t GetCentralDirOffset(TStream32& s, int64_t beginPos, int64_t endPos);
  int64_t GetLocalDirOffset(TStream32& s, bool& encrypted);
  TArcType isSFX(TStream32& s);
  bool ZipDirectoryChecksOut(TStream32& s);
  uint32_t doByteSearch(TStream32& s, TArcType& fat, uint32_t startOffset);
  TArcType ClassifySignature(TStream32& s, bool embedded, uint32_t sig);
  TArcType IsSpannedSet();
  // The end records found say the archive is one volume of several (the
  // locator counts the disks, the end record numbers them from 0).
  bool DeclaresSeveralDisks() const {
    return WZipLocator.SignAtr == kSigLocator ? WZipLocator.TotalNumberOfDisks > 1 : EndZipHeader.NumberOfThisDisk != 0;
  }
  // The archive, whose end record was found, is the last part of a split
  // set: its end records say so, or, when its directory is not in it, parts
  // name.z01, ... lie beside it (fPartsBeside).
  bool IsLastPartOfSet();
  // Info-ZIP ends a part early when a header does not fit in it; when that
  // puts the end records at the start of the last part, they keep the disk
  // numbers of the part before and count one disk fewer. The number of parts
  // found beside the last one then counts instead; 0 when the end records
  // count right.
  uint32_t fPartsBeside = 0;
  bool IsTarHeader(TStream32& s);
  TArcType IsTextEncoded(TStream32& s);
  static bool IsBzip2Header(const uint8_t* first10, size_t n);

  // ---- blocks, CRC, decryption ----
  virtual int64_t ReadBlock(TStream32& s, uint8_t* buf, bool isEncrypted, int crcWidth, int64_t n, TDataType dt);
  virtual int64_t ExtractWriteBlock(TStream32* out, uint8_t* buf, bool isEncrypted, int crcWidth, int64_t n,
                                    TDataType dt);
  void UpdateCrcBuffer(int size, const uint8_t* buf, int64_t n);
  void UpdateEncryptBuffer(bool isEncrypted, uint8_t* buf, int64_t n);
  // WinZip AES buffer step: authenticates and deciphers n bytes of the
  // current entry's data in place (nothing without an accepted password).
  virtual void AesDecryptBuffer(uint8_t* buf, int64_t n);
  // After an AES entry was decoded: checks the authentication code that
  // follows its data (and, for AE-1, the CRC-32 of what was written).
  bool AesEntryVerified(TStream32* in);
  int64_t Unstore(TStream32& in, TStream32* out, int bitSize, const std::string& volCount, const TInflateRec& ir);

  // ---- progress, errors ----
  // Where the percentages and the write-offs of entries not decoded go:
  // bound to ProgressProc and AdjustProgress, rebindable by a host.
  std::function<void(uint8_t byFile, uint8_t byArchive)> DoProgress;
  std::function<void(const TInflateRec&)> AdjustProgressProc;
  void doBranchProgress(int64_t fileCurrent, int64_t fileTotal, int64_t archiveTotal);
  void ProgressProc(uint8_t byFile, uint8_t byArchive);
  // Reports 100 % for the archive once a run went through all its entries.
  void FinishProgress();
  virtual void AdjustProgress(const TInflateRec& ir);
  // Progress from a stream's position (no extraction road calls these).
  void GlobalProgress(TStream32& sender);
  void TmpFileProgress(TStream32& sender);
  virtual void RaiseErrorStr(const std::string& fileName, const std::string& extMsg, const std::string& volumeId,
                             int code);
  void RaiseError(const std::string& fileName, const std::string& extMsg, const std::string& volumeId, int code);

  // ---- selection ----
  bool MatchesFileSpec(const std::string& name);
  bool MatchesExcludeSpec(const std::string& folder, const std::string& fileName, bool isFolder);

  // DOS date and time to days since 1899-12-30.
  virtual double DosDateTimeToDateTime(uint32_t v) const;

  // Extra field reader (local or central header).
  virtual void ReadExtraField(TStream32& s, int length, bool central);

  // Header cipher for a header with an enciphered signature.
  void DecipherHeader(uint8_t* afterSignature, size_t n);

  // The drive-information service of split and spanned sets.
  TDiskManager DiskManager{*this};

  // ---- operations of the component family that no extraction uses ----
  // Declared so that a host written for the whole family finds them; each
  // does what the comment says and nothing else.
  virtual int64_t CompressWriteBlock(TStream32* out, uint8_t* buf, bool isEncrypted, int crcWidth, int64_t n,
                                     TDataType dt);  // writes nothing: 0
  virtual TCustomSizeType CustomSizeType() const { return stBytes; }
  virtual void SetCustomSizeType(TCustomSizeType) {}
  virtual std::string VolumeNameOf(int number) const;  // the archive's own name
  virtual bool RequestNextVolume(std::string& volumeName, int number);  // OnNextVolume's answer
  virtual TPartType PartType() const { return ptNoSplit; }
  virtual void SetPartType(TPartType) {}
  virtual int64_t PartSize() const { return 65536; }
  virtual void SetPartSize(int64_t) {}
  virtual std::vector<std::string> VolumeSizeNames() const { return {}; }
  virtual void SetVolumeSizeNames(const std::vector<std::string>&) {}
  virtual void ExtraFieldPosition(int64_t) {}
  virtual void ClearExcludedExtensions() { ExcludedExtensions.clear(); }
  virtual bool doOnBeginCompress() { return false; }
  virtual std::string GetVolumeSizeInBytesStr() const { return {}; }
  virtual void TmpFileMoveFile() {}
  virtual void TmpFileMoveBegin() {}
  virtual void TmpFileMoveEnd() {}
  // This extractor's working key triples (the seeds are process-wide).
  TWorkingKeys WorkingKeys;

  // Working records.
  TCentral64Hdr Central64Hdr;
  TAesHeader AesHeader;
  TPkAesHeader PkAesHeader;
  TInflateRec InflateRec;
  // Of the extra field read last.
  TExtraTimes ExtraTimes;
  std::string UTF8Name;
  std::string ActualFileName;
  int64_t fFilePos = 0;
  uint32_t GlobalDate = 0;

 protected:
  friend class TDecompressStream;
  // Reads the fixed part of a local or central header at the stream's
  // position, deciphering it when its signature says so (the header key
  // stream is kept for the name). Returns the bytes read.
  int ReadHeader(TStream32& s, uint8_t* raw, int size, THeaderType kind, bool& enciphered);
  // Reads a stored name (at most 511 bytes kept) and skips the rest.
  void ReadName(TStream32& s, int len, bool enciphered);
  bool CheckDrive(const std::string& path);
  TStream32* OutStreamFor();
  // Identification step: hands the end record's place and the comment after
  // it (up to endPos) to MainCommentStream.
  void CopyArchiveComment(TStream32& s, uint32_t endSignature, int64_t directory, int64_t endRecord,
                          int64_t recordEnd, int64_t endPos);

  std::string fArchiveFile;
  std::string fMissingVolume;
  TArcType fArcType = atNA;
  std::string fExtractDir;
  std::vector<std::string> fFileSpec;
  std::vector<std::string> fExcludeSpec;
  std::string fPassword;
  TUnicodeFilenames fUnicodeFilenames = ufNone;
  bool fForceOemEncoding = false;
  bool fCancel = false;
  bool* pCancel = &fCancel;
  std::string fFileName;
  std::string fVolumeName;
  int64_t fTotalPackedSize = 0;
  int64_t fTotalUnpackedSize = 0;
  uint32_t fMaxAge = 0;
  bool fEncrypted = false;
  bool fNameRefused = false;
  // Why the name was refused, for the report ("" for the path rules).
  std::string fNameRefusal;
  // Output paths given out in this run, each with the stored name it came
  // from: two different stored names never share one file.
  std::map<std::string, std::string> fOutputNames;

  // A write of the current output came up short: the file is cut.
  bool fOutputCut = false;
  // A full disk stopped the run: one report says so, nothing after it.
  bool fRunStopped = false;
  int64_t fSpaceNeeded = 0;
  void StopForFullDisk();

  // Decoding state of the current entry.
  uint32_t Crc32Reg = 0xFFFFFFFF;
  // Bytes that entered the 32-bit register (an AES entry's written size).
  int64_t Crc32Bytes = 0;
  uint16_t Crc16Reg = 0;
  int64_t Bytes_To_Go = 0;
  int64_t RemainingOutput = 0;
  bool Deflate64Switch = false;

  // Output routing of a run.
  std::unique_ptr<TFileStream32> fOutFile;  // faFile, faRun
  TStream32* fUserOut = nullptr;            // stream routes
  TStreamHeaderList* fUserList = nullptr;   // memory / temporary containers
  uint8_t* fPointer = nullptr;              // faPointer
  int64_t fPointerLeft = 0;
  uint32_t pUBFIAttr = 0;  // attributes of the entry being opened
  // The 32 KB block buffer of the decoders, allocated once.
  uint8_t* ChunkBuffer();
  std::unique_ptr<uint8_t[]> fChunk;
  TStream32* Global_inStream = nullptr;
  // The WinZip AES state of the entry being extracted (per extractor).
  std::unique_ptr<TWinZipAes, TWinZipAesDeleter> fAes;
};

}  // namespace tl::unzip
