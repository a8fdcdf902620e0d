// The ZIP reader component: TZipCommon -> TDecompressClass -> TUnBase -> TUnZip.
//
// Settings are public members with their defaults; events are std::function
// members called only when set. Engine text is UTF-8; paths use '\'.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "unzip/crypto.h"
#include "unzip/decoder_io.h"
#include "unzip/spanning.h"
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
  const std::string& VolumeName() const { return fVolumeName; }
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

  // ---- identification ----
  virtual TArcType GetArcType(TStream32& s);
  int64_t GetCentralDirOffset(TStream32& s, int64_t beginPos, int64_t endPos);
  int64_t GetLocalDirOffset(TStream32& s, bool& encrypted);
  TArcType isSFX(TStream32& s);
  uint32_t doByteSearch(TStream32& s, TArcType& fat, uint32_t startOffset);
  TArcType ClassifySignature(TStream32& s, bool embedded, uint32_t sig);
  TArcType IsSpannedSet();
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
  void doBranchProgress(int64_t fileCurrent, int64_t fileTotal, int64_t archiveTotal);
  void ProgressProc(uint8_t byFile, uint8_t byArchive);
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
  // This extractor's working key triples (the seeds are process-wide).
  TWorkingKeys WorkingKeys;

  // Working records.
  TCentral64Hdr Central64Hdr;
  TAesHeader AesHeader;
  TPkAesHeader PkAesHeader;
  TInflateRec InflateRec;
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

  std::string fArchiveFile;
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

class TDecompressClass : public TZipCommon {
 public:
  bool CreateStoredDirs = false;
  bool RestoreFileAttr = true;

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

class TUnBase : public TDecompressClass {};

class TUnZip : public TUnBase {
 public:
  TUnZip();
  ~TUnZip() override;

  TSeedKeys SeedDataKeys{skDataKeys};
  TSeedKeys SeedHeaderKeys{skHeaderKeys};

  // Method pointers, bound by the constructor to this object's own steps.
  std::function<void(TStream32*& in, TStream32* out)> ProcessHeaders;
  std::function<bool(TStream32*& in, TStream32* out, uint32_t fileAttr, int index)> OpenAndExtractFile;
  std::function<TEncryptionMethod(uint16_t bitFlag)> GetEncryptionMethod;

  virtual TEncryptionMethod DoGetEncryptionMethod(uint16_t bitFlag);
  bool ExtractFile(const std::string& fName, TStream32*& inStream, TStream32* outStream, const TInflateRec& irec,
                   int index);

 protected:
  void _Extract(TStream32*& inStream, TStream32* outFile) override;
  bool CheckEncryptionHeader(uint8_t* buf25) override;
  virtual void DoProcessHeaders(TStream32*& in, TStream32* out);
  virtual bool DoOpenAndExtractFile(TStream32*& in, TStream32* out, uint32_t fileAttr, int index);
  int WalkCentral(TStream32& s);
  int WalkLocal(TStream32& s);
  void LocalLoop(TStream32*& in, TStream32* out);
  bool LocalHeaderAt(TStream32& s, int64_t offset);
  void DeflateDriver(TStream32*& in, TStream32* out);
  void Deflate64Decoder(TStream32& in, TStream32* out);
  // Callbacks for our own decoders (Deflate64, Implode): input counted
  // against the packed size into readSoFar, output through the write block,
  // file and archive percentages after every write.
  tl::DecoderIo PackedStreamIo(TStream32& in, TStream32* out, int64_t& readSoFar);
  // The legacy methods and BZip2 (legacy_methods.cpp, bzip2.cpp).
  struct LegacyGlue;
  void ShrinkDecoder(TStream32& in, TStream32* out);
  void ReduceDecoder(TStream32& in, TStream32* out, int factor);
  void ImplodeDecoder(TStream32& in, TStream32* out);
  void BZip2Decoder(TStream32& in, TStream32* out);

  // Split and spanned sets (spanning.cpp). `offset` is where, on the volume
  // asked for, the next header lies: the host's disk is checked against it.
  friend class TDiskSpannObj;
  TDiskSpannObj DiskSpannObj;
  bool BeginSpannedRun(TStream32*& in);
  void EndSpannedRun();
  bool NextVolume(TStream32*& in, int64_t offset);
  bool SwitchVolume(TStream32*& in, uint32_t diskWithThisFile, int64_t offset);
  bool OpenSplitVolume(TStream32*& in, uint32_t number);
  std::string VolumeFileName(uint32_t number) const;

  struct ListItem {
    TUnBaseFileInfo loc;
    TCentral header;
    bool hasHeader = false;
    std::string name;  // as decoded from the directory
  };
  std::vector<ListItem> HeaderList;
  const TUnBaseFileInfo* pUBFI = nullptr;
  std::unique_ptr<TFileStream32> fVolumeStream;
  int fCurrentVolume = -1;

 public:
  // The inflater and its input buffer live as long as the extractor, so
  // that small entries do not pay for setting them up again.
  struct Inflater;
  std::unique_ptr<Inflater> fInflater;
};

}  // namespace tl::unzip
