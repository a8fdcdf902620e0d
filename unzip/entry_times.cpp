/*
 * Turns the times an entry stores into time points: its extra-field blocks and its packed DOS
 * date-time word. ExtraFieldModified walks id/length block headers and keeps the last
 * extended-timestamp and the last NTFS modification time it meets, returning the NTFS one when
 * present. DosLocalTime unpacks the DOS bit fields into a tm and lets mktime apply the local zone.
 */
#include "unzip/entry_times.h"

#include <cstdint>
#include <ctime>

namespace tl::unzip {

namespace {

// Little-endian value of `bytes` bytes at `at`; the caller keeps them inside the string.
// "\x55\x54" gives 0x5455.
uint64_t Le(const std::string& s, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return v;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> ExtraFieldModified(const std::string& extra) {
  using namespace std::chrono;
  std::optional<system_clock::time_point> unixTime, ntfsTime;
  for (size_t p = 0; p + 4 <= extra.size();) {
    const uint32_t id = static_cast<uint32_t>(Le(extra, p, 2));
    const size_t len = static_cast<size_t>(Le(extra, p + 2, 2));
    const size_t body = p + 4;
    // A block running past the field ends the walk; times already found are kept.
    if (body + len > extra.size()) break;
    // Flag bit 0 says a modification time follows the flags byte.
    if (id == 0x5455 && len >= 5 && (static_cast<uint8_t>(extra[body]) & 1)) {
      // Through int32_t, so values of 2^31 and above become times before 1970.
      const int32_t secs = static_cast<int32_t>(static_cast<uint32_t>(Le(extra, body + 1, 4)));
      unixTime = system_clock::time_point(seconds(secs));
    } else if (id == 0x000A && len >= 4) {
      // The NTFS body starts with 4 reserved bytes; tag 1 holds the modification time in its first
      // 8 bytes.
      for (size_t t = body + 4; t + 4 <= body + len;) {
        const uint32_t tag = static_cast<uint32_t>(Le(extra, t, 2));
        const size_t tagLen = static_cast<size_t>(Le(extra, t + 2, 2));
        if (t + 4 + tagLen > body + len) break;
        if (tag == 1 && tagLen >= 8) {
          // 100 ns units since 1601-01-01; 11,644,473,600 s before 1970.
          const uint64_t ticks = Le(extra, t + 4, 8);
          // ticks 116444736000000000 gives 11644473600000000 µs, minus the offset 0: the 1970
          // epoch.
          const int64_t since1970 = static_cast<int64_t>(ticks / 10) - INT64_C(11644473600000000);
          ntfsTime = system_clock::time_point(duration_cast<system_clock::duration>(microseconds(since1970)));
        }
        t += 4 + tagLen;
      }
    }
    p = body + len;
  }
  return ntfsTime ? ntfsTime : unixTime;
}

std::chrono::system_clock::time_point DosLocalTime(uint32_t v) {
  std::tm tm{};
  // The year counts from 1980 in the top 7 bits, tm_year from 1900. 0x00210000 gives year 80,
  // month 0, day 1: 1 January 1980.
  tm.tm_year = 80 + static_cast<int>(v >> 25);
  tm.tm_mon = static_cast<int>((v >> 21) & 15) - 1;
  tm.tm_mday = static_cast<int>((v >> 16) & 31);
  tm.tm_hour = static_cast<int>((v >> 11) & 31);
  tm.tm_min = static_cast<int>((v >> 5) & 63);
  tm.tm_sec = static_cast<int>(v & 31) * 2;
  // mktime decides whether daylight saving applies.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  // When mktime fails, a fixed time point is returned instead.
  return std::chrono::system_clock::from_time_t(t == static_cast<std::time_t>(-1) ? 315532800 : t);
}

}  // namespace tl::unzip
