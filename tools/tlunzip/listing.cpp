/*
 * Prints the -l and -v listings: the archive comment first, then a header, one row per entry
 * written from the OnBegin handler while the engine walks the archive in verify mode with every
 * entry refused, and a totals line. The counts and sums live in locals that the handler captures
 * by reference, so the totals are complete only after ExtractToVerify returns.
 */
#include "tools/tlunzip/listing.h"

#include <cstdio>
#include <string>

#include "tools/tlunzip/reports.h"
#include "unzip/methods.h"

namespace tlunzip {

using namespace tl::unzip;

// Six-character names for the short listing's Method column; any number without a name here prints
// as "Unk".
const char* ShortMethodName(uint32_t m) {
  switch (m) {
    case 0: return "Stored";
    case 1: return "Shrunk";
    case 2: case 3: case 4: case 5: return "Reduced";
    case 6: return "Imploded";
    case 8: return "Defl:N";
    case 9: return "Defl64";
    case 12: return "BZip2";
    case 14: return "LZMA";
    case 20: case 93: return "Zstd";
    case 95: return "XZ";
    case 98: return "PPMd";
    case 99: return "AES";
    default: return "Unk";
  }
}

std::string FullMethodName(const TZipCommon& e) {
  const uint32_t m = e.InflateRec.CompressType;
  // An unknown method shows as "method 7" instead of an empty column.
  auto named = [](uint32_t method) {
    const std::string n = CompressionMethodName(method);
    return n.empty() ? "method " + std::to_string(method) : n;
  };
  // An AES entry whose extra header has the id 0x9901 joins the key size and the inner method:
  // Strength 1, 2 or 3 gives 128, 192 or 256 bits (64 + 64 × Strength); any other value leaves the
  // size out.
  if (m == 99 && e.AesHeader.HeadId() == 0x9901) {
    const int bits = e.AesHeader.Strength >= 1 && e.AesHeader.Strength <= 3 ? 64 + 64 * e.AesHeader.Strength : 0;
    return "WinZip AES" + (bits ? "-" + std::to_string(bits) : std::string()) + " / " + named(e.AesHeader.CompressType);
  }
  return named(m);
}

namespace {

// The share of the size that compression saved, as unzip shows it.
std::string Ratio(int64_t size, int64_t packed) {
  if (size <= 0) return "  0%";
  // For example, size 1000 and packed 250 give 750 tenths, rounded to " 75%". A packed size above
  // the size gives a negative share, rounded away from zero, so 100 to 110 prints "-10%".
  const int64_t saved = (size - packed) * 1000 / size;  // in tenths of a percent
  char buf[32];
  std::snprintf(buf, sizeof buf, "%3lld%%", static_cast<long long>((saved + (saved >= 0 ? 5 : -5)) / 10));
  return buf;
}

}  // namespace

void ListArchive(TUnZip& z, TCommentStream& comment, bool verbose) {
  int entries = 0;
  bool anyEncrypted = false;
  int64_t totalSize = 0, totalPacked = 0;
  if (comment.Size() > 0) {
    const auto& bytes = comment.Data();
    std::printf("%s\n", CommentText(std::string(bytes.begin(), bytes.end())).c_str());
  }
  if (verbose) {
    std::printf("  Length Method                      Packed Ratio    Date    Time    CRC-32     Name\n");
    std::printf("-------- ------------------------ ---------- ----- ---------- ----- --------    ----\n");
  } else {
    std::printf("  Length     Packed Method     Date    Time    CRC-32     Name\n");
    std::printf("---------- ---------- ------ ---------- ----- --------    ----\n");
  }
  z.OnBegin = [&](TZipCommon& s, const std::string& name, int, bool& extract) {
    // Refusing every entry means nothing is decoded; the walk only supplies each entry's header
    // fields.
    extract = false;
    const uint32_t d = s.GlobalDate;
    const bool encrypted = (s.InflateRec.BitFlag & 1) != 0;
    anyEncrypted = anyEncrypted || encrypted;
    const long long size = static_cast<long long>(s.UnpackedSize());
    const long long packed = static_cast<long long>(s.PackedSize());
    if (verbose)
      std::printf("%8lld %-24s %10lld %5s", size, FullMethodName(s).c_str(), packed, Ratio(size, packed).c_str());
    else
      std::printf("%10lld %10lld %-6s", size, packed, ShortMethodName(s.InflateRec.CompressType));
    // The date is packed DOS-style in one value: years since 1980 from bit 25, then month, day,
    // hour and minute below it; seconds are not shown.
    std::printf(" %04u-%02u-%02u %02u:%02u %08x  %c %s\n", 1980 + (d >> 25), (d >> 21) & 15, (d >> 16) & 31,
                (d >> 11) & 31, (d >> 5) & 63, s.CRC(), encrypted ? '*' : ' ', Shown(name).c_str());
    ++entries;
    totalSize += s.UnpackedSize();
    totalPacked += s.PackedSize();
  };
  z.ExtractToVerify();
  const char* plural = entries == 1 ? "y" : "ies";
  if (verbose) {
    std::printf("-------- ------------------------ ---------- -----                                ----\n");
    std::printf("%8lld %24s %10lld %5s %30s %d entr%s\n", static_cast<long long>(totalSize), "",
                static_cast<long long>(totalPacked), Ratio(totalSize, totalPacked).c_str(), "", entries, plural);
  } else {
    std::printf("---------- ----------                                     ----\n");
    std::printf("%10lld %10lld %42s %d entr%s\n", static_cast<long long>(totalSize),
                static_cast<long long>(totalPacked), "", entries, plural);
  }
  if (anyEncrypted) std::printf("* encrypted\n");
}

}  // namespace tlunzip
