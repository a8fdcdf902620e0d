// Kinds, records and small value types of the ZIP reader.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace tl::unzip {

// The order matters: IsRecognised counts every kind after atUnknown as recognised, so a kind added
// after it is recognised too.
enum TArcType {
  atNA, atUnsupported, atFileOpenErr, atUnknown, atAce, atAceExe, atArc, atArcExe, atArj, atArjExe,
  atB64, atBh, atBhExe, atBz2, atCab, atCabExe, atGZip, atHA, atJar, atJarExe, atLha, atLhaExe,
  atLzh, atLzhExe, atMsGZ, atPak, atPakExe, atRar, atRarExe, atTar, atTarGz, atTarBz, atUUE,
  atZip, atZipExe, atZipDS, atZipMV, atZoo, at7Zip
};
const char* ArcTypeName(TArcType t);
inline bool IsRecognised(TArcType t) { return t > atUnknown; }
inline bool IsZipFamily(TArcType t) { return t == atJar || t == atJarExe || t == atZip || t == atZipExe; }
// Adds atZipDS and atZipMV to the four kinds of IsZipFamily.
inline bool IsZipType(TArcType t) { return IsZipFamily(t) || t == atZipDS || t == atZipMV; }

enum THeaderType { htLocal, htCentral, htEnding, htLocator, htEnding64, htSfx, htNone };
// A set of THeaderType.
struct THeaderTypeState {
  // One bit per THeaderType; the seven values fit in eight bits. For example, Of({htLocal,
  // htCentral}).bits is 3, Has(htLocal) is true and Only(htLocal) is false.
  uint8_t bits = 0;
  void Add(THeaderType t) { bits |= static_cast<uint8_t>(1u << t); }
  bool Has(THeaderType t) const { return bits & (1u << t); }
  bool Only(THeaderType t) const { return bits == (1u << t); }
  void Clear() { bits = 0; }
  bool operator==(const THeaderTypeState&) const = default;
  static THeaderTypeState Of(std::initializer_list<THeaderType> l) {
    THeaderTypeState s;
    for (auto t : l) s.Add(t);
    return s;
  }
};

enum TEncryptionMethod {
  emAes1_128, emAes1_192, emAes1_256, emAes2_128, emAes2_192, emAes2_256, emZip_V2,
  emPkAes1_128, emPkAes1_192, emPkAes1_256, emPkAes2_128, emPkAes2_192, emPkAes2_256,
  emNone, emUnsupported
};
// Relies on the six emAes values coming first: emZip_V2 is 6 and fails the test.
inline bool IsWinZipAes(TEncryptionMethod m) { return m <= emAes2_256; }

enum TFileAccessMethod {
  faFile, faMemoryStream, faUserStream, faTempStream, faPointer, faNul, faSearch, faVerify,
  faAppend, faArchiveStream, faRun, faSkip
};
enum TOverwriteMode { omOverwrite, omSkip };
enum TDateAttribute { daFileDate, daSysDate, daMaxFileDate };
enum TUnicodeFilenames { ufNone, ufUTF8, ufOEM };
enum TCpuType { cptAuto, cpt80486, cptPentium };
enum TDataType { dtHeader, dtData };
// Volume sizes of the writing side; an extraction knows only these defaults.
enum TCustomSizeType { stBytes, stKBytes, stMBytes };
enum TPartType { ptNoSplit, ptSplit, ptSpan };

// Signatures.
constexpr uint32_t kSigLocal = 0x04034B50;
constexpr uint32_t kSigCentral = 0x02014B50;
constexpr uint32_t kSigEnd = 0x06054B50;
constexpr uint32_t kSigEndVariant64 = 0x06055B50;
constexpr uint32_t kSigEndVariant64Enc = 0x06055C50;
constexpr uint32_t kSigLocator = 0x07064B50;
constexpr uint32_t kSigEnd64 = 0x06064B50;
constexpr uint32_t kSigDescriptor = 0x08074B50;

// The byte order is fixed to little-endian whatever the host's is; p must hold 2 bytes (4 for
// Le32, 8 for Le64).
inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p) {
  // Each byte is widened to uint32_t before shifting, so a high byte of 0x80 or more is never
  // shifted into a signed int. Bytes 01 02 03 04 give 0x04030201.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
// Low word first: the 8 bytes 01 00 00 00 02 00 00 00 give 0x0000000200000001.
inline uint64_t Le64(const uint8_t* p) { return Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32); }

// Bytes 6..29 of a local header, repeated at offset 8 of a central header.
struct Tzc {
  // 2+2+4+4+4+4+2+2 = 24 bytes, the span of offsets 6..29.
  uint16_t BitFlag = 0;
  uint16_t CompressType = 0;
  // Time and date in one word; CheckEncryptionHeader takes bits 8..15 as the check byte when flag
  // bit 3 is set.
  uint32_t FileDate = 0;
  uint32_t CRC32 = 0;
  uint32_t PackedSize = 0;
  uint32_t UnpackedSize = 0;
  uint16_t FileNameLen = 0;
  uint16_t ExtraFieldLen = 0;
  void Parse(const uint8_t* p);
};

struct TLocal {
  // Only the fixed part, 4+2+24 = 30; the name and extra field follow, with their lengths in ZC.
  static constexpr int kSize = 30;
  uint32_t SignAtr = 0;
  uint16_t VersionNeededToExtract = 0;
  Tzc ZC;
  void Parse(const uint8_t* p);
};

struct TCentral {
  // 4+2+2+24+2+2+2+4+4 = 46 fixed bytes; the name, extra field and comment follow.
  static constexpr int kSize = 46;
  uint32_t SignAtr = 0;
  uint16_t VersionMadeBy = 0;
  uint16_t MinVerNum = 0;
  Tzc ZC;
  uint16_t CommentLen = 0;
  uint16_t DiskNumberStart = 0;
  uint16_t InternalAttr = 0;
  uint32_t ExternalAttr = 0;
  uint32_t RelativeOffsetOfLocalHeader = 0;
  void Parse(const uint8_t* p);
};

struct TEnd {
  static constexpr int kSize = 22;
  uint32_t SignAtr = 0;
  uint16_t NumberOfThisDisk = 0;
  uint16_t DiskWithStartOfCentral = 0;
  uint16_t EntriesOnDisk = 0;
  uint16_t TotalEntries = 0;
  uint32_t SizeOfCentralDir = 0;
  uint32_t CentralDirOffset = 0;
  uint16_t CommentLen = 0;
  void Parse(const uint8_t* p, int n = kSize);
};

// The engine's own 46-byte end record of its 64-bit header variant.
struct TEndExt64 {
  // 4+4+4+8+8+8+8+2 = 46 bytes.
  static constexpr int kSize = 46;
  uint32_t SignAtr = 0;
  uint32_t NumberOfThisDisk = 0;
  uint32_t DiskWithStartOfCentral = 0;
  uint64_t EntriesOnDisk = 0;
  uint64_t TotalEntries = 0;
  uint64_t SizeOfCentralDir = 0;
  uint64_t CentralDirOffset = 0;
  uint16_t CommentLen = 0;
  void Parse(const uint8_t* p);
};

struct TWZipLocator {
  static constexpr int kSize = 20;
  uint32_t SignAtr = 0;
  uint32_t DiskWithStartOfCentral = 0;
  uint64_t RelativeOffsetOfCentralHeader = 0;
  uint32_t TotalNumberOfDisks = 0;
  void Parse(const uint8_t* p);
};

struct TWZip_END64 {
  // 4+8+2+2+4+4+8+8+8+8 = 56 bytes.
  static constexpr int kSize = 56;
  uint32_t SignAtr = 0;
  uint64_t SizeOf_TWZIP_END64 = 0;
  uint16_t VersionMadeBy = 0;
  uint16_t VersionRequired = 0;
  uint32_t NumberOfThisDisk = 0;
  uint32_t DiskWithStartOfCentral = 0;
  uint64_t EntriesInCentralDirThisDisk = 0;
  uint64_t EntriesInCentralDirTotal = 0;
  uint64_t SizeOfCentralDir = 0;
  uint64_t RelativeOffsetOfCentralHeader = 0;
  void Parse(const uint8_t* p);
};

struct TExtendedFieldHdr {
  uint16_t HeadId = 0;
  uint16_t HeadSize = 0;
};

struct TCentral64Hdr {
  TExtendedFieldHdr ExtendedFieldHdr;
  uint16_t HiPackedSize = 0;
  uint16_t HiUnpackedSize = 0;
  uint16_t HiOffsetToLocal = 0;
  uint16_t MV_HiOffsetToLocal = 0;
};

struct TAesHeader {
  TExtendedFieldHdr ExtendedFieldHdr;
  uint16_t VendorVersion = 0;
  uint16_t VendorID = 0;
  // DoGetEncryptionMethod accepts only 1..3: VendorVersion 2 with Strength 3 gives 3+3-1 = 5,
  // emAes2_256. ExtractFile then takes 4*3+16 = 28 bytes off the packed size.
  uint8_t Strength = 0;
  // The real method of an entry whose own method is 99; ExtractFile decodes by it.
  uint16_t CompressType = 0;
  uint16_t HeadId() const { return ExtendedFieldHdr.HeadId; }
};

struct TPkAesHeader {
  TExtendedFieldHdr ExtendedFieldHdr;
  uint16_t Format = 0;
  uint16_t AlgId = 0;
  uint16_t BitLen = 0;
  uint16_t flags = 0;
};

struct TInflateRec {
  uint16_t BitFlag = 0;
  uint32_t CompressType = 0;
  // Signed so that ExtractFile can see a stored size smaller than the encryption header as a count
  // of 0 or less.
  int64_t PackedSize = 0;
  int64_t UnpackedSize = 0;
  int64_t TotalArchiveSize = 0;
};

struct TUnBaseFileInfo {
  uint32_t FileAttr = 0;
  uint32_t DiskWithThisFile = 0;
  int64_t OffsetOfLocalHeader = 0;
  int64_t OffsetToData = 0;
};

// Classifies a signature for an expected header kind (plain, the engine's
// 64-bit header variant, and their enciphered forms).
THeaderType VerSig(uint32_t sig, THeaderType expected, bool& encrypted);
// For callers that need only the kind: the enciphered flag is discarded.
inline THeaderType VerSig(uint32_t sig, THeaderType expected) {
  bool e;
  return VerSig(sig, expected, e);
}

constexpr uint32_t kDosDateFloor = 0x00210020;  // 1980-01-01 00:01:00

}  // namespace tl::unzip
