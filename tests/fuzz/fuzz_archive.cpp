// libFuzzer target: arbitrary bytes as an archive, extracted into a memory
// stream (identification, walks, headers, passwords, every decoder, CRC
// checks; nothing is written to disk but the archive itself).
//
// The archive goes through a temporary file because that is how the engine
// takes archives (ArchiveFile). Reports and message boxes are swallowed; an
// exception that leaves the extraction is a finding, since the installer's
// extraction must never end that way.
//
// The verdict property: an entry that passes was decoded to its declared
// size, or the difference was reported (a wrong size over data its CRC
// vouches for), and the bytes it produced have the CRC it was checked
// against (or that CRC's complement, which the check accepts as well). A
// pass on any other output aborts: success reported on lost or wrong data.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <zlib.h>

#include "platform/platform.h"
#include "unzip/unzip.h"

namespace {

const std::string& TempPath() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/tl-fuzz-archive-XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd < 0) std::abort();
    close(fd);
    return std::string(tmpl);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool hooks = [] {
    tl::platform::SetHostHooks({[] {}, [](const std::string&) {}});
    return true;
  }();
  (void)hooks;
  const std::string& path = TempPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  tl::unzip::TUnZip z;
  bool sizeReported = false;
  z.OnError = [&sizeReported](tl::unzip::TZipCommon&, const std::string&, const std::string&, const std::string&,
                              int code) { sizeReported = sizeReported || code == 25193; };
  z.SetPassword("password");  // the word most test archives use; others fail their check cleanly
  try {
    z.SetArchiveFile(path);
  } catch (const std::exception&) {
    return 0;  // the setter's documented file-open exception
  }
  if (z.ArchiveFile().empty()) return 0;
  z.SetFileSpec({"*.*"});
  tl::unzip::TDecompMemoryStream out;
  int itemsBefore = 0;
  z.OnBegin = [&](tl::unzip::TZipCommon&, const std::string&, int, bool&) {
    itemsBefore = out.Count();
    sizeReported = false;
  };
  z.OnEnd = [&out, &itemsBefore, &sizeReported](tl::unzip::TZipCommon& s, const std::string&, bool pass) {
    if (!pass) return;
    const std::string& name = s.GetActualFileName();
    if (!name.empty() && (name.back() == '\\' || name.back() == '/')) return;  // a folder decodes nothing
    // An entry that passes without output of its own must be empty.
    tl::unzip::TStreamHeader* item = out.Count() > itemsBefore ? out.Last() : nullptr;
    const int64_t size = item ? item->Size : 0;
    const int64_t offset = item ? item->Offset : 0;
    if (size != s.UnpackedSize() && !sizeReported) {
      std::fprintf(stderr, "pass with %lld of %lld bytes: %s\n", static_cast<long long>(size),
                   static_cast<long long>(s.UnpackedSize()), name.c_str());
      std::abort();
    }
    const auto& data = out.Data();
    if (offset < 0 || offset + size > static_cast<int64_t>(data.size())) std::abort();
    uLong crc = crc32(0, nullptr, 0);
    for (int64_t done = 0; done < size;) {
      const uInt n = static_cast<uInt>(std::min<int64_t>(size - done, 1 << 30));
      crc = crc32(crc, data.data() + offset + done, n);
      done += n;
    }
    // WinZip AES version 2 stores no CRC: its authentication code vouches.
    if (tl::unzip::IsWinZipAes(s.EncryptionMethod) && s.AesHeader.VendorVersion == 2) return;
    const uint32_t stored = s.LocalZipHeader.ZC.CRC32;
    if (static_cast<uint32_t>(crc) != stored && static_cast<uint32_t>(~crc) != stored) {
      std::fprintf(stderr, "pass with CRC %08x against %08x: %s\n", static_cast<unsigned>(crc), stored, name.c_str());
      std::abort();
    }
  };
  z.ExtractToMemoryStream(&out);
  return 0;
}
