// libFuzzer target: arbitrary bytes as an archive, through the engine's
// verify route (identification, walks, headers, passwords, every decoder,
// CRC checks; nothing is written to disk but the archive itself).
//
// The archive goes through a temporary file because that is how the engine
// takes archives (ArchiveFile). Reports and message boxes are swallowed; an
// exception that leaves ExtractToVerify is a finding, since the installer's
// extraction must never end that way.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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
  z.OnError = [](tl::unzip::TZipCommon&, const std::string&, const std::string&, const std::string&, int) {};
  z.SetPassword("password");  // the word most test archives use; others fail their check cleanly
  try {
    z.SetArchiveFile(path);
  } catch (const std::exception&) {
    return 0;  // the setter's documented file-open exception
  }
  if (z.ArchiveFile().empty()) return 0;
  z.SetFileSpec({"*.*"});
  z.ExtractToVerify();
  return 0;
}
