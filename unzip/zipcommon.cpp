// TZipCommon: settings, block routines, CRC, selection, names and headers.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/platform.h"
#include "unzip/checked.h"
#include "unzip/crc32.h"
#include "unzip/messages.h"
#include "unzip/numbered_volumes.h"
#include "unzip/zipcommon.h"

namespace tl::unzip {

namespace {

// Goes through unsigned char because std::tolower on a negative char value is undefined; bytes
// above 0x7F would be negative where char is signed.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string LowerStr(std::string s) {
  for (char& c : s) c = Lower(c);
  return s;
}

// Folder part up to and including the last '\' (or ':' when withColon).
std::string FolderPart(const std::string& n, bool withColon = false) {
  // Example: "a\\b\\c.txt" gives "a\\b\\", and NamePart gives "c.txt"; with withColon, "C:x.txt"
  // splits into "C:" and "x.txt". A name with no separator has an empty folder and is its own name
  // part.
  size_t p = withColon ? n.find_last_of("\\:") : n.find_last_of('\\');
  return p == std::string::npos ? std::string() : n.substr(0, p + 1);
}
std::string NamePart(const std::string& n, bool withColon = false) {
  size_t p = withColon ? n.find_last_of("\\:") : n.find_last_of('\\');
  return p == std::string::npos ? n : n.substr(p + 1);
}

// Checks strict UTF-8 and sets hasHigh when any byte is 0x80 or above, so callers can tell real
// multibyte text from plain ASCII. Example: C3 A9 has lead C3, so len is 2 and cp is (0x03 << 6) |
// 0x29 = 0xE9; this passes with hasHigh true.
bool IsWellFormedUtf8(const std::string& s, bool& hasHigh) {
  hasHigh = false;
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    hasHigh = true;
    int len;
    uint32_t cp;
    // Lead bytes 0x80–0xC1 and 0xF5–0xFF are refused here. That covers stray continuation bytes
    // and the two-byte overlong forms.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (int k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses overlong three- and four-byte forms, code points past U+10FFFF and UTF-16 surrogate
    // halves, even though their bit patterns decode.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

// Bytes as UTF-8, each ill-formed byte replaced by U+FFFD (and only that
// byte: the characters around it stay what they are).
std::string SanitizeUtf8(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      out += s[i++];
      continue;
    }
    // Groups a lead byte with at most three following continuation bytes and tests the group as
    // one unit.
    size_t j = i + 1;
    while (j < s.size() && j - i < 4 && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) ++j;
    std::string piece = s.substr(i, j - i);
    bool high;
    if (IsWellFormedUtf8(piece, high)) {
      out += piece;
      i = j;
    } else {
      // Emits the three-byte encoding of U+FFFD and advances one byte. Any continuation bytes
      // after a bad lead are then tested as groups of their own.
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

// Matches the name against the mask with '*', '?' and '[...]' classes, comparing
// case-insensitively. On a mismatch it backtracks to the latest '*' and lets that star take one
// more character, so it needs no recursion. Example: "*.txt" against "a.txt" makes the star take
// "a", and the rest then matches.
bool MaskMatch(const char* s, const char* sEnd, const char* m, const char* mEnd) {
  const char* starS = nullptr;
  const char* starM = nullptr;
  while (s != sEnd) {
    // A star records where to resume in the mask (starM) and in the name (starS), then first tries
    // matching zero characters.
    if (m != mEnd && *m == '*') {
      starM = ++m;
      starS = s;
      continue;
    }
    bool ok = false;
    const char* next = m + 1;
    if (m == mEnd) {
      ok = false;
    } else if (*m == '?') {
      ok = true;
    } else if (*m == '[') {
      // A class opens with an optional '!' or '^' for negation. A ']' directly after the opening
      // is a member, not the close. "x-y" is an inclusive range compared in lower case.
      const char* p = m + 1;
      bool negate = (*p == '!' || *p == '^');
      if (negate) ++p;
      bool hit = false;
      const char* q = p;
      while (q != mEnd && (*q != ']' || q == p)) {
        if (q + 2 < mEnd && q[1] == '-' && q[2] != ']') {
          if (Lower(*s) >= Lower(q[0]) && Lower(*s) <= Lower(q[2])) hit = true;
          q += 3;
        } else {
          if (Lower(*q) == Lower(*s)) hit = true;
          ++q;
        }
      }
      if (q != mEnd && *q == ']') {
        ok = hit != negate;
        next = q + 1;
      } else {
        ok = (*s == '[');  // an unclosed bracket is a plain character
      }
    } else {
      ok = Lower(*m) == Lower(*s);
    }
    if (ok) {
      ++s;
      m = next;
    } else if (starM) {
      m = starM;
      s = ++starS;
    } else {
      return false;
    }
  }
  while (m != mEnd && *m == '*') ++m;
  // Trailing stars match the empty rest; any other mask left over means the name ran out first.
  return m == mEnd;
}

// A path segment that Windows would read as a parent step ("..", "...",
// ".. ") or as a device.
bool UnsafeSegment(const std::string& seg) {
  // A colon anywhere means a drive or an alternate data stream, not a plain name.
  if (seg.find(':') != std::string::npos) return true;
  size_t dots = std::count(seg.begin(), seg.end(), '.');
  // Example: "..", "..." and ".. " all consist only of dots and spaces with at least two dots, so
  // each is refused; "." and ".x" pass.
  if (dots >= 2 && seg.find_first_not_of(". ") == std::string::npos) return true;
  // The device test uses the part before the first dot with trailing spaces trimmed. So "CON.txt"
  // and "nul " are both refused.
  std::string base = LowerStr(seg.substr(0, seg.find('.')));
  while (!base.empty() && (base.back() == ' ')) base.pop_back();
  static const char* const devices[] = {"con", "prn", "aux", "nul", "conin$", "conout$", "clock$"};
  for (const char* d : devices)
    if (base == d) return true;
  // Covers COM0–COM9 and LPT0–LPT9 with any extension after them.
  if (base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) && base[3] >= '0' &&
      base[3] <= '9')
    return true;
  return false;
}

}  // namespace

bool MatchesMask(const std::string& name, const std::string& mask) {
  return MaskMatch(name.data(), name.data() + name.size(), mask.data(), mask.data() + mask.size());
}

// Rounds a/b to a whole percent and clamps it to 0..100; a zero or negative total gives 0.
// Example: Pct(1,3) gives 33 and Pct(2,3) gives 67. Long double keeps the product exact for large
// 64-bit sizes.
uint8_t Pct(int64_t a, int64_t b) {
  if (b <= 0) return 0;
  long double x = std::nearbyintl(static_cast<long double>(a) * 100.0L / static_cast<long double>(b));
  if (x < 0) return 0;
  if (x > 100) return 100;
  return static_cast<uint8_t>(x);
}

// t1 == 0 means the timer is not running, so a start tick of 0 is moved to 1.
void TZipTimer::Start() {
  ElapsedTime = 0;
  depth_ = 0;
  t1 = platform::TickCount();
  if (t1 == 0) t1 = 1;
}
void TZipTimer::Stop() {
  if (t1 == 0) return;
  t2 = platform::TickCount();
  // Stopped during a pause: the pause does not count.
  if (depth_ > 0) t2 = t3;
  depth_ = 0;
  // The unsigned 32-bit difference keeps the result right when the tick counter wraps between
  // start and stop.
  ElapsedTime = static_cast<float>(static_cast<uint32_t>(t2 - t1) / 1000.0);
  t1 = 0;
}
// Pauses nest (an error report inside a password request, inside a walk):
// only the outermost pair moves the start mark, by the time it held.
void TZipTimer::Suspend() {
  // Only the outermost Suspend records t3; inner calls only deepen the count.
  if (t1 != 0 && depth_++ == 0) t3 = platform::TickCount();
}
void TZipTimer::Resume() {
  if (t1 == 0 || depth_ == 0) return;
  if (--depth_ == 0) {
    // Moving the start mark forward by the length of the pause removes the pause from the elapsed
    // time. A result of 0 is again moved to 1, so the timer is still seen as running.
    t1 += platform::TickCount() - t3;
    if (t1 == 0) t1 = 1;
  }
}

// ---------------------------------------------------------------- names

std::string THeaderBase::DecodeUTF8Str(TArcType arcType, const TCentral* header, bool, TUnicodeFilenames uf,
                                       bool forceOem, const std::string& raw) {
  // For ZIP entries the host byte (the high byte of VersionMadeBy) decides. A zero host means the
  // name is read in the OEM code page; any other host turns off OEM and the forced-OEM setting.
  if (header && IsZipType(arcType)) {
    if ((header->VersionMadeBy >> 8) != 0) {
      uf = ufNone;
      forceOem = false;
    } else {
      uf = ufOEM;
    }
  }
  std::string out;
  bool high = false;
  // Bytes that are well-formed UTF-8 and contain at least one multibyte character are kept as they
  // are. Pure ASCII or ill-formed bytes go through the code-page conversion.
  if (IsWellFormedUtf8(raw, high) && high) {
    out = raw;
  } else if (uf == ufOEM || (uf == ufNone && forceOem)) {
    out = platform::OemToUtf8(raw);
  } else {
    out = platform::AnsiToUtf8(raw);
  }
  // An empty result from the conversion falls back to keeping the raw bytes, with ill-formed bytes
  // replaced.
  if (out.empty()) out = SanitizeUtf8(raw);
  // Stored names use '/' as a separator; every other path routine here splits on '\\'.
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

// ---------------------------------------------------------------- lifecycle

TZipCommon::TZipCommon() {
  // Both hooks capture this, so they call back into this object and must not be used after it is
  // destroyed.
  DoProgress = [this](uint8_t byFile, uint8_t byArchive) { ProgressProc(byFile, byArchive); };
  AdjustProgressProc = [this](const TInflateRec& ir) { AdjustProgress(ir); };
}
TZipCommon::~TZipCommon() = default;

void TZipCommon::SetFileSpec(const std::vector<std::string>& v) {
  // At most 100 masks are kept; any further ones are dropped without notice. SetExcludeSpec below
  // applies the same limit.
  fFileSpec.assign(v.begin(), v.begin() + std::min<size_t>(v.size(), 100));
}
void TZipCommon::SetExcludeSpec(const std::vector<std::string>& v) {
  fExcludeSpec.assign(v.begin(), v.begin() + std::min<size_t>(v.size(), 100));
}

void TZipCommon::SetPassword(const std::string& ansi) {
  fPassword = ansi;
  // A password turns on traditional encryption only when no method is chosen yet; an empty
  // password sets the method back to emNone.
  if (!ansi.empty() && EncryptionMethod == emNone) EncryptionMethod = emZip_V2;
  if (ansi.empty()) EncryptionMethod = emNone;
}

void TZipCommon::SetForceOemEncoding(bool v) {
  fForceOemEncoding = v;
  // Turning the option off leaves fUnicodeFilenames as it was.
  if (v) fUnicodeFilenames = ufOEM;
}

void TZipCommon::SetCancel(bool v) {
  fCancel = v;
  // Setting cancel reports right away through RaiseErrorStr, so this may throw if the OnError
  // handler throws.
  if (v) RaiseErrorStr(fFileName, "", fVolumeName, 25361);
}

std::unique_ptr<TStream32> TZipCommon::OpenArchiveStream(const std::string& name, uint32_t mode,
                                                         std::string& missing) {
  // The first of numbered volumes stands for the whole archive.
  if (auto volumes = TNumberedVolumes::Open(name, missing)) {
    volumes->pCancel = pCancel;
    return volumes;
  }
  // A non-empty missing means a numbered set was recognised but a volume could not be found. The
  // name is then not opened as a single file, and the caller reports the missing volume.
  if (!missing.empty()) return nullptr;
  auto file = std::make_unique<TFileStream32>(name, mode);
  if (!file->Ok()) return nullptr;
  file->pCancel = pCancel;
  return file;
}

void TZipCommon::SetArchiveFile(const std::string& value) {
  std::string v = value;
  // Paths of 256 characters or more are replaced by their short form when the platform can supply
  // one.
  if (v.size() >= 256) {
    std::string s = platform::ShortPathName(v);
    if (!s.empty()) v = s;
  }
  fMissingVolume.clear();
  // A file that does not exist is not an error here: the archive type becomes atNA and the name is
  // cleared.
  if (!platform::FileExists(v)) {
    fArcType = atNA;
    fArchiveFile.clear();
    return;
  }
  std::replace(v.begin(), v.end(), '/', '\\');
  fArchiveFile = v;
  std::unique_ptr<TStream32> s = OpenArchiveStream(v, fmOpenRead | fmShareDenyNone, fMissingVolume);
  if (!s) {
    fArcType = atNA;
    // The report names the missing volume if there is one, otherwise the archive path, and is only
    // raised when an OnError handler is set.
    if (OnError) RaiseErrorStr(fMissingVolume.empty() ? v : fMissingVolume, "", "0", 25215);
    return;
  }
  try {
    fArcType = GetArcType(*s);
  } catch (...) {
    // Any failure while detecting the type becomes EFOpenError, with the message text followed by
    // the path.
    throw EFOpenError(std::string(MessageText(25215)) + " " + v);
  }
}

void TZipCommon::SetExtractDir(const std::string& value) {
  if (!value.empty()) {
    std::string v = value;
    std::replace(v.begin(), v.end(), '/', '\\');
    // Held as a full path: a relative folder would otherwise end up at the
    // root once the output path rules put a separator in front of it.
    v = platform::FullPath(v);
    // The trailing separator makes FolderPart return the whole path instead of cutting off its
    // last folder.
    if (v.back() != '\\') v += '\\';
    fExtractDir = FolderPart(v);
    if (!platform::DirExists(fExtractDir)) {
      platform::CreateDirs(fExtractDir);
      if (!platform::DirExists(fExtractDir)) RaiseErrorStr(fExtractDir, "TempDir", fVolumeName, 25150);
    }
  } else if (!fArchiveFile.empty()) {
    // With no folder given, output goes next to the archive file; with no archive either, the
    // folder stays empty.
    fExtractDir = FolderPart(platform::FullPath(fArchiveFile));
  } else {
    fExtractDir.clear();
  }
}

// ---------------------------------------------------------------- output path

void TZipCommon::SetFileName(const std::string& n) {
  // The refusal state is reset for every entry. Callers read fNameRefused after each call;
  // fNameRefusal is set only for the name-collision case.
  fNameRefused = false;
  fNameRefusal.clear();
  if (n.empty()) {
    fFileName.clear();
    return;
  }
  std::string d = FolderPart(n, true);
  std::string f = NamePart(n, true);
  if (!d.empty()) {
    // One leading separator, or one leading "." or ".." step with its
    // separator, is dropped; a folder whose name merely begins with dots
    // (".github", "..hidden") is a name like any other.
    size_t dots = 0;
    while (dots < d.size() && d[dots] == '.') ++dots;
    // Example: "..\\x\\a.txt" becomes "x\\a.txt" and "\\x\\a.txt" becomes "x\\a.txt". Only one
    // step is dropped, so "..\\..\\a" keeps a ".." step, which the segment check below refuses.
    if (dots <= 2 && dots < d.size() && d[dots] == '\\') d.erase(0, dots + 1);
    fFileName = d + f;
  } else {
    fFileName = n;
  }
  // SetFileName needs an output folder: it tries the archive's folder first, then the current
  // directory.
  if (fExtractDir.empty()) {
    SetExtractDir(std::string());
    if (fExtractDir.empty()) SetExtractDir(platform::CurrentDir());
  }
  std::string r;
  std::string fn = fFileName;
  if (!UseStoredDirs) {
    r = fExtractDir;
  } else if (fn.find(':') == std::string::npos) {
    if (!fn.empty() && (fn[0] == '\\' || fn[0] == '/')) fn.erase(0, 1);
    r = fExtractDir + FolderPart(fn, true);
  } else {
    size_t sep = fn.find_first_of("\\/");
    // For "C:\\dir\\a.txt" the separator is at index 2, so the drive "C:\\" is cut from the folder
    // and "dir\\" is kept under ExtractDir. A drive-relative name such as "C:a.txt" just loses its
    // first two characters.
    if (sep == 2) {
      std::string dd = FolderPart(fn, true);
      r = fExtractDir + (dd.size() > 3 ? dd.substr(3) : std::string());
    } else {
      fn.erase(0, std::min<size_t>(2, fn.size()));
      r = fExtractDir + FolderPart(fn, true);
    }
  }
  // A result with no drive and no leading separator is made rooted, and a trailing separator is
  // ensured before the name part is appended.
  if (r.find(':') == std::string::npos && (r.empty() || r[0] != '\\')) r = "\\" + r;
  if (r.empty() || r.back() != '\\') r += '\\';
  fFileName = r + NamePart(fn, true);

  // Nothing may be written outside ExtractDir: what remains below it must be
  // free of parent steps, devices and streams.
  if (fFileName.compare(0, fExtractDir.size(), fExtractDir) != 0) {
    fNameRefused = true;
    return;
  }
  // rel is everything below ExtractDir. Each segment between separators is checked; an empty
  // segment passes the check.
  std::string rel = fFileName.substr(fExtractDir.size());
  size_t start = 0;
  while (start <= rel.size()) {
    size_t e = rel.find('\\', start);
    std::string seg = rel.substr(start, e == std::string::npos ? std::string::npos : e - start);
    if (UnsafeSegment(seg) || seg.find('\0') != std::string::npos) {
      fNameRefused = true;
      return;
    }
    if (e == std::string::npos) break;
    start = e + 1;
  }
  // A separator directly after ExtractDir means a doubled separator, i.e. an empty first segment,
  // and is refused too.
  if (!rel.empty() && rel[0] == '\\') {
    fNameRefused = true;
    return;
  }
  // Two different stored names that give one output path (a decoding that
  // meets, "a/b" beside "a\\b"): the later one must not replace the earlier
  // file. The same stored name twice (an updated archive) replaces it as
  // before, and so do names flattened on purpose (UseStoredDirs off).
  if (UseStoredDirs && fFileName.back() != '\\') {
    // The map is keyed by output path and holds the stored name (UTF8Name) that first produced it,
    // so UTF8Name must already hold the current entry's stored name. Folder paths, which end in
    // '\\', are not tracked.
    const auto [at, fresh] = fOutputNames.emplace(fFileName, UTF8Name);
    if (!fresh && at->second != UTF8Name) {
      fNameRefused = true;
      fNameRefusal = "same name as an earlier entry stored differently";
    }
  }
}

// ---------------------------------------------------------------- selection

bool TZipCommon::MatchesExcludeSpec(const std::string& folder, const std::string& fileName, bool isFolder) {
  // The entry's folder as a path from the archive's root ("\docs\"), so
  // that a mask's folder, which is given that leading separator, also meets
  // a folder at the top ("docs\*" leaves out "docs\a.txt").
  std::string lf = LowerStr(folder);
  // Example: folder "docs\\" becomes "\\docs\\"; a folder that already has a drive or a leading
  // separator is left as it is.
  if (!lf.empty() && lf[0] != '\\' && !(lf.size() > 1 && lf[1] == ':')) lf = "\\" + lf;
  for (const std::string& e : fExcludeSpec) {
    if (e.empty()) continue;
    // A mask with a separator is split into a folder, which is trimmed, lowered and rooted the
    // same way, and a name mask.
    if (e.find('\\') != std::string::npos) {
      std::string ef = LowerStr(FolderPart(e));
      while (!ef.empty() && ef.front() == ' ') ef.erase(0, 1);
      while (!ef.empty() && ef.back() == ' ') ef.pop_back();
      if (!(e[0] == '\\' || (e.size() > 1 && e[1] == ':'))) ef = "\\" + ef;
      if (lf.size() < ef.size()) continue;
      // With RecurseDirs the mask folder may appear anywhere in the entry's folder; without it,
      // the entry's folder must end with it. Example: "docs\\*" gives ef "\\docs\\", which matches
      // lf "\\docs\\".
      bool folderOk = RecurseDirs ? lf.find(ef) != std::string::npos
                                  : lf.compare(lf.size() - ef.size(), ef.size(), ef) == 0;
      if (!folderOk) continue;
      // A folder entry is excluded by its folder alone; a file must also match the mask's name
      // part.
      if (isFolder || MatchesMask(fileName, NamePart(e))) return true;
    } else if (MatchesMask(fileName, e)) {
      return true;
    }
  }
  return false;
}

bool TZipCommon::MatchesFileSpec(const std::string& name) {
  // An empty spec list selects nothing, so callers must supply at least one mask such as "*.*".
  if (name.empty() || fFileSpec.empty()) return false;
  const std::string n0 = name;
  const std::string p = FolderPart(n0);
  std::string n = n0;
  for (std::string& m : fFileSpec) {
    if (m.empty()) continue;
    std::string folder = RecurseDirs ? FolderPart(n) : n;
    std::string file = RecurseDirs ? NamePart(n) : n;
    // Exclusion wins over any match. The handler hears of it and the entry is refused before any
    // mask is tried.
    if (!fExcludeSpec.empty() && MatchesExcludeSpec(folder, file, !n.empty() && n.back() == '\\')) {
      if (OnExcludeFile) OnExcludeFile(*this, n);
      return false;
    }
    // A mask equal to the whole stored name, ignoring case, selects the entry without any wildcard
    // matching.
    if (EqualsNoCase(m, n0)) return true;
    n = n0;
    std::string d = FolderPart(m);
    // With RecurseDirs, a mask without a folder is matched against the name part only. A mask with
    // a folder needs the entry's folder to begin with it and is then matched against the full
    // path. Without RecurseDirs, the folders must be equal.
    if (RecurseDirs) {
      if (d.empty()) {
        n = NamePart(n);
      } else if (!(p.size() >= d.size() && EqualsNoCase(p.substr(0, d.size()), d))) {
        // The entry's folder must begin with the mask's folder.
        continue;
      }
    } else if (!EqualsNoCase(d, p)) {
      continue;
    }
    if (MatchesMask(n, m)) return true;
    // A second try adds a '.' to a name or mask that lacks one. Example: "*.*" against "README"
    // fails, but "README." then matches.
    if (n.find('.') == std::string::npos) n += '.';
    if (m.find('.') == std::string::npos) m += '.';
    if (MatchesMask(n, m)) return true;
  }
  return false;
}

// ---------------------------------------------------------------- blocks

void TZipCommon::UpdateCrcBuffer(int size, const uint8_t* buf, int64_t n) {
  // Only widths 32 and 16 update a register; any other width, or a count of 0 or less, changes
  // nothing.
  if (n <= 0) return;
  if (size == 32) {
    Crc32Bytes += n;
    // Crc32Bytes counts the bytes covered. The register is complemented on the way into Crc32 and
    // back on the way out.
    Crc32Reg = ~Crc32(~Crc32Reg, buf, static_cast<size_t>(n));
  } else if (size == 16) {
    // The table is built once, on first use, from the reflected polynomial 0xA001, and is
    // processed least significant bit first.
    static const auto table = [] {
      std::array<uint16_t, 256> t{};
      for (int i = 0; i < 256; ++i) {
        uint16_t c = static_cast<uint16_t>(i);
        for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : static_cast<uint16_t>(c >> 1);
        t[i] = c;
      }
      return t;
    }();
    uint16_t c = Crc16Reg;
    for (int64_t i = 0; i < n; ++i) c = static_cast<uint16_t>(table[(c ^ buf[i]) & 0xFF] ^ (c >> 8));
    Crc16Reg = c;
  }
}

void TZipCommon::UpdateEncryptBuffer(bool isEncrypted, uint8_t* buf, int64_t n) {
  // Only encrypted entries of ZIP archive types with bytes to process are decrypted; entries whose
  // AES header id is 0x0017 are left as they are.
  if (!IsZipType(fArcType) || !isEncrypted || n <= 0 || AesHeader.HeadId() == 0x0017) return;
  // 0x9901 blocks are decrypted only when the local header's compression type is 99 and the vendor
  // id matches; otherwise they pass through unchanged.
  if (AesHeader.HeadId() == 0x9901) {
    if (LocalZipHeader.ZC.CompressType == 99 && AesHeader.VendorID == 0x4541) AesDecryptBuffer(buf, n);
    return;
  }
  // Traditional decryption advances WorkingKeys, so blocks must arrive in stream order and each
  // byte exactly once.
  DecryptWithWorking(WorkingKeys, skDataKeys, buf, static_cast<size_t>(n));
}

int64_t TZipCommon::ReadBlock(TStream32& s, uint8_t* buf, bool isEncrypted, int crcWidth, int64_t n, TDataType) {
  // A failed or empty read returns 0 and touches no key or CRC state.
  int64_t r = s.Read(buf, n);
  if (r <= 0) return 0;
  // Decryption comes before the CRC, so the CRC covers the decrypted bytes.
  if (isEncrypted) UpdateEncryptBuffer(true, buf, r);
  if (crcWidth) UpdateCrcBuffer(crcWidth, buf, r);
  return r;
}

int64_t TZipCommon::ExtractWriteBlock(TStream32*, uint8_t* buf, bool isEncrypted, int crcWidth, int64_t n,
                                      TDataType dt) {
  if (n <= 0) return 0;
  // Only data blocks of ZIP archives are decrypted here; other data types are written as given.
  if (isEncrypted && dt == dtData && IsZipType(fArcType)) {
    if (IsWinZipAes(EncryptionMethod))
      UpdateEncryptBuffer(true, buf, n);
    else if (EncryptionMethod == emZip_V2)
      DecryptWithWorking(WorkingKeys, skDataKeys, buf, static_cast<size_t>(n));
  }
  int64_t w = 0;
  bool diskFull = false;
  switch (WriteMethod) {
    case faFile:
    case faRun:
    case faAppend:
      if (fOutFile) {
        w = fOutFile->Write(buf, n);
        diskFull = w < n && fOutFile->DiskFull();
      }
      break;
    case faMemoryStream:
    case faUserStream:
    case faTempStream:
      if (fUserOut) {
        w = fUserOut->Write(buf, n);
        diskFull = w < n && fUserOut->DiskFull();
        if (fUserList && fUserList->Last()) fUserList->Last()->Size += w;
      }
      break;
    case faPointer:
      if (fPointer) {
        // At most fPointerLeft bytes are copied into the caller's buffer; anything beyond that
        // counts as a short write below.
        w = std::min(n, fPointerLeft);
        std::memcpy(fPointer, buf, static_cast<size_t>(w));
        fPointer += w;
        fPointerLeft -= w;
      }
      break;
    case faVerify:
    case faArchiveStream:
    case faNul:
    case faSearch:
      // Decoded and checked, nothing stored.
      w = n;
      break;
    default:
      break;
  }
  // fOutputCut records that some output was lost, whatever the cause.
  if (w < n) fOutputCut = true;
  // A full disk sets Count to 0 and stops the whole run. Any other short write takes one off Count
  // and is reported for this entry.
  if (diskFull) {
    Count = 0;
    StopForFullDisk();
  } else if (w < n) {
    if (Count > 0) --Count;
    RaiseErrorStr(fFileName, "", fArchiveFile, 25136);
  } else if (dt == dtData) {
    UpdateCrcBuffer(crcWidth, buf, w);
  }
  return w;
}

void TZipCommon::StopForFullDisk() {
  // The stop happens once per run; later calls return at once.
  if (fRunStopped) return;
  // Every later block and entry would fail the same way: one report, and
  // the run stops as a cancelled one does (the decoders and walks look at
  // the flag), without the reports of a cancel.
  fSpaceNeeded = InflateRec.UnpackedSize;
  // The report must come before fRunStopped is set, because RaiseErrorStr stays silent once that
  // flag is on. pCancel must point to a live flag.
  RaiseErrorStr(fArchiveFile, fFileName, "0", 25160);
  fRunStopped = true;
  *pCancel = true;
}

// ---------------------------------------------------------------- progress and errors

void TZipCommon::ProgressProc(uint8_t byFile, uint8_t byArchive) {
  // Pumps the platform message queue before the callback, so a user interface stays responsive
  // during long entries.
  platform::ProcessMessages();
  if (OnProgress) OnProgress(*this, byFile, byArchive);
}

void TZipCommon::doBranchProgress(int64_t fileCurrent, int64_t fileTotal, int64_t archiveTotal) {
  try {
    PercentByFile = Pct(fileCurrent, fileTotal);
    // A total held at its largest value (sizes that would overflow it) can
    // be passed by what was written: then everything is done. Never
    // backwards within a run: an entry larger than its header said must not
    // make the figure drop later.
    const ArcValue done = ArcValue(archiveTotal) - ArcValue(ProgressPosUnpacked);
    // done is archiveTotal minus ProgressPosUnpacked. When ArcValue cannot give that difference,
    // Or substitutes archiveTotal, which makes 100%. std::max keeps the archive figure from going
    // down within a run.
    PercentByArchive = std::max(PercentByArchive, Pct(done.Or(archiveTotal), archiveTotal));
    // Exceptions thrown by the progress callbacks are swallowed, so a failing handler cannot abort
    // extraction.
    DoProgress(PercentByFile, PercentByArchive);
  } catch (...) {
  }
}

void TZipCommon::AdjustProgress(const TInflateRec& ir) {
  // Takes the entry's unpacked size off ProgressPosUnpacked, falling back to the smallest int64
  // value. It then reports the file as complete, since current equals total.
  ProgressPosUnpacked = (ArcValue(ProgressPosUnpacked) - ir.UnpackedSize).Or(std::numeric_limits<int64_t>::min());
  doBranchProgress(ir.UnpackedSize, ir.UnpackedSize, fTotalUnpackedSize);
}

void TZipCommon::FinishProgress() {
  // Reports 100% at most once: after that PercentByArchive is already 100 and this returns early.
  if (PercentByArchive >= 100) return;
  ProgressPosUnpacked = 0;
  try {
    PercentByArchive = 100;
    DoProgress(PercentByFile, PercentByArchive);
  } catch (...) {
  }
}

void TZipCommon::GlobalProgress(TStream32& sender) {
  // The per-file share comes from the stream position against the entry's unpacked size; nothing
  // is reported when no OnProgress handler is set.
  if (OnProgress) doBranchProgress(sender.Position(), InflateRec.UnpackedSize, fTotalUnpackedSize);
}

void TZipCommon::TmpFileProgress(TStream32& sender) {
  if (OnTmpFileProgress) doBranchProgress(sender.Position(), InflateRec.UnpackedSize, fTotalUnpackedSize);
}

void TZipCommon::RaiseErrorStr(const std::string& fileName, const std::string& extMsg, const std::string& volumeId,
                               int code) {
  // Reports made after a full-disk stop are dropped, because they are consequences of it.
  if (fRunStopped) return;  // what follows a full disk is its consequence
  bool timed = static_cast<bool>(OnElapsedTime);
  // The timer is paused while the handler runs, so time spent at an error prompt is not counted.
  // It is resumed whether the handler returns or throws.
  if (timed) ZipTimer.Suspend();
  // Once cancelled, every code except 25279 and 25280 is reported as 25361. RaiseErrorStr never
  // throws on its own; only the handler can.
  if (code != 25279 && code != 25280 && Cancel()) code = 25361;
  try {
    if (OnError) OnError(*this, fileName, extMsg, volumeId, code);
  } catch (...) {
    if (timed) ZipTimer.Resume();
    throw;
  }
  if (timed) ZipTimer.Resume();
}

void TZipCommon::RaiseError(const std::string& fileName, const std::string& extMsg, const std::string& volumeId,
                            int code) {
  if (fRunStopped) return;
  bool timed = static_cast<bool>(OnElapsedTime);
  if (timed) ZipTimer.Suspend();
  // Unlike RaiseErrorStr, every code becomes 25361 after a cancel. The method then throws E_RAISE
  // unless the run is cancelled.
  if (Cancel()) code = 25361;
  try {
    if (OnError) OnError(*this, fileName, extMsg, volumeId, code);
  } catch (...) {
    if (timed) ZipTimer.Resume();
    throw;
  }
  if (timed) ZipTimer.Resume();
  if (!Cancel()) throw E_RAISE(code, MessageText(code));
}

double TZipCommon::DosDateTimeToDateTime(uint32_t v) const {
  constexpr double kFallback = 29221.000694;
  // The DOS layout: bits 25–31 hold years since 1980, 21–24 the month, 16–20 the day, 11–15 the
  // hour, 5–10 the minute and 0–4 half-seconds. A value below kDosDateFloor, compared as signed,
  // is raised to it.
  if (static_cast<int32_t>(v) < static_cast<int32_t>(kDosDateFloor)) v = kDosDateFloor;
  int year = 1980 + static_cast<int>(v >> 25), month = (v >> 21) & 15, day = (v >> 16) & 31;
  int hour = (v >> 11) & 31, minute = (v >> 5) & 63, sec = static_cast<int>(v & 31) * 2;
  static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  double datePart;
  // Example: 1980-01-01 00:00:00 is 0x00210000. y = 1979 gives days = 722335 + 494 − 19 + 4 =
  // 722814, plus day 1 gives 722815. Subtracting 693594 gives 29221.
  if (month < 1 || month > 12 || day < 1 || day > mdays[month - 1] + (month == 2 && leap ? 1 : 0)) {
    datePart = kFallback;
  } else {
    // Days since 1899-12-30.
    int y = year - 1, days = y * 365 + y / 4 - y / 100 + y / 400;
    for (int m = 1; m < month; ++m) days += mdays[m - 1] + (m == 2 && leap ? 1 : 0);
    days += day;
    datePart = days - 693594;
  }
  // A bad time returns kFallback as the whole result, while a bad date replaces only the date
  // part. sec can reach 62, so the check catches 60 and 62.
  if (hour > 23 || minute > 59 || sec > 59) return kFallback;
  return datePart + (hour * 3600 + minute * 60 + sec) / 86400.0;
}

// ---------------------------------------------------------------- headers

void TZipCommon::DecipherHeader(uint8_t* afterSignature, size_t n) {
  // The keys are reset for every header, so deciphering a header does not depend on what was
  // decrypted before it.
  ResetHeaderKeys(WorkingKeys);
  DecryptWithWorking(WorkingKeys, skHeaderKeys, afterSignature, n);
}

int TZipCommon::ReadHeader(TStream32& s, uint8_t* raw, int size, THeaderType kind, bool& enciphered) {
  // Zeroing raw means a short read leaves zeros, not stale bytes. The returned count tells the
  // caller whether the header is complete.
  std::memset(raw, 0, static_cast<size_t>(size));
  int got = static_cast<int>(s.Read(raw, size));
  enciphered = false;
  if (got == size) {
    bool enc = false;
    // Only a complete header whose signature VerSig accepts as this kind with its enciphered flag
    // set is deciphered. The four signature bytes stay as they are.
    if (VerSig(Le32(raw), kind, enc) == kind && enc) {
      DecipherHeader(raw + 4, static_cast<size_t>(size - 4));
      enciphered = true;
    }
  }
  return got;
}

// A stored name ends at its first NUL byte, as for every reader that takes
// names as C strings: the bytes after it would otherwise ride along unseen in
// a name that prints, compares and opens as something else.
static void CutAtNul(std::string& name) {
  const size_t nul = name.find('\0');
  if (nul != std::string::npos) name.resize(nul);
}

void TZipCommon::ReadName(TStream32& s, int len, bool enciphered) {
  // At most 511 bytes of the name are kept; the rest is skipped below, so the stream still ends up
  // just past the name.
  int keep = std::min(len, 511);
  UTF8Name.assign(static_cast<size_t>(keep), '\0');
  int64_t got = keep > 0 ? s.Read(UTF8Name.data(), keep) : 0;
  UTF8Name.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
  // Decryption runs before the NUL cut, because a zero byte in the cipher text is not a zero in
  // the plain name.
  if (enciphered && !UTF8Name.empty())
    DecryptWithWorking(WorkingKeys, skHeaderKeys, reinterpret_cast<uint8_t*>(UTF8Name.data()), UTF8Name.size());
  CutAtNul(UTF8Name);
  if (len > keep) s.Seek(len - keep, soCurrent);
  // fFilePos records the position just after the stored name, which is where the extra field
  // begins.
  fFilePos = s.Position();
}

void TZipCommon::ReadExtraField(TStream32& s, int length, bool central) {
  // The AES, 64-bit and time records are cleared first, so values from an earlier entry never
  // carry over to one without those fields.
  AesHeader = TAesHeader();
  Central64Hdr = TCentral64Hdr();
  ExtraTimes = TExtraTimes();
  int64_t pos = s.Position();
  const int64_t end = pos + length;
  int64_t remaining = length;
  while (remaining > 4) {
    uint8_t h[4];
    if (s.Read(h, 4) != 4) break;
    remaining -= 4;
    TExtendedFieldHdr hdr{Le16(h), Le16(h + 2)};
    int64_t dataStart = s.Position();
    // A field is read only when its declared size fits inside the extra area.
    if (dataStart + hdr.HeadSize <= end) {
      std::vector<uint8_t> d(hdr.HeadSize);
      int64_t got = hdr.HeadSize ? s.Read(d.data(), hdr.HeadSize) : 0;
      d.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
      switch (hdr.HeadId) {
        case 0x0001: {
          Central64Hdr.ExtendedFieldHdr = hdr;
          size_t off = 0;
          Tzc& zc = central ? CentralZipHeader.ZC : LocalZipHeader.ZC;
          // Each 8-byte value is split into a low 32 bits and a high 16 bits. Example: 0x100000010
          // gives low 0x10 and hi 1. take does nothing when fewer than 8 bytes remain.
          auto take = [&](uint32_t& low, uint16_t& hi) {
            if (off + 8 > d.size()) return;
            uint64_t v = Le64(d.data() + off);
            off += 8;
            low = static_cast<uint32_t>(v);
            hi = static_cast<uint16_t>(v >> 32);
          };
          // Only sizes stored as 0xFFFFFFFF have 64-bit values here, and they appear in a fixed
          // order: unpacked, packed, then the local header offset. Fields that are not all ones
          // take no slot.
          if (zc.UnpackedSize == 0xFFFFFFFF) take(zc.UnpackedSize, Central64Hdr.HiUnpackedSize);
          if (zc.PackedSize == 0xFFFFFFFF) take(zc.PackedSize, Central64Hdr.HiPackedSize);
          if (central && CentralZipHeader.RelativeOffsetOfLocalHeader == 0xFFFFFFFF)
            take(CentralZipHeader.RelativeOffsetOfLocalHeader, Central64Hdr.HiOffsetToLocal);
          break;
        }
        case 0x0017:
          AesHeader.ExtendedFieldHdr = hdr;
          PkAesHeader = TPkAesHeader();
          PkAesHeader.ExtendedFieldHdr = hdr;
          if (d.size() >= 8) {
            PkAesHeader.Format = Le16(d.data());
            PkAesHeader.AlgId = Le16(d.data() + 2);
            PkAesHeader.BitLen = Le16(d.data() + 4);
            PkAesHeader.flags = Le16(d.data() + 6);
          }
          break;
        case 0x0064:
          Central64Hdr.ExtendedFieldHdr = hdr;
          if (d.size() >= 8) {
            Central64Hdr.HiPackedSize = Le16(d.data());
            Central64Hdr.HiUnpackedSize = Le16(d.data() + 2);
            Central64Hdr.HiOffsetToLocal = Le16(d.data() + 4);
            Central64Hdr.MV_HiOffsetToLocal = Le16(d.data() + 6);
          }
          break;
        case 0x5455:
          // Flags, then the times they announce; the modification time
          // comes first (a directory's copy holds it alone).
          if (d.size() >= 5 && (d[0] & 1)) {
            ExtraTimes.hasUnix = true;
            ExtraTimes.unixTime.seconds = static_cast<int32_t>(Le32(d.data() + 1));
            ExtraTimes.unixTime.nanoseconds = 0;
          }
          break;
        case 0x000A:
          // Four reserved bytes, then tagged blocks; tag 1 holds the
          // modification, access and creation times.
          for (size_t at = 4; at + 4 <= d.size();) {
            const uint16_t tag = Le16(d.data() + at), size = Le16(d.data() + at + 2);
            if (at + 4 + size > d.size()) break;
            if (tag == 1 && size >= 24) {
              const uint64_t ft = Le64(d.data() + at + 4);
              constexpr int64_t kUnixEpoch = 116444736000000000LL;  // 1970 in 100 ns steps from 1601
              // Zero and values with the top bit set are ignored. The conversion rounds toward
              // minus infinity. Example: a time 5 steps before the epoch gives v = −5, so sec = −1
              // and nanoseconds = 999999500.
              if (ft != 0 && ft < (1ull << 63)) {
                const int64_t v = static_cast<int64_t>(ft) - kUnixEpoch;
                int64_t sec = v / 10000000LL, rest = v % 10000000LL;
                if (rest < 0) {
                  rest += 10000000LL;
                  --sec;
                }
                ExtraTimes.hasNtfs = true;
                ExtraTimes.ntfsTime.seconds = sec;
                ExtraTimes.ntfsTime.nanoseconds = static_cast<uint32_t>(rest * 100);
              }
            }
            at += 4u + size;
          }
          break;
        case 0x7075:
          if (d.size() > 5) {
            // The first five bytes of this field are skipped; the rest, cut to 511 bytes and at
            // its first NUL, replaces the name read by ReadName.
            UTF8Name.assign(reinterpret_cast<const char*>(d.data()) + 5, std::min<size_t>(d.size() - 5, 511));
            CutAtNul(UTF8Name);
          }
          break;
        case 0x9901:
          AesHeader.ExtendedFieldHdr = hdr;
          if (d.size() >= 7) {
            AesHeader.VendorVersion = Le16(d.data());
            AesHeader.VendorID = Le16(d.data() + 2);
            AesHeader.Strength = d[4];
            AesHeader.CompressType = Le16(d.data() + 5);
          }
          break;
        default:
          break;
      }
      // The stream jumps to the declared end of each field, whatever its case read, so the next
      // field header is read from the right place.
      s.Seek(dataStart + hdr.HeadSize, soBeginning);
      remaining -= hdr.HeadSize;
    }
    if (s.Position() >= end || remaining < 0) break;
  }
  // The stream is left at the end of the extra area in every case, so the caller can read what
  // follows.
  s.Seek(end, soBeginning);
}

// Returns whatever DiskManager reports for the drive holding path.
bool TZipCommon::CheckDrive(const std::string& path) { return DiskManager.GetDriveInfo(path); }

}  // namespace tl::unzip
