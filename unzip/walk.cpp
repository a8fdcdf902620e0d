// TUnZip's walks: the central-directory walk and the local-header walk, each
// building the list of entries to extract, and the loops that extract them.
#include <algorithm>
#include <cstdint>
#include <string>

#include "unzip/unzip.h"

namespace tl::unzip {

namespace {

// Suspends the stopwatch while a walk reads the headers.
struct TimerPause {
  TZipTimer& t;
  explicit TimerPause(TZipTimer& timer) : t(timer) { t.Suspend(); }
  ~TimerPause() { t.Resume(); }
};

}  // namespace

void TUnZip::ReportNamelessEntry(int number) {
  const bool everything = std::any_of(fFileSpec.begin(), fFileSpec.end(), [](const std::string& m) {
    return !m.empty() && (MatchesMask("", m) || MatchesMask(".", m));
  });
  if (everything) RaiseErrorStr("", "entry " + std::to_string(number) + " has no name", fVolumeName, 25235);
}

bool TUnZip::LocalHeaderAt(TStream32& s, int64_t offset) {
  uint8_t raw[TLocal::kSize];
  LocalZipHeader.SignAtr = 0;
  if (offset < 0 || s.Seek(offset, soBeginning) != offset) return false;
  bool enc;
  if (ReadHeader(s, raw, TLocal::kSize, htLocal, enc) != TLocal::kSize) return false;
  LocalZipHeader.Parse(raw);
  return VerSig(LocalZipHeader.SignAtr, htLocal) == htLocal;
}

int TUnZip::WalkCentral(TStream32& s) {
  TimerPause pause(ZipTimer);
  int64_t p = fOffsetStart;
  int64_t c = 0;
  bool corrected = false;
  const bool spanned = fArcType == atZipDS || fArcType == atZipMV;
  const int passes = static_cast<int>(EndZipHeader.NumberOfThisDisk) - EndZipHeader.DiskWithStartOfCentral + 1;
  int entryNumber = 0;
  // Where the end records say the directory starts: the difference to where
  // it was found is the size of data put in front of the archive.
  int64_t recorded = HeaderTypeState.Has(htEnding64) ? static_cast<int64_t>(WZip_End64.RelativeOffsetOfCentralHeader)
                     : (EndZipHeader64.SignAtr != 0 && (EndZipHeader.SignAtr == kSigEndVariant64 ||
                                                        EndZipHeader.SignAtr == kSigEndVariant64Enc))
                         ? static_cast<int64_t>(EndZipHeader64.CentralDirOffset)
                         : static_cast<int64_t>(EndZipHeader.CentralDirOffset);
  for (int pass = 0; pass < passes; ++pass) {
    uint8_t raw[TCentral::kSize];
    bool enc = false;
    s.Seek(p, soBeginning);
    int got = ReadHeader(s, raw, TCentral::kSize, htCentral, enc);
    CentralZipHeader.Parse(raw);
    bool endPass = false;
    while (!endPass && got == TCentral::kSize && VerSig(CentralZipHeader.SignAtr, htCentral) == htCentral) {
      if (Cancel()) return static_cast<int>(HeaderList.size());
      ++entryNumber;
      ReadName(s, CentralZipHeader.ZC.FileNameLen, enc);
      ReadExtraField(s, CentralZipHeader.ZC.ExtraFieldLen, true);
      ActualFileName = DecodeUTF8Str(fArcType, &CentralZipHeader, false, fUnicodeFilenames, fForceOemEncoding, UTF8Name);
      if (ActualFileName.empty()) ReportNamelessEntry(entryNumber);
      if (MatchesFileSpec(ActualFileName)) {
        SetEncryptionMethod(GetEncryptionMethod(CentralZipHeader.ZC.BitFlag));
        if (EncryptionMethod == emUnsupported) {
          RaiseErrorStr(ActualFileName, "", fVolumeName, 25327);
        } else {
          TUnBaseFileInfo loc;
          loc.DiskWithThisFile = CentralZipHeader.DiskNumberStart + (fArcType == atZipDS ? 1 : 0);
          loc.OffsetOfLocalHeader = static_cast<int64_t>(CentralZipHeader.RelativeOffsetOfLocalHeader) +
                                    ZipSFX_OffsetAdjustment + c +
                                    (static_cast<int64_t>(Central64Hdr.HiOffsetToLocal) << 32);
          loc.FileAttr = CentralZipHeader.ExternalAttr;
          bool valid = true;
          if (!spanned) {
            valid = LocalHeaderAt(s, loc.OffsetOfLocalHeader);
            if (!valid && !corrected) {
              corrected = true;
              const int64_t diff = fOffsetStart - recorded - ZipSFX_OffsetAdjustment;
              if (diff > 0 && LocalHeaderAt(s, loc.OffsetOfLocalHeader + diff)) {
                c = diff;
              } else {
                bool e2 = false;
                int64_t c2 = GetLocalDirOffset(s, e2);
                if (c2 < 0) {
                  endPass = true;
                  break;
                }
                c = c2;
              }
              loc.OffsetOfLocalHeader += c;
              valid = LocalHeaderAt(s, loc.OffsetOfLocalHeader);
            }
            if (c > 0) CentralZipHeader.RelativeOffsetOfLocalHeader += static_cast<uint32_t>(c);
          }
          if (!valid) {
            RaiseErrorStr(ActualFileName, "", fVolumeName, 25115);
          } else {
            HeaderList.push_back({loc, CentralZipHeader, true, ActualFileName});
            if (static_cast<int32_t>(CentralZipHeader.ZC.FileDate) > static_cast<int32_t>(fMaxAge))
              fMaxAge = CentralZipHeader.ZC.FileDate;
            const Tzc& zc = spanned ? CentralZipHeader.ZC : LocalZipHeader.ZC;
            fTotalPackedSize += zc.PackedSize + (static_cast<int64_t>(Central64Hdr.HiPackedSize) << 32);
            fTotalUnpackedSize += zc.UnpackedSize + (static_cast<int64_t>(Central64Hdr.HiUnpackedSize) << 32);
            if (CentralZipHeader.ZC.BitFlag & 1) {
              if (EncryptionMethod == emZip_V2)
                fTotalPackedSize -= 12;
              else if (IsWinZipAes(EncryptionMethod))
                fTotalPackedSize -= 4 * (AesHeader.Strength & 3) + 4 + 2;
            }
          }
        }
      }
      if (Cancel()) return static_cast<int>(HeaderList.size());
      p += TCentral::kSize + CentralZipHeader.ZC.FileNameLen + CentralZipHeader.ZC.ExtraFieldLen +
           CentralZipHeader.CommentLen;
      s.Seek(p, soBeginning);
      got = ReadHeader(s, raw, TCentral::kSize, htCentral, enc);
      CentralZipHeader.Parse(raw);
    }
  }
  return static_cast<int>(HeaderList.size());
}

int TUnZip::WalkLocal(TStream32& s) {
  if (OnCorruptZipHeader) {
    bool cancel = true;
    OnCorruptZipHeader(*this, HeaderTypeState, cancel);
    if (cancel) return 0;
  }
  TimerPause pause(ZipTimer);
  int64_t p = fOffsetStart;
  uint8_t raw[TLocal::kSize];
  bool enc = false;
  s.Seek(p, soBeginning);
  int got = ReadHeader(s, raw, TLocal::kSize, htLocal, enc);
  if (got == TLocal::kSize && Le32(raw) == kSigDescriptor) {
    p += 4;
    s.Seek(p, soBeginning);
    got = ReadHeader(s, raw, TLocal::kSize, htLocal, enc);
  }
  LocalZipHeader.Parse(raw);
  int entryNumber = 0;
  while (got == TLocal::kSize && VerSig(LocalZipHeader.SignAtr, htLocal) == htLocal) {
    if (Cancel()) break;
    ++entryNumber;
    if (LocalZipHeader.ZC.BitFlag & 0x2000) {
      // The archive's directory is encrypted and these headers hold masks,
      // not the entries' names, dates and sizes: nothing here is an entry.
      RaiseErrorStr(fArchiveFile, "the archive's directory is encrypted", fVolumeName, 25327);
      break;
    }
    ReadName(s, LocalZipHeader.ZC.FileNameLen, enc);
    ReadExtraField(s, LocalZipHeader.ZC.ExtraFieldLen, false);
    ActualFileName = DecodeUTF8Str(fArcType, nullptr, false, fUnicodeFilenames, fForceOemEncoding, UTF8Name);
    SetEncryptionMethod(GetEncryptionMethod(LocalZipHeader.ZC.BitFlag));
    if (ActualFileName.empty()) ReportNamelessEntry(entryNumber);
    if (!ActualFileName.empty() && MatchesFileSpec(ActualFileName)) {
      TUnBaseFileInfo loc;
      loc.DiskWithThisFile = 1;
      loc.OffsetOfLocalHeader = p;
      loc.FileAttr = 0;
      HeaderList.push_back({loc, TCentral(), false});
      if (static_cast<int32_t>(LocalZipHeader.ZC.FileDate) > static_cast<int32_t>(fMaxAge))
        fMaxAge = LocalZipHeader.ZC.FileDate;
      fTotalPackedSize += LocalZipHeader.ZC.PackedSize + (static_cast<int64_t>(Central64Hdr.HiPackedSize) << 32);
      fTotalUnpackedSize += LocalZipHeader.ZC.UnpackedSize + (static_cast<int64_t>(Central64Hdr.HiUnpackedSize) << 32);
    }
    p += TLocal::kSize + LocalZipHeader.ZC.FileNameLen + LocalZipHeader.ZC.ExtraFieldLen +
         LocalZipHeader.ZC.PackedSize + (static_cast<int64_t>(Central64Hdr.HiPackedSize) << 32);
    s.Seek(p, soBeginning);
    got = ReadHeader(s, raw, TLocal::kSize, htLocal, enc);
    LocalZipHeader.Parse(raw);
  }
  return static_cast<int>(HeaderList.size());
}

void TUnZip::_Extract(TStream32*& inStream, TStream32* outFile) {
  if (!inStream || !IsZipType(fArcType)) return;
  if (!BeginSpannedRun(inStream)) {
    EndSpannedRun();
    return;
  }
  HeaderList.clear();
  try {
    if (HeaderTypeState.Only(htLocal)) {
      if (WalkLocal(*inStream) > 0) LocalLoop(inStream, outFile);
    } else {
      if (WalkCentral(*inStream) > 0) ProcessHeaders(inStream, outFile);
    }
  } catch (...) {
  }
  HeaderList.clear();
  EndSpannedRun();
}


void TUnZip::DoProcessHeaders(TStream32*& in, TStream32* out) {
  ProgressPosUnpacked = fTotalUnpackedSize;
  ProgressPosPacked = fTotalPackedSize;
  InflateRec.TotalArchiveSize = fTotalUnpackedSize;
  for (size_t i = 0; i < HeaderList.size() && !Cancel(); ++i) {
    const ListItem& item = HeaderList[i];
    pUBFI = &item.loc;
    if (fArcType == atZipDS || fArcType == atZipMV) {
      if (!SwitchVolume(in, item.loc.DiskWithThisFile, item.loc.OffsetOfLocalHeader)) break;
    }
    CentralZipHeader = item.header;
    uint8_t raw[TLocal::kSize];
    bool enc = false;
    in->Seek(item.loc.OffsetOfLocalHeader, soBeginning);
    ReadHeader(*in, raw, TLocal::kSize, htLocal, enc);
    LocalZipHeader.Parse(raw);
    ReadName(*in, LocalZipHeader.ZC.FileNameLen, enc);
    ReadExtraField(*in, LocalZipHeader.ZC.ExtraFieldLen, false);
    ActualFileName = DecodeUTF8Str(fArcType, &CentralZipHeader, false, fUnicodeFilenames, fForceOemEncoding, UTF8Name);
    // A local header without a name: the directory's name stands in.
    if (ActualFileName.empty()) ActualFileName = item.name;
    fFilePos = in->Position();
    SetEncryptionMethod(GetEncryptionMethod(LocalZipHeader.ZC.BitFlag));
    InflateRec.BitFlag = LocalZipHeader.ZC.BitFlag;
    InflateRec.CompressType = LocalZipHeader.ZC.CompressType;
    InflateRec.PackedSize = LocalZipHeader.ZC.PackedSize + (static_cast<int64_t>(Central64Hdr.HiPackedSize) << 32);
    InflateRec.UnpackedSize = LocalZipHeader.ZC.UnpackedSize + (static_cast<int64_t>(Central64Hdr.HiUnpackedSize) << 32);
    if (InflateRec.PackedSize == 0)
      InflateRec.PackedSize = CentralZipHeader.ZC.PackedSize + (static_cast<int64_t>(Central64Hdr.HiPackedSize) << 32);
    if (InflateRec.UnpackedSize == 0)
      InflateRec.UnpackedSize = CentralZipHeader.ZC.UnpackedSize + (static_cast<int64_t>(Central64Hdr.HiUnpackedSize) << 32);
    GlobalDate = LocalZipHeader.ZC.FileDate;
    if (WriteToFile())
      SetFileName(ActualFileName);
    else
      fFileName = ActualFileName;
    OpenAndExtractFile(in, out, item.loc.FileAttr, static_cast<int>(i));
  }
}

void TUnZip::LocalLoop(TStream32*& in, TStream32* out) {
  ProgressPosUnpacked = fTotalUnpackedSize;
  InflateRec.TotalArchiveSize = fTotalUnpackedSize;
  for (size_t i = 0; i < HeaderList.size() && !Cancel(); ++i) {
    const ListItem& item = HeaderList[i];
    pUBFI = &item.loc;
    CentralZipHeader = TCentral();
    uint8_t raw[TLocal::kSize];
    bool enc = false;
    in->Seek(item.loc.OffsetOfLocalHeader, soBeginning);
    ReadHeader(*in, raw, TLocal::kSize, htLocal, enc);
    LocalZipHeader.Parse(raw);
    ReadName(*in, LocalZipHeader.ZC.FileNameLen, enc);
    ReadExtraField(*in, LocalZipHeader.ZC.ExtraFieldLen, false);
    ActualFileName = DecodeUTF8Str(fArcType, nullptr, false, fUnicodeFilenames, fForceOemEncoding, UTF8Name);
    fFilePos = in->Position();
    SetEncryptionMethod(GetEncryptionMethod(LocalZipHeader.ZC.BitFlag));
    InflateRec.BitFlag = LocalZipHeader.ZC.BitFlag;
    InflateRec.CompressType = LocalZipHeader.ZC.CompressType;
    InflateRec.PackedSize = LocalZipHeader.ZC.PackedSize + (static_cast<int64_t>(Central64Hdr.HiPackedSize) << 32);
    InflateRec.UnpackedSize = LocalZipHeader.ZC.UnpackedSize + (static_cast<int64_t>(Central64Hdr.HiUnpackedSize) << 32);
    GlobalDate = LocalZipHeader.ZC.FileDate;
    SetFileName(ActualFileName);
    if (!WriteToFile()) fFileName = ActualFileName;
    OpenAndExtractFile(in, out, item.loc.FileAttr, static_cast<int>(i));
  }
}

}  // namespace tl::unzip
