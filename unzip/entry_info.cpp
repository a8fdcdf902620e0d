// What the component tells about the entry read last and the whole run: the
// entry-information accessors, the encryption method judged from `Encrypted`,
// and the archive comment handed to the host.
#include <algorithm>
#include <cstring>

#include "unzip/methods.h"
#include "unzip/zipcommon.h"

namespace tl::unzip {

namespace {

// Percent of `unpacked` that compression saved (0 for nothing to save, never
// below 0 when the packed data came out larger).
int Saved(int64_t packed, int64_t unpacked) {
  if (unpacked <= 0) return 0;
  return std::max(0, 100 - static_cast<int>(Pct(packed, unpacked)));
}

}  // namespace

int TZipCommon::Ratio() const { return Saved(InflateRec.PackedSize, InflateRec.UnpackedSize); }

int TZipCommon::TotalRatio() const { return Saved(fTotalPackedSize, fTotalUnpackedSize); }

uint16_t TZipCommon::MinVersion() const {
  // Without a directory only the local header tells.
  return CentralZipHeader.SignAtr != 0 ? CentralZipHeader.MinVerNum : LocalZipHeader.VersionNeededToExtract;
}

std::string TZipCommon::sCompressionMethod() const {
  uint32_t method = LocalZipHeader.ZC.CompressType;
  if (method == 99 && AesHeader.HeadId() == 0x9901) method = AesHeader.CompressType;
  const char* name = CompressionMethodName(method);
  return *name ? std::string(name) : "method " + std::to_string(method);
}

TEncryptionMethod TZipCommon::GetEncryptionMethod() const {
  if (!Encrypted) return emNone;
  if (AesHeader.HeadId() == 0x0017) {
    // PKWARE strong encryption: only its AES algorithms have a name here.
    if (PkAesHeader.Format == 2) {
      switch (PkAesHeader.AlgId) {
        case 0x660E: return emPkAes2_128;
        case 0x660F: return emPkAes2_192;
        case 0x6610: return emPkAes2_256;
        default: break;
      }
    }
    return emUnsupported;
  }
  if (AesHeader.HeadId() != 0x9901) return emZip_V2;
  const int base = AesHeader.VendorVersion == 1 ? 0 : AesHeader.VendorVersion == 2 ? 3 : -1;
  if (base < 0 || AesHeader.Strength < 1 || AesHeader.Strength > 3) return emUnsupported;
  return static_cast<TEncryptionMethod>(base + AesHeader.Strength - 1);
}

void TZipCommon::CopyArchiveComment(TStream32& s, uint32_t endSignature, int64_t directory, int64_t endRecord,
                                    int64_t recordEnd, int64_t endPos) {
  TCommentStream& c = *MainCommentStream;
  c.Clear();
  c.EndHeadSignAtr = endSignature;
  c.CentralDirOffset = directory;
  c.EndDirOffset = endRecord;
  if (recordEnd >= endPos || s.Seek(recordEnd, soBeginning) != recordEnd) return;
  // The comment field holds at most 65,535 bytes; whatever follows the
  // record up to the end is taken, as far as the end search can reach.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min<int64_t>(endPos - recordEnd, 1 << 20)));
  const int64_t got = s.Read(bytes.data(), static_cast<int64_t>(bytes.size()));
  if (got > 0) c.Write(bytes.data(), got);
  c.Seek(0, soBeginning);
}

}  // namespace tl::unzip
