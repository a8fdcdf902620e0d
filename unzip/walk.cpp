// TUnZip's walks: the central-directory walk and the local-header walk, each
// building the list of entries to extract, and the loops that extract them.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "unzip/checked.h"
#include "unzip/unzip.h"

namespace tl::unzip {

namespace {

// Suspends the stopwatch while a walk reads the headers.
struct TimerPause {
  TZipTimer& t;
  explicit TimerPause(TZipTimer& timer) : t(timer) { t.Suspend(); }
  ~TimerPause() { t.Resume(); }
};

std::string Hex8(uint32_t v) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i, v >>= 4) out[static_cast<size_t>(i)] = kDigits[v & 0xF];
  return out;
}

}  // namespace

bool TUnZip::SelectsEveryName() const {
  return std::any_of(fFileSpec.begin(), fFileSpec.end(), [](const std::string& m) {
    return !m.empty() && (MatchesMask("", m) || MatchesMask(".", m));
  });
}

bool TUnZip::ChecksNamelessEntries() const {
  return TestNamelessEntries && WriteMethod == faVerify && SelectsEveryName();
}

std::string TUnZip::NamelessStandIn(int number) { return "(entry " + std::to_string(number) + ": no name)"; }

void TUnZip::ReportNamelessEntry(int number) {
  if (SelectsEveryName()) RaiseErrorStr("", "entry " + std::to_string(number) + " has no name", fVolumeName, 25235);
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
  fDirectoryRest = -1;
  fDirectoryOffsets.clear();
  const bool spanned = fSet != nullptr;
  const int64_t streamSize = s.Size();
  // Where the end records say the directory starts: the difference to where
  // it was found is the size of data put in front of the archive (or, when
  // negative, of data missing at its start).
  const ArcValue recorded = HeaderTypeState.Has(htEnding64) ? ArcValue(WZip_End64.RelativeOffsetOfCentralHeader)
                            : IsVariantEnd()                ? ArcValue(EndZipHeader64.CentralDirOffset)
                                                            : ArcValue(EndZipHeader.CentralDirOffset);
  // The correction added to every stored local-header offset. When an
  // entry's header is not where its offset says, the candidates are tried
  // and one is kept only when it finds that header: a correction that does
  // not validate never spoils the entries after it.
  int64_t c = 0;
  std::vector<int64_t> candidates;
  bool candidatesMade = false;
  auto makeCandidates = [&]() {
    candidatesMade = true;
    candidates.push_back(0);
    const ArcValue shift = ArcValue(fOffsetStart) - recorded - ZipSFX_OffsetAdjustment;
    if (shift.Ok()) candidates.push_back(shift.Or(0));
    // The first local header at or after 15,000 (an archive behind a stub
    // whose offsets count from its own start). Looking for it must not
    // change what identification found.
    const THeaderTypeState kept = HeaderTypeState;
    bool e2 = false;
    const int64_t found = GetLocalDirOffset(s, e2);
    HeaderTypeState = kept;
    if (found >= 0) candidates.push_back(found);
  };

  // Room for as many entries as the end record counts, within what the
  // rest of the file can hold: the list is not copied as it grows.
  {
    const uint64_t room = static_cast<uint64_t>(std::max<int64_t>(streamSize - fOffsetStart, 0)) / TCentral::kSize;
    const uint64_t counted =
        HeaderTypeState.Has(htEnding64) ? WZip_End64.EntriesInCentralDirTotal : EndZipHeader.TotalEntries;
    HeaderList.reserve(HeaderList.size() + static_cast<size_t>(std::min<uint64_t>({counted, room, 1u << 20})));
  }
  uint64_t read = 0;
  int64_t p = fOffsetStart;
  uint8_t raw[TCentral::kSize];
  for (;;) {
    bool enc = false;
    // A disk asked for on the way is checked against the header due there.
    if (fSet) fSet->ExpectRecordAt(p);
    s.Seek(p, soBeginning);
    const int got = ReadHeader(s, raw, TCentral::kSize, htCentral, enc);
    CentralZipHeader.Parse(raw);
    if (got != TCentral::kSize || VerSig(CentralZipHeader.SignAtr, htCentral) != htCentral) break;
    if (Cancel()) return static_cast<int>(HeaderList.size());
    ++read;
    ReadName(s, CentralZipHeader.ZC.FileNameLen, enc);
    ReadExtraField(s, CentralZipHeader.ZC.ExtraFieldLen, true);
    ActualFileName = DecodeUTF8Str(fArcType, &CentralZipHeader, false, fUnicodeFilenames, fForceOemEncoding, UTF8Name);
    const bool namelessChecked = ActualFileName.empty() && ChecksNamelessEntries();
    if (namelessChecked)
      ActualFileName = NamelessStandIn(static_cast<int>(read));
    else if (ActualFileName.empty())
      ReportNamelessEntry(static_cast<int>(read));
    // The sizes of the directory's own record (a ZIP64 block's high words
    // belong to them, never to a local header's placeholders).
    const ArcValue packed = ArcValue(CentralZipHeader.ZC.PackedSize) + ArcValue::High(Central64Hdr.HiPackedSize);
    const ArcValue unpacked =
        ArcValue(CentralZipHeader.ZC.UnpackedSize) + ArcValue::High(Central64Hdr.HiUnpackedSize);
    // A set's offsets count from the start of each entry's own volume.
    const ArcValue stored = ArcValue(CentralZipHeader.RelativeOffsetOfLocalHeader) +
                            ArcValue::High(Central64Hdr.HiOffsetToLocal) + (spanned ? 0 : ZipSFX_OffsetAdjustment);
    const ArcValue guess = stored + c;
    fDirectoryOffsets.push_back(guess.Or(-1));
    if (namelessChecked || MatchesFileSpec(ActualFileName)) {
      SetEncryptionMethod(GetEncryptionMethod(CentralZipHeader.ZC.BitFlag));
      if (EncryptionMethod == emUnsupported) {
        RaiseErrorStr(ActualFileName, "", fVolumeName, 25327);
      } else {
        TUnBaseFileInfo loc;
        loc.DiskWithThisFile = CentralZipHeader.DiskNumberStart + (fArcType == atZipDS ? 1 : 0);
        loc.OffsetOfLocalHeader = guess.Or(-1);
        loc.FileAttr = CentralZipHeader.ExternalAttr;
        bool valid = true;
        if (!spanned) {
          valid = guess.Within(streamSize) && LocalHeaderAt(s, guess.Or(-1));
          if (!valid) {
            if (!candidatesMade) makeCandidates();
            for (int64_t candidate : candidates) {
              const ArcValue at = stored + candidate;
              if (candidate == c || !at.Within(streamSize) || !LocalHeaderAt(s, at.Or(-1))) continue;
              c = candidate;
              loc.OffsetOfLocalHeader = at.Or(-1);
              valid = true;
              fDirectoryOffsets.back() = at.Or(-1);
              break;
            }
          }
          if (c != 0) CentralZipHeader.RelativeOffsetOfLocalHeader += static_cast<uint32_t>(c);
        }
        if (!valid) {
          RaiseErrorStr(ActualFileName, "", fVolumeName, 25115);
        } else {
          HeaderList.push_back(
              {loc, CentralZipHeader, true, ActualFileName, packed.Or(0), unpacked.Or(0), std::nullopt, ExtraTimes});
          if (static_cast<int32_t>(CentralZipHeader.ZC.FileDate) > static_cast<int32_t>(fMaxAge))
            fMaxAge = CentralZipHeader.ZC.FileDate;
          AddToTotal(fTotalPackedSize, packed);
          AddToTotal(fTotalUnpackedSize, unpacked);
          if (CentralZipHeader.ZC.BitFlag & 1) {
            if (EncryptionMethod == emZip_V2)
              fTotalPackedSize -= std::min<int64_t>(fTotalPackedSize, 12);
            else if (IsWinZipAes(EncryptionMethod))
              fTotalPackedSize -= std::min<int64_t>(fTotalPackedSize, 4 * (AesHeader.Strength & 3) + 4 + 2);
          }
        }
      }
    }
    if (Cancel()) return static_cast<int>(HeaderList.size());
    p += TCentral::kSize + CentralZipHeader.ZC.FileNameLen + CentralZipHeader.ZC.ExtraFieldLen +
         CentralZipHeader.CommentLen;
  }
  CheckDirectoryCount(s, read, c);
  return static_cast<int>(HeaderList.size());
}

void TUnZip::CheckDirectoryCount(TStream32& s, uint64_t read, int64_t correction) {
  const bool variantEnd = IsVariantEnd();
  uint64_t expected = EndZipHeader.TotalEntries;
  bool agrees = read == expected || (read & 0xFFFF) == expected;  // the 16-bit count wraps
  if (HeaderTypeState.Has(htEnding64) && EndZipHeader.TotalEntries == 0xFFFF) {
    expected = WZip_End64.EntriesInCentralDirTotal;
    agrees = read == expected;
  } else if (variantEnd) {
    expected = EndZipHeader64.TotalEntries;
    agrees = read == expected;
  }
  if (agrees) return;
  const std::string counts = std::to_string(read) + " of " + std::to_string(expected);
  if (fSet && read < expected) {
    // A part missing, cut short or out of order: the local headers of a set
    // are on volumes of their own, and what the directory did not give is
    // not looked for there.
    RaiseErrorStr(fArchiveFile, "the directory ends after " + counts + " entries", fVolumeName, 25104);
    return;
  }
  if (read > expected) {
    RaiseErrorStr(fArchiveFile, "the directory holds " + std::to_string(read) + " entries, its end record says " +
                                    std::to_string(expected),
                  fVolumeName, 25104);
    return;
  }
  RaiseErrorStr(fArchiveFile, "the directory ends after " + counts + " entries; the rest is looked for in local headers",
                fVolumeName, 25104);
  fDirectoryExpected = expected;
  fDirectoryRead = read;
  // The local headers are walked from the start of the archive's data (or,
  // when no entry is there, from the first entry the directory placed); the
  // entries the directory already gave are not listed twice.
  const ArcValue archiveStart = ArcValue(ZipSFX_OffsetAdjustment) + correction;
  if (archiveStart.Within(s.Size()) && LocalHeaderAt(s, archiveStart.Or(-1))) {
    fDirectoryRest = archiveStart.Or(-1);
    return;
  }
  int64_t first = -1;
  for (int64_t o : fDirectoryOffsets)
    if (o >= 0 && (first < 0 || o < first) && LocalHeaderAt(s, o)) first = o;
  fDirectoryRest = first;
}
namespace {
// The extended message of an entry whose end cannot be found.
constexpr const char* kUndelimitedEntry =
    "written as a stream, and no data descriptor ends its data: the local headers are read no further, so later "
    "entries are not extracted";
}  // namespace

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
    const bool namelessChecked = ActualFileName.empty() && ChecksNamelessEntries();
    if (ActualFileName.empty() && !namelessChecked) ReportNamelessEntry(entryNumber);
    const int64_t dataStart = p + TLocal::kSize + LocalZipHeader.ZC.FileNameLen + LocalZipHeader.ZC.ExtraFieldLen;
    int64_t packed = LocalZipHeader.ZC.PackedSize + (static_cast<int64_t>(Central64Hdr.HiPackedSize) << 32);
    int64_t unpacked = LocalZipHeader.ZC.UnpackedSize + (static_cast<int64_t>(Central64Hdr.HiUnpackedSize) << 32);
    std::optional<TDataDescriptor> descriptor;
    int64_t next = dataStart + packed;
    if ((LocalZipHeader.ZC.BitFlag & 8) && packed == 0) {
      // Written as a stream: sizes and CRC follow the data in a descriptor,
      // and only that descriptor tells where the next header is.
      const bool plainStored = LocalZipHeader.ZC.CompressType == 0 && !(LocalZipHeader.ZC.BitFlag & 1);
      const bool zip64 = Central64Hdr.ExtendedFieldHdr.HeadId == 0x0001;
      descriptor = FindDataDescriptor(s, dataStart, zip64, plainStored);
      // Deflate knows where it ends: that finds a descriptor written without
      // its signature.
      if (!descriptor && LocalZipHeader.ZC.CompressType == 8 && !(LocalZipHeader.ZC.BitFlag & 1))
        descriptor = DescriptorAfterDeflateStream(s, dataStart, zip64);
      if (!descriptor) {
        RaiseErrorStr(ActualFileName.empty() ? fArchiveFile : ActualFileName, kUndelimitedEntry, fVolumeName, 25216);
        break;
      }
      packed = descriptor->PackedSize;
      unpacked = descriptor->UnpackedSize;
      next = dataStart + packed + descriptor->Length;
    }
    if (namelessChecked || (!ActualFileName.empty() && MatchesFileSpec(ActualFileName))) {
      TUnBaseFileInfo loc;
      loc.DiskWithThisFile = 1;
      loc.OffsetOfLocalHeader = p;
      loc.FileAttr = 0;
      // A name for the local loop only where the header has none.
      const std::string standIn = namelessChecked ? NamelessStandIn(entryNumber) : std::string();
      HeaderList.push_back({loc, TCentral(), false, standIn, 0, 0, descriptor});
      if (static_cast<int32_t>(LocalZipHeader.ZC.FileDate) > static_cast<int32_t>(fMaxAge))
        fMaxAge = LocalZipHeader.ZC.FileDate;
      AddToTotal(fTotalPackedSize, packed);
      AddToTotal(fTotalUnpackedSize, unpacked);
    }
    p = next;
    s.Seek(p, soBeginning);
    got = ReadHeader(s, raw, TLocal::kSize, htLocal, enc);
    LocalZipHeader.Parse(raw);
  }
  return static_cast<int>(HeaderList.size());
}

void TUnZip::_Extract(TStream32*& inStream, TStream32* outFile) {
  if (!inStream || !IsZipType(fArcType)) return;
  // What identification found is read by the run, never changed by it: the
  // next run starts from the same place.
  struct Kept {
    TUnZip& z;
    TFound found;
    ~Kept() { z.Restore(found); }
  } kept{*this, Found()};
  if (!BeginSpannedRun(inStream)) {
    EndSpannedRun();
    return;
  }
  // A split or spanned set is read as one stream over its volumes: a record
  // or an entry's data may begin on one volume and end on a later one.
  std::unique_ptr<TVolumeChain> set;
  TStream32* in = inStream;
  if (fArcType == atZipDS || fArcType == atZipMV) {
    const uint32_t last = LastVolume();
    set = std::make_unique<TVolumeChain>(
        last, [this](uint32_t n, int64_t hint, TStream32*& current) { return OpenSetVolume(n, hint, current); },
        inStream, last);
    set->pCancel = pCancel;
    fSet = set.get();
    in = set.get();
    if (HeaderTypeState.Only(htLocal)) {
      // No end record to go by: the local headers from the first volume on.
      set->SetOrigin(1);
      fOffsetStart = 0;
    } else {
      uint32_t volume = 0;
      int64_t offset = 0;
      DirectoryStart(volume, offset);
      set->SetOrigin(volume);
      set->ExpectRecordAt(offset);
      fOffsetStart = offset;
    }
  }
  HeaderList.clear();
  fDirectoryRest = -1;
  try {
    if (HeaderTypeState.Only(htLocal)) {
      ReportNoDirectory(*in);
      if (WalkLocal(*in) > 0) LocalLoop(in, outFile);
    } else {
      WalkCentral(*in);
      if (fDirectoryRest >= 0 && !Cancel()) WalkDirectoryRest(*in);
      if (!HeaderList.empty()) ProcessHeaders(in, outFile);
    }
  } catch (...) {
  }
  // A run that went through all its entries ends at 100 %.
  if (!HeaderList.empty() && !Cancel()) FinishProgress();
  HeaderList.clear();
  fSet = nullptr;
  EndSpannedRun();
}

void TUnZip::WalkDirectoryRest(TStream32& s) {
  const size_t listed = HeaderList.size();
  const int64_t start = fOffsetStart;
  fOffsetStart = fDirectoryRest;
  try {
    WalkLocal(s);
  } catch (...) {
    fOffsetStart = start;
    throw;
  }
  fOffsetStart = start;
  // Keep what the directory did not give.
  auto known = [this](const ListItem& item) {
    return std::find(fDirectoryOffsets.begin(), fDirectoryOffsets.end(), item.loc.OffsetOfLocalHeader) !=
           fDirectoryOffsets.end();
  };
  HeaderList.erase(std::remove_if(HeaderList.begin() + static_cast<std::ptrdiff_t>(listed), HeaderList.end(), known),
                   HeaderList.end());
  const uint64_t found = fDirectoryRead + (HeaderList.size() - listed);
  if (found < fDirectoryExpected)
    RaiseErrorStr(fArchiveFile,
                  std::to_string(fDirectoryExpected - found) + " of the " + std::to_string(fDirectoryExpected) +
                      " entries the end record counts were not found",
                  fVolumeName, 25104);
}

void TUnZip::ReportNoDirectory(TStream32& s) {
  // An archive without entries is its end record alone.
  const bool emptyArchive = VerSig(EndZipHeader.SignAtr, htEnding) == htEnding && EndZipHeader.TotalEntries == 0 &&
                            EndZipHeader.SizeOfCentralDir == 0;
  if (emptyArchive) return;
  // An encrypted directory is what the walk of the local headers says.
  if (LocalHeaderAt(s, fOffsetStart) && (LocalZipHeader.ZC.BitFlag & 0x2000)) return;
  RaiseErrorStr(fArchiveFile, "no usable central directory; the entries are read from their local headers",
                fVolumeName, 25252);
}

void TUnZip::DoProcessHeaders(TStream32*& in, TStream32* out) {
  ProgressPosUnpacked = fTotalUnpackedSize;
  ProgressPosPacked = fTotalPackedSize;
  InflateRec.TotalArchiveSize = fTotalUnpackedSize;
  for (size_t i = 0; i < HeaderList.size() && !Cancel(); ++i) {
    if (EntryWanted && !EntryWanted(static_cast<int>(i))) continue;
    const ListItem& item = HeaderList[i];
    pUBFI = &item.loc;
    if (fSet) {
      // The offset counts from the start of the entry's own volume.
      fSet->SetOrigin(fArcType == atZipDS ? item.loc.DiskWithThisFile : item.loc.DiskWithThisFile + 1);
      fSet->ExpectRecordAt(item.loc.OffsetOfLocalHeader);
    }
    CentralZipHeader = item.header;
    uint8_t raw[TLocal::kSize];
    bool enc = false;
    in->Seek(item.loc.OffsetOfLocalHeader, soBeginning);
    const int got = ReadHeader(*in, raw, TLocal::kSize, htLocal, enc);
    LocalZipHeader.Parse(raw);
    if (fSet && (got != TLocal::kSize || VerSig(LocalZipHeader.SignAtr, htLocal) != htLocal)) {
      // The walk of a set checks no local header (that would need every
      // volume at once): a part missing, cut short or out of order shows
      // here.
      if (Cancel()) break;
      RaiseErrorStr(item.name, "", fVolumeName, 25115);
      continue;
    }
    ReadName(*in, LocalZipHeader.ZC.FileNameLen, enc);
    ReadExtraField(*in, LocalZipHeader.ZC.ExtraFieldLen, false);
    // Times the local header lacks (NTFS times are often in the directory
    // only) come from the directory's copy.
    ExtraTimes.FillFrom(item.times);
    ActualFileName = DecodeUTF8Str(fArcType, item.hasHeader ? &CentralZipHeader : nullptr, false, fUnicodeFilenames,
                                   fForceOemEncoding, UTF8Name);
    // A local header without a name: the directory's name stands in.
    if (ActualFileName.empty()) ActualFileName = item.name;
    fFilePos = in->Position();
    SetEncryptionMethod(GetEncryptionMethod(LocalZipHeader.ZC.BitFlag));
    InflateRec.BitFlag = LocalZipHeader.ZC.BitFlag;
    InflateRec.CompressType = LocalZipHeader.ZC.CompressType;
    InflateRec.PackedSize = LocalZipHeader.ZC.PackedSize + (static_cast<int64_t>(Central64Hdr.HiPackedSize) << 32);
    InflateRec.UnpackedSize = LocalZipHeader.ZC.UnpackedSize + (static_cast<int64_t>(Central64Hdr.HiUnpackedSize) << 32);
    // Zero local sizes (a streamed entry) take the directory's, high words
    // included: the local extra field's do not belong to them.
    if (InflateRec.PackedSize == 0) InflateRec.PackedSize = item.packed;
    if (InflateRec.UnpackedSize == 0) InflateRec.UnpackedSize = item.unpacked;
    // A ZIP64 placeholder that no local ZIP64 block replaced is no size.
    if (item.hasHeader && LocalZipHeader.ZC.PackedSize == 0xFFFFFFFF) InflateRec.PackedSize = item.packed;
    if (item.hasHeader && LocalZipHeader.ZC.UnpackedSize == 0xFFFFFFFF) InflateRec.UnpackedSize = item.unpacked;
    // A volume asked for on the way through the data is checked against
    // what follows the data.
    if (fSet) fSet->ExpectRecordAt(fFilePos + InflateRec.PackedSize);
    // The directory and the local header disagree on the CRC-32: said; the
    // local one stays the one the data is checked against.
    if (item.hasHeader && LocalZipHeader.ZC.CRC32 != 0 && LocalZipHeader.ZC.CRC32 != CentralZipHeader.ZC.CRC32 &&
        !LocalCrcIsTimeMarker())
      RaiseErrorStr(ActualFileName,
                    "CRC-32 " + Hex8(CentralZipHeader.ZC.CRC32) + " in the directory, " +
                        Hex8(LocalZipHeader.ZC.CRC32) + " in the local header",
                    fVolumeName, 25239);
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
    if (EntryWanted && !EntryWanted(static_cast<int>(i))) continue;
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
    if (ActualFileName.empty()) ActualFileName = item.name;
    fFilePos = in->Position();
    SetEncryptionMethod(GetEncryptionMethod(LocalZipHeader.ZC.BitFlag));
    InflateRec.BitFlag = LocalZipHeader.ZC.BitFlag;
    InflateRec.CompressType = LocalZipHeader.ZC.CompressType;
    InflateRec.PackedSize = LocalZipHeader.ZC.PackedSize + (static_cast<int64_t>(Central64Hdr.HiPackedSize) << 32);
    InflateRec.UnpackedSize = LocalZipHeader.ZC.UnpackedSize + (static_cast<int64_t>(Central64Hdr.HiUnpackedSize) << 32);
    if (item.descriptor) {
      // A streamed entry: the descriptor the walk found holds the truth.
      InflateRec.PackedSize = item.descriptor->PackedSize;
      InflateRec.UnpackedSize = item.descriptor->UnpackedSize;
      LocalZipHeader.ZC.CRC32 = item.descriptor->Crc32;
    }
    GlobalDate = LocalZipHeader.ZC.FileDate;
    SetFileName(ActualFileName);
    if (!WriteToFile()) fFileName = ActualFileName;
    OpenAndExtractFile(in, out, item.loc.FileAttr, static_cast<int>(i));
  }
}

}  // namespace tl::unzip
