// Archive identification and central-directory location.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/platform.h"
#include "unzip/checked.h"
#include "unzip/zipcommon.h"

namespace tl::unzip {

namespace {

constexpr int64_t kBlock = 32768;
// The end record's search window: the largest comment and the longer record.
constexpr int64_t kEndWindow = 65535 + TEndExt64::kSize;

bool TextAt(const uint8_t* p, size_t avail, const char* text) {
  size_t n = std::strlen(text);
  if (avail < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(p[i]) != std::tolower(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

int64_t ReadAt(TStream32& s, int64_t pos, void* buf, int64_t n) {
  if (pos < 0 || s.Seek(pos, soBeginning) != pos) return 0;
  return s.Read(buf, n);
}

// Detaches the stream's temporary-file progress callback while identifying.
struct DetachProgress {
  TStream32& s;
  std::function<void(TStream32&)> saved;
  explicit DetachProgress(TStream32& st) : s(st), saved(std::move(st.OnProgress)) { s.OnProgress = nullptr; }
  ~DetachProgress() { s.OnProgress = std::move(saved); }
};

}  // namespace

int64_t TZipCommon::GetCentralDirOffset(TStream32& s, int64_t beginPos, int64_t endPos) {
  int64_t result = 0;
  const int64_t size = s.Size();
  if (size <= 0 || size <= beginPos || beginPos >= endPos) return 0;
  const int64_t blockSize = size > kBlock ? kBlock : endPos - 1;
  // The end record with the longest comment it can announce still lies in
  // the window (a 32 KB window lost the directory of an archive whose
  // comment is longer than that).
  // A small file is searched whole: an archive without entries is its end
  // record alone, at offset 0.
  const int64_t window = size > kEndWindow ? kEndWindow : endPos;
  HeaderTypeState.Clear();
  // The records describe what this search finds, nothing earlier.
  EndZipHeader = TEnd();
  EndZipHeader64 = TEndExt64();
  WZipLocator = TWZipLocator();
  WZip_End64 = TWZip_END64();
  if (blockSize < 1 || window < 1) return 0;
  DetachProgress detach(s);
  std::vector<uint8_t> buf(static_cast<size_t>(std::max(window, blockSize)));

  // The end record lies in the last window.
  const int64_t blockStart = std::max<int64_t>(0, endPos - window);
  const int64_t got = ReadAt(s, blockStart, buf.data(), window);
  int64_t hit = -1;
  bool variant = false;
  for (int64_t i = got - TEnd::kSize; i >= 0; --i) {
    uint32_t sig = Le32(&buf[i]);
    if (VerSig(sig, htEnding) != htEnding) continue;
    bool isVariant = sig == kSigEndVariant64 || sig == kSigEndVariant64Enc;
    if (isVariant && i + TEndExt64::kSize > got) continue;
    hit = i;
    variant = isVariant;
    break;
  }
  if (hit < 0) return 0;

  const int64_t e = blockStart + hit;
  HeaderTypeState.Add(htEnding);
  uint8_t rec[TEndExt64::kSize] = {};
  std::memcpy(rec, &buf[hit], static_cast<size_t>(variant ? TEndExt64::kSize : TEnd::kSize));
  bool enc = false;
  VerSig(Le32(rec), htEnding, enc);
  if (enc) DecipherHeader(rec + 4, variant ? 42 : 18);
  WZipLocator.SignAtr = 0;
  WZip_End64.SignAtr = 0;
  if (hit >= TWZipLocator::kSize && Le32(&buf[hit - 20]) == kSigLocator) {
    WZipLocator.Parse(&buf[hit - 20]);
    HeaderTypeState.Add(htLocator);
    if (hit >= 76 && Le32(&buf[hit - 76]) == kSigEnd64) {
      WZip_End64.Parse(&buf[hit - 76]);
      HeaderTypeState.Add(htEnding64);
    }
  }

  // Two candidates for the directory's start. The first trusts the stored
  // offsets; the second counts back from where the record that gives the
  // directory's size was actually found (the ZIP64 end record when there is
  // one), so that data put in front of the archive is absorbed there and the
  // difference to the stored offset becomes the offset adjustment.
  ArcValue d;
  ArcValue d2;
  ArcValue storedCdOffset;
  if (variant) {
    EndZipHeader64.Parse(rec);
    EndZipHeader = TEnd();
    EndZipHeader.Parse(rec, 16);
    d = EndZipHeader64.CentralDirOffset;
    storedCdOffset = EndZipHeader64.CentralDirOffset;
    d2 = ArcValue(e) - EndZipHeader64.SizeOfCentralDir;
  } else {
    EndZipHeader.Parse(rec);
    if (HeaderTypeState.Has(htEnding64)) {
      d = ArcValue(WZipLocator.RelativeOffsetOfCentralHeader) - WZip_End64.SizeOfCentralDir;
      storedCdOffset = WZip_End64.RelativeOffsetOfCentralHeader;
      d2 = ArcValue(e - 76) - WZip_End64.SizeOfCentralDir;
    } else {
      d = ArcValue(e) - EndZipHeader.SizeOfCentralDir;
      storedCdOffset = EndZipHeader.CentralDirOffset;
      d2 = d;
    }
  }
  if (MainCommentStream)
    CopyArchiveComment(s, Le32(rec), d.Or(-1), e, e + (variant ? TEndExt64::kSize : TEnd::kSize), endPos);

  // An archive without entries is its end record alone, at the start of
  // the file: a comment, or bytes after the record, do not make it a
  // directory to look for (there is none; the walk finds no entry).
  if (!variant && e == 0 && !HeaderTypeState.Has(htEnding64) && EndZipHeader.TotalEntries == 0 &&
      EndZipHeader.SizeOfCentralDir == 0)
    return 0;

  uint8_t ch[TCentral::kSize];
  std::memset(ch, 0, sizeof ch);
  if (ReadAt(s, d.Or(-1), ch, TCentral::kSize) < TCentral::kSize) {
    d = d2;
    std::memset(ch, 0, sizeof ch);
    if (ReadAt(s, d.Or(-1), ch, TCentral::kSize) < TCentral::kSize) return 0;
  }
  bool found = VerSig(Le32(ch), htCentral) == htCentral;
  if (found) {
    ZipSFX_OffsetAdjustment = 0;
  } else {
    std::memset(ch, 0, sizeof ch);
    if (ReadAt(s, d2.Or(-1), ch, TCentral::kSize) < TCentral::kSize) return 0;
    if (VerSig(Le32(ch), htCentral) == htCentral) {
      found = true;
      d = d2;
      // Only data in front of the archive moves it forward; a directory found
      // before its stored place (bytes missing at the start) is left to the
      // walk, which corrects an offset only where the correction validates.
      const ArcValue adjust = d2 - storedCdOffset;
      ZipSFX_OffsetAdjustment =
          adjust.Within(std::numeric_limits<uint32_t>::max()) ? static_cast<uint32_t>(adjust.Or(0)) : 0;
    } else {
      ZipSFX_OffsetAdjustment = 0;
    }
  }

  if (!found) {
    // No directory where the end record says: look for a local header.
    s.Seek(beginPos, soBeginning);
    for (int blk = 0; blk < 4; ++blk) {
      int64_t n = s.Read(buf.data(), blockSize);
      if (n <= 0) return result;
      result = -1;
      for (int64_t p = 0; p + 4 <= n; ++p) {
        if (buf[p] == 'P' && VerSig(Le32(&buf[p]), htLocal) == htLocal) {
          HeaderTypeState = THeaderTypeState::Of({htLocal});
          return blk * blockSize + p;
        }
      }
    }
    return result;
  }

  HeaderTypeState.Add(htCentral);
  result = d.Or(-1);
  bool cenc = false;
  VerSig(Le32(ch), htCentral, cenc);
  if (cenc) {
    DecipherHeader(ch + 4, TCentral::kSize - 4);
    if (VerSig(Le32(ch), htCentral) != htCentral) return -1;
  }
  CentralZipHeader.Parse(ch);
  ArcValue local = static_cast<uint32_t>(CentralZipHeader.RelativeOffsetOfLocalHeader + ZipSFX_OffsetAdjustment);
  if (CentralZipHeader.RelativeOffsetOfLocalHeader == 0xFFFFFFFF && !cenc) {
    // A ZIP64 entry keeps its local-header offset in the extra field.
    s.Seek(d.Or(0) + TCentral::kSize + CentralZipHeader.ZC.FileNameLen, soBeginning);
    std::string savedName = UTF8Name;
    ReadExtraField(s, CentralZipHeader.ZC.ExtraFieldLen, true);
    UTF8Name = savedName;
    local = ArcValue(CentralZipHeader.RelativeOffsetOfLocalHeader) + ArcValue::High(Central64Hdr.HiOffsetToLocal) +
            ZipSFX_OffsetAdjustment;
  }
  // The first entry of a set may lie on another volume, beyond this one's end.
  if (!local.Within(size)) return DeclaresSeveralDisks() ? result : -1;
  uint8_t lh[TLocal::kSize] = {};
  LocalZipHeader = TLocal();
  if (ReadAt(s, local.Or(0), lh, TLocal::kSize) == TLocal::kSize) {
    LocalZipHeader.Parse(lh);
    if (VerSig(LocalZipHeader.SignAtr, htLocal) == htLocal) HeaderTypeState.Add(htLocal);
  }
  return result;
}

int64_t TZipCommon::GetLocalDirOffset(TStream32& s, bool& encrypted) {
  constexpr int64_t kStart = 15000;
  std::vector<uint8_t> buf(kBlock);
  if (s.Seek(kStart, soBeginning) != kStart) return -1;
  for (int blk = 0; blk < 4; ++blk) {
    int64_t n = s.Read(buf.data(), kBlock);
    if (n <= 0) break;
    for (int64_t p = 0; p + 4 <= n; ++p) {
      if (buf[p] == 'P' && VerSig(Le32(&buf[p]), htLocal, encrypted) == htLocal) {
        HeaderTypeState = THeaderTypeState::Of({htLocal});
        return kStart + blk * kBlock + p;
      }
    }
  }
  return -1;
}

TArcType TZipCommon::IsSpannedSet() {
  platform::DriveInfo d = platform::GetDriveInfo(fArchiveFile);
  if (!d.ok) return atNA;
  if (!d.removable) return atZipMV;
  std::string label = d.label.substr(0, d.label.find(' '));
  for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return label == "PKBACK#" ? atZipDS : atZipMV;
}

TArcType TZipCommon::ClassifySignature(TStream32& s, bool embedded, uint32_t sig) {
  auto pick = [&](TArcType start, TArcType emb) { return embedded ? emb : start; };
  const uint8_t b0 = sig & 0xFF, b1 = (sig >> 8) & 0xFF, b2 = (sig >> 16) & 0xFF, b3 = sig >> 24;
  auto four = [](char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
  };
  if (sig == four('B', 'H', 5, 7)) return pick(atBh, atBhExe);
  if (sig == four('Z', 'O', 'O', ' ')) return pick(atZoo, atUnsupported);
  if (sig == four('R', 'a', 'r', '!')) return pick(atRar, atRarExe);
  if (sig == four('P', 'K', 'G', '5')) return atUnknown;
  if (sig == four('M', 'S', 'C', 'F')) return pick(atCab, atCabExe);
  if (sig == four('\xB7', '\xDF', 'T', 'W')) {
    if (embedded) fOffsetStart = 7716;
    return pick(atArc, atArcExe);
  }
  if (sig == four('\x13', ']', 'e', '\x8C')) return pick(atMsGZ, atUnsupported);
  if (sig == four('7', 'z', '\xBC', '\xAF')) return at7Zip;
  if (b2 == '-' && b3 == 'l') return pick(atLha, atLhaExe);
  if (b0 == 0x1A && (b1 == 0x02 || b1 == 0x1E)) return pick(atArc, atUnsupported);
  if (b0 == 0x1A && (b1 == 0x08 || b1 == 0x09)) return pick(atArc, atArcExe);
  if (b0 == 0x1A && (b1 == 0x0A || b1 == 0x0B)) return pick(atPak, atPakExe);
  if ((b0 == 0x1F && (b1 == 0x1E || b1 == 0x8B || b1 == 0x9D || b1 == 0x9E || b1 == 0xA0)) || (b0 == 0x25 && b1 == 0x21))
    return pick(atGZip, atUnsupported);
  if (b0 == 'H' && b1 == 'A') return pick(atHA, atUnsupported);
  if (b0 == 'Z' && b1 == 'O') return pick(atZoo, atUnsupported);
  if (b0 == 0xB7 && (b1 == 0x92 || b1 == 0xDF)) {
    fOffsetStart = 7716;
    return atArcExe;
  }
  if (b0 == 0x60 && b1 == 0xEA) return pick(atArj, atArjExe);
  if (b0 == 'P' && (b1 == 'K' || b1 == 'L' || b1 == 'M' || b1 == 'N')) {
    if (b2 == 1 && b3 == 2) {
      TArcType t = IsSpannedSet();
      try {
        GetCentralDirOffset(s, 0, s.Size());
      } catch (...) {
        return atNA;
      }
      return t;
    }
    if (b2 == 7 && b3 == 8) return IsSpannedSet();
    if ((b2 == 'G' && b3 == '4') || (b2 == 'C' && b3 == 'I')) return atNA;
    return pick(atZip, atZipExe);
  }
  return atNA;
}

bool TZipCommon::IsTarHeader(TStream32& s) {
  const int64_t size = s.Size();
  if (size < 513) return false;
  uint8_t h[512];
  if (ReadAt(s, 0, h, 512) != 512) return false;
  if (h[156] == 'V') {
    if (size < 1024 || ReadAt(s, 512, h, 512) != 512) return false;
  }
  uint64_t stored = 0;
  for (int i = 148; i < 156; ++i)
    if (h[i] >= '0' && h[i] <= '7') stored = stored * 8 + (h[i] - '0');
  uint64_t sum = 0;
  for (int i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : h[i];
  if (stored == sum) return true;
  fOffsetStart = -1;
  return false;
}

TArcType TZipCommon::IsTextEncoded(TStream32& s) {
  std::vector<uint8_t> buf(kBlock);
  int64_t n = ReadAt(s, 0, buf.data(), kBlock);
  for (int64_t i = 0; i < n; ++i) {
    if (i != 0 && buf[i - 1] != '\n') continue;
    size_t avail = static_cast<size_t>(n - i);
    if (avail > 33 && TextAt(&buf[i], avail, "Content-Transfer-Encoding: Base64")) return atB64;
    if (TextAt(&buf[i], avail, "begin 6") || TextAt(&buf[i], avail, "begin 7")) return atUUE;
  }
  return atNA;
}

bool TZipCommon::IsBzip2Header(const uint8_t* p, size_t n) {
  return n >= 10 && p[0] == 'B' && p[1] == 'Z' && p[2] == 'h' && std::memcmp(p + 4, "1AY&SY", 6) == 0;
}

TArcType TZipCommon::isSFX(TStream32& s) {
  const int64_t size = s.Size();
  uint8_t b[8];
  for (int64_t off : {6674, 6867, 7716, 8601, 13138}) {
    // Too short for this offset: the later offsets of the series do not fit
    // either, but the tests below still apply.
    if (size < off + 3 || ReadAt(s, off, b, 2) != 2) break;
    uint16_t v = Le16(b);
    if (v == 0x081A || v == 0x091A) {
      fOffsetStart = off;
      return atArcExe;
    }
    if (v == 0x0A1A || v == 0x0B1A) {
      fOffsetStart = off;
      return atPakExe;
    }
  }
  if (size > 1949 && ReadAt(s, 1947, b, 6) == 6 && b[0] == '-' && b[1] == 'l' && b[2] == 'h' && b[4] == '-') {
    fOffsetStart = 1945;
    return atLhaExe;
  }
  if (size > 7616) {
    if (ReadAt(s, 7612, b, 4) == 4 && Le32(b) == kSigLocal) {
      fOffsetStart = 7612;
      return atZipExe;
    }
    if (size > 25665 && ReadAt(s, 25661, b, 4) == 4 && Le32(b) == kSigLocal) {
      fOffsetStart = 25661;
      return atZipExe;
    }
  }
  return atNA;
}

// Two bytes at a fixed offset are all that names an ARC or PAK self-extractor
// (five bytes an LHA one), and the compressed or enciphered data of a ZIP behind
// a stub holds them now and then by chance. An end record whose directory is
// there (where it says, or moved by the stub) outweighs them: then the file is
// that ZIP and fOffsetStart its directory; if not, identification's state is
// left as it was.
bool TZipCommon::ZipDirectoryChecksOut(TStream32& s) {
  const TFound before = Found();
  int64_t directory = -1;
  try {
    directory = GetCentralDirOffset(s, 0, FLOF);
  } catch (...) {
    directory = -1;
  }
  if (directory > 0 && HeaderTypeState.Has(htCentral)) {
    fOffsetStart = directory;
    return true;
  }
  Restore(before);
  return false;
}

uint32_t TZipCommon::doByteSearch(TStream32& s, TArcType& fat, uint32_t startOffset) {
  const int64_t size = s.Size();
  if (static_cast<int64_t>(startOffset) >= size) return 0;
  std::vector<uint8_t> buf(kBlock);
  for (int blk = 0; blk < 11; ++blk) {
    const int64_t base = static_cast<int64_t>(startOffset) + blk * kBlock;
    const int64_t n = ReadAt(s, base, buf.data(), kBlock);
    if (n <= 0) break;
    int64_t reported = 0;
    bool hit = false;
    for (int64_t i = 0; i + 4 <= n && !hit; ++i) {
      const int64_t p = base + i;
      const uint8_t* q = &buf[i];
      const uint32_t v = Le32(q);
      switch (q[0]) {
        case '*':
          if (p + 5 < size && i + 5 <= n && std::memcmp(q + 1, "*ACE", 4) == 0) {
            reported = p - 7;
            fat = reported ? atAceExe : atAce;
            hit = true;
          }
          break;
        case '-':
          if (p + 5 < size && i + 5 <= n && q[1] == 'l' && q[2] == 'h' && q[4] == '-') {
            reported = p - 2;
            fat = reported ? atLhaExe : atLha;
            hit = true;
          }
          break;
        case 'B':
          if (v == 0x07054842u && !(i + 8 <= n && Le32(q + 4) == 0x84C3940Fu)) {
            reported = p;
            fat = reported ? atBhExe : atBh;
            hit = true;
          }
          break;
        case 'M':
          if (p + 5 < size && i + 8 <= n && std::memcmp(q, "MSCF", 4) == 0 && Le32(q + 4) == 0) {
            if (startOffset == 0) {
              i = n;  // abandon this block
              break;
            }
            reported = p;
            fat = reported ? atCabExe : atCab;
            hit = true;
          }
          break;
        case 'P':
          if (v == kSigLocal && !(i + 8 <= n && Le32(q + 4) == 0x003D0B74u)) {
            reported = p;
            fat = startOffset > 0 ? atZipExe : atZip;
            hit = true;
            int64_t r;
            try {
              r = GetCentralDirOffset(s, 0, size);
            } catch (...) {
              fat = atUnsupported;
              throw;
            }
            fOffsetStart = r;
            if (r == -1 || (fat == atZipExe && r < 10000)) fat = atUnsupported;
          }
          break;
        case 'R':
          if (std::memcmp(q, "Rar!", 4) == 0) {
            reported = p;
            fat = reported ? atRarExe : atRar;
            hit = true;
          }
          break;
        case 'Z':
          if (i + 5 <= n && std::memcmp(q, "ZOO ", 4) == 0 && (q[4] == '1' || q[4] == '2')) {
            reported = p;
            if (reported) fat = atZoo;
            hit = true;
          }
          break;
        case 0x60:
          if (q[1] == 0xEA && i + 4 <= n) {
            int64_t h = Le16(q + 2);
            int64_t at = i + h + 10;
            if (at + 2 <= n && at < kBlock && Le16(&buf[at]) == 0xEA60) {
              reported = p;
              fat = reported ? atArjExe : atArj;
              hit = true;
            }
          }
          break;
        default:
          break;
      }
    }
    if (hit && reported != 0) return static_cast<uint32_t>(reported);
  }
  return 0;
}

bool TZipCommon::IsLastPartOfSet() {
  std::string base = fArchiveFile;
  const size_t dot = base.find_last_of(".\\");
  // With the directory in this file the end records were written in it and
  // count right.
  if (!HeaderTypeState.Has(htCentral) && dot != std::string::npos && base[dot] == '.') {
    base.erase(dot);
    uint32_t parts = 0;
    for (;;) {
      std::string digits = std::to_string(parts + 1);
      if (digits.size() < 2) digits.insert(0, 1, '0');
      if (!platform::FileExists(base + ".z" + digits)) break;
      ++parts;
    }
    const uint32_t declared = WZipLocator.SignAtr == kSigLocator
                                  ? WZipLocator.TotalNumberOfDisks
                                  : static_cast<uint32_t>(EndZipHeader.NumberOfThisDisk) + 1;
    if (parts >= declared) fPartsBeside = parts;
  }
  return DeclaresSeveralDisks() || fPartsBeside > 0;
}

TArcType TZipCommon::GetArcType(TStream32& s) {
  TArcType result = atNA;
  fPartsBeside = 0;
  ZipSFX_OffsetAdjustment = 0;
  fOffsetStart = -1;
  HeaderTypeState.Clear();
  FLOF = s.Size();
  DetachProgress detach(s);
  std::vector<uint8_t> buf;
  int64_t got = 0;
  try {
    if (FLOF > 19) {
      buf.resize(static_cast<size_t>(std::min<int64_t>(FLOF, kBlock)));
      got = ReadAt(s, 0, buf.data(), static_cast<int64_t>(buf.size()));
      buf.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
      if (buf.empty()) {
        // A stream that announces a size but gives nothing: nothing we know.
      } else if (got >= 2 && buf[0] == 'M' && buf[1] == 'Z') {
        // An executable: a self-extractor or an archive behind a stub.
        HeaderTypeState.Add(htSfx);
        result = isSFX(s);
        if (IsRecognised(result) && !IsZipFamily(result) && ZipDirectoryChecksOut(s)) {
          result = atZipExe;
        } else if (IsZipFamily(result)) {
          try {
            fOffsetStart = GetCentralDirOffset(s, 0, FLOF);
          } catch (...) {
            result = atUnsupported;
          }
        } else {
          bool done = false;
          if (!fArchiveFile.empty()) {
            for (const std::string& str : platform::ModuleStrings(fArchiveFile, 7)) {
              std::string t = str.substr(0, 5);
              char* endp = nullptr;
              long long cand = std::strtoll(t.c_str(), &endp, 10);
              if (t.empty() || *endp != 0) break;
              if (cand >= FLOF) break;
              uint8_t h[14] = {};
              int64_t n = ReadAt(s, cand, h, 14);
              if (n >= 14 && TextAt(h + 7, 7, "**ACE**")) {
                result = atAceExe;
                done = true;
                break;
              }
              if (n == 14) {
                TArcType k = ClassifySignature(s, true, Le32(h));
                if (IsRecognised(k)) {
                  result = k;
                  if (IsZipFamily(k)) {
                    fOffsetStart = cand;
                    THeaderTypeState keep = HeaderTypeState;
                    int64_t r = GetCentralDirOffset(s, 0, FLOF);
                    if (!HeaderStateIsBlank())
                      fOffsetStart = r;
                    else {
                      fOffsetStart = cand;
                      HeaderTypeState = keep;
                    }
                  }
                  done = true;
                  break;
                }
              }
            }
          }
          if (!done && got >= 6) {
            int64_t x = (static_cast<int64_t>(Le16(&buf[4])) - 1) * 512 + Le16(&buf[2]);
            if (x > 0 && x + 4 < FLOF) {
              uint8_t b4[4];
              if (ReadAt(s, x, b4, 4) == 4) fOffsetStart = (Le32(b4) >> 16) == 0xEA60 ? x + 2 : x;
              if (fOffsetStart + 4 < FLOF && ReadAt(s, fOffsetStart, b4, 4) == 4 && Le32(b4) != kSigLocal) {
                TArcType k = ClassifySignature(s, true, Le32(b4));
                if (IsRecognised(k)) {
                  result = k;
                  done = true;
                }
              }
            }
          }
          if (!done) {
            EndZipHeader.SignAtr = 0;
            if (!IsRecognised(result)) {
              try {
                fOffsetStart = GetCentralDirOffset(s, 0, FLOF);
              } catch (...) {
                fOffsetStart = -1;
              }
              if (fOffsetStart > 0) result = atZipExe;
            }
            if (!IsRecognised(result)) {
              TArcType fat = atNA;
              uint32_t off = doByteSearch(s, fat, 1500);
              if (fat != atNA) {
                result = fat;
                fOffsetStart = off;
              }
            }
          }
        }
      } else {
        // A plain file.
        size_t lead = 0;
        if (buf[0] == 0) {
          while (lead < buf.size() && buf[lead] == 0) ++lead;
        }
        bool lha = buf[0] == 0 && buf.size() - lead > 132 && buf.size() > 131 && Le16(&buf[130]) == 0x6C2D;
        if (lha) {
          result = atLha;
          fOffsetStart = 128;
        } else {
          if (TextAt(buf.data() + std::min<size_t>(7, buf.size()), buf.size() > 7 ? buf.size() - 7 : 0, "**ACE**"))
            result = atAce;
          else if (lead + 4 <= buf.size())
            result = ClassifySignature(s, false, Le32(&buf[lead]));
          if (IsZipFamily(result)) {
            try {
              fOffsetStart = GetCentralDirOffset(s, 0, FLOF);
            } catch (...) {
              fOffsetStart = -1;
            }
            if (fOffsetStart == -1) {
              result = atUnsupported;
            } else if (HeaderTypeState.Has(htEnding) &&
                       !(HeaderTypeState.Has(htCentral) && HeaderTypeState.Has(htLocal)) && IsLastPartOfSet()) {
              // The last volume of a set that begins with a local header:
              // the directory may start on an earlier volume. (A file whose
              // directory and first entry are in it is read as one archive,
              // whatever disk numbers its end record holds.)
              result = IsSpannedSet();
            } else if (!HeaderTypeState.Has(htLocal) && fOffsetStart == 0) {
              // No usable directory: walk the local headers from the first byte.
              fOffsetStart = static_cast<int64_t>(lead);
              HeaderTypeState = THeaderTypeState::Of({htLocal});
            }
          } else if (result == atZipDS || result == atZipMV) {
            try {
              fOffsetStart = GetCentralDirOffset(s, 0, FLOF);
            } catch (...) {
              fOffsetStart = -1;
            }
            if (fOffsetStart == -1)
              result = atUnsupported;
            else if (HeaderStateIsBlank())
              HeaderTypeState = THeaderTypeState::Of({htLocal});
          } else if (result == atNA) {
            if (IsTarHeader(s)) {
              result = atTar;
            } else {
              if (fOffsetStart < 0) {
                fOffsetStart = GetCentralDirOffset(s, 0, FLOF);
                // The last volume of a set whose directory starts on an
                // earlier volume holds the end record alone (or with the
                // directory's last headers).
                const bool severalDisks = HeaderTypeState.Has(htEnding) && IsLastPartOfSet();
                if (fOffsetStart > 0 || (fOffsetStart == 0 && severalDisks))
                  result = severalDisks ? IsSpannedSet() : atZip;
              }
              if (!IsRecognised(result)) {
                TArcType fat = atNA;
                uint32_t off = doByteSearch(s, fat, 0);
                if (fat != atNA) {
                  result = fat;
                  fOffsetStart = off;
                }
              }
            }
          }
          if (result == atNA) {
            result = IsBzip2Header(buf.data(), buf.size()) ? atBz2 : IsTextEncoded(s);
          }
        }
      }
    }
  } catch (...) {
    if (IsZipType(result)) result = atUnsupported;
  }
  if (IsRecognised(result)) {
    if (fOffsetStart == -1) fOffsetStart = 0;
    if (result == at7Zip && got <= 6) result = atNA;
    if (result == atZip) {
      std::string ext;
      size_t dot = fArchiveFile.find_last_of(".\\");
      if (dot != std::string::npos && fArchiveFile[dot] == '.') ext = fArchiveFile.substr(dot);
      for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (ext == ".jar") result = atJar;
    }
  }
  uint32_t created = fArchiveFile.empty() ? 0 : platform::FileCreationDosTime(fArchiveFile);
  fArchiveDate = created ? created : kDosDateFloor;
  return result;
}

}  // namespace tl::unzip
