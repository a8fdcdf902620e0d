// Field-by-field decoding of the ZIP records (all little-endian).
#include "unzip/types.h"

namespace tl::unzip {

// Reads the 24-byte block that local and central headers share, from the flags to the extra field
// length. Each caller passes p already past its own leading fields. FileDate takes time and date
// as one 32-bit value.
void Tzc::Parse(const uint8_t* p) {
  BitFlag = Le16(p);
  CompressType = Le16(p + 2);
  FileDate = Le32(p + 4);
  CRC32 = Le32(p + 8);
  PackedSize = Le32(p + 12);
  UnpackedSize = Le32(p + 16);
  FileNameLen = Le16(p + 20);
  ExtraFieldLen = Le16(p + 22);
}

// The shared block starts 6 bytes in, after the signature and the version needed.
void TLocal::Parse(const uint8_t* p) {
  SignAtr = Le32(p);
  VersionNeededToExtract = Le16(p + 4);
  ZC.Parse(p + 6);
}

// The shared block starts 8 bytes in and ends at 32, where the comment length follows. The
// record's fixed fields end at 46.
void TCentral::Parse(const uint8_t* p) {
  SignAtr = Le32(p);
  VersionMadeBy = Le16(p + 4);
  MinVerNum = Le16(p + 6);
  ZC.Parse(p + 8);
  CommentLen = Le16(p + 32);
  DiskNumberStart = Le16(p + 34);
  InternalAttr = Le16(p + 36);
  ExternalAttr = Le32(p + 38);
  RelativeOffsetOfLocalHeader = Le32(p + 42);
}

// Copies at most kSize bytes into a zeroed buffer. A record cut short at the end of the input (n
// from 0 up to kSize) therefore leaves its missing fields zero instead of reading past p.
void TEnd::Parse(const uint8_t* p, int n) {
  uint8_t b[kSize] = {};
  std::memcpy(b, p, n < kSize ? n : kSize);
  SignAtr = Le32(b);
  NumberOfThisDisk = Le16(b + 4);
  DiskWithStartOfCentral = Le16(b + 6);
  EntriesOnDisk = Le16(b + 8);
  TotalEntries = Le16(b + 10);
  SizeOfCentralDir = Le32(b + 12);
  CentralDirOffset = Le32(b + 16);
  CommentLen = Le16(b + 20);
}

void TEndExt64::Parse(const uint8_t* p) {
  SignAtr = Le32(p);
  NumberOfThisDisk = Le32(p + 4);
  DiskWithStartOfCentral = Le32(p + 8);
  EntriesOnDisk = Le64(p + 12);
  TotalEntries = Le64(p + 20);
  SizeOfCentralDir = Le64(p + 28);
  CentralDirOffset = Le64(p + 36);
  CommentLen = Le16(p + 44);
}

void TWZipLocator::Parse(const uint8_t* p) {
  SignAtr = Le32(p);
  DiskWithStartOfCentral = Le32(p + 4);
  RelativeOffsetOfCentralHeader = Le64(p + 8);
  TotalNumberOfDisks = Le32(p + 16);
}

void TWZip_END64::Parse(const uint8_t* p) {
  SignAtr = Le32(p);
  SizeOf_TWZIP_END64 = Le64(p + 4);
  VersionMadeBy = Le16(p + 12);
  VersionRequired = Le16(p + 14);
  NumberOfThisDisk = Le32(p + 16);
  DiskWithStartOfCentral = Le32(p + 20);
  EntriesInCentralDirThisDisk = Le64(p + 24);
  EntriesInCentralDirTotal = Le64(p + 32);
  SizeOfCentralDir = Le64(p + 40);
  RelativeOffsetOfCentralHeader = Le64(p + 48);
}

// Each record kind accepts four signatures, and two of them set encrypted. encrypted is cleared
// first, so whenever htNone comes back it is false, and a kind with no signatures here gives
// htNone.
THeaderType VerSig(uint32_t sig, THeaderType expected, bool& encrypted) {
  encrypted = false;
  uint32_t plain, variant, enc, encVariant;
  switch (expected) {
    case htLocal: plain = 0x04034B50; variant = 0x04034D50; enc = 0x04034C50; encVariant = 0x04034E50; break;
    case htCentral: plain = 0x02014B50; variant = 0x02014D50; enc = 0x02014C50; encVariant = 0x02014E50; break;
    case htEnding: plain = 0x06054B50; variant = 0x06055B50; enc = 0x06054C50; encVariant = 0x06055C50; break;
    default: return htNone;
  }
  if (sig == plain || sig == variant) return expected;
  if (sig == enc || sig == encVariant) {
    encrypted = true;
    return expected;
  }
  return htNone;
}

const char* ArcTypeName(TArcType t) {
  static const char* const names[] = {
      "atNA", "atUnsupported", "atFileOpenErr", "atUnknown", "atAce", "atAceExe", "atArc", "atArcExe", "atArj",
      "atArjExe", "atB64", "atBh", "atBhExe", "atBz2", "atCab", "atCabExe", "atGZip", "atHA", "atJar", "atJarExe",
      "atLha", "atLhaExe", "atLzh", "atLzhExe", "atMsGZ", "atPak", "atPakExe", "atRar", "atRarExe", "atTar",
      "atTarGz", "atTarBz", "atUUE", "atZip", "atZipExe", "atZipDS", "atZipMV", "atZoo", "at7Zip"};
  // names is indexed by the enumerator's value, so its order must follow TArcType from atNA on.
  // Anything outside atNA..at7Zip gives "?".
  return (t >= atNA && t <= at7Zip) ? names[t] : "?";
}

}  // namespace tl::unzip
