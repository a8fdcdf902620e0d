// The verdict property of a whole-archive run into a memory stream: an entry
// that passes was decoded to its declared size, or the difference was
// reported (a wrong size over data its CRC vouches for), and the bytes it
// produced have the CRC it was checked against (or that CRC's complement,
// which the check accepts as well). A pass on any other output is success
// reported on lost or wrong data.
//
// Shared by the whole-archive fuzz target (which aborts on a violation) and
// the test that replays its findings.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

#include "unzip/unzip.h"

namespace tl::test {

class VerdictProperty {
 public:
  // Hooks OnBegin, OnEnd and OnError of `z`, which extracts into `out`;
  // `onError` still receives every report.
  void Attach(unzip::TUnZip& z, unzip::TDecompMemoryStream& out,
              std::function<void(int code)> onError = nullptr) {
    onError_ = std::move(onError);
    z.OnError = [this](unzip::TZipCommon&, const std::string&, const std::string&, const std::string&, int code) {
      sizeReported_ = sizeReported_ || code == 25193;
      if (onError_) onError_(code);
    };
    z.OnBegin = [this, &out](unzip::TZipCommon&, const std::string&, int, bool&) {
      itemsBefore_ = out.Count();
      sizeReported_ = false;
    };
    z.OnEnd = [this, &out](unzip::TZipCommon& s, const std::string&, bool pass) {
      if (pass) Check(s, out);
    };
  }

  // One line per pass on wrong output.
  const std::vector<std::string>& Violations() const { return violations_; }

 private:
  void Check(unzip::TZipCommon& s, unzip::TDecompMemoryStream& out) {
    const std::string& name = s.GetActualFileName();
    // A folder decodes nothing: a name ending in a separator, or the folder
    // attribute on an entry that declares no data.
    if (!name.empty() && (name.back() == '\\' || name.back() == '/')) return;
    if ((s.ExternalAttr() & 0x10) && s.UnpackedSize() == 0) return;
    // An entry that passes without output of its own must be empty.
    unzip::TStreamHeader* item = out.Count() > itemsBefore_ ? out.Last() : nullptr;
    const int64_t size = item ? item->Size : 0;
    const int64_t offset = item ? item->Offset : 0;
    if (size != s.UnpackedSize() && !sizeReported_) {
      violations_.push_back("pass with " + std::to_string(size) + " of " + std::to_string(s.UnpackedSize()) +
                            " bytes: " + name);
      return;
    }
    const auto& data = out.Data();
    if (offset < 0 || offset + size > static_cast<int64_t>(data.size())) {
      violations_.push_back("output outside the memory stream: " + name);
      return;
    }
    uLong crc = crc32(0, nullptr, 0);
    for (int64_t done = 0; done < size;) {
      const uInt n = static_cast<uInt>(std::min<int64_t>(size - done, 1 << 30));
      crc = crc32(crc, data.data() + offset + done, n);
      done += n;
    }
    // WinZip AES version 2 stores no CRC: its authentication code vouches.
    if (unzip::IsWinZipAes(s.EncryptionMethod) && s.AesHeader.VendorVersion == 2) return;
    const uint32_t stored = s.LocalZipHeader.ZC.CRC32;
    if (static_cast<uint32_t>(crc) != stored && static_cast<uint32_t>(~crc) != stored) {
      char line[64];
      std::snprintf(line, sizeof line, "pass with CRC %08x against %08x: ", static_cast<unsigned>(crc), stored);
      violations_.push_back(line + name);
    }
  }

  std::function<void(int)> onError_;
  std::vector<std::string> violations_;
  int itemsBefore_ = 0;
  bool sizeReported_ = false;
};

}  // namespace tl::test
