// libFuzzer target: arbitrary bytes as an archive, extracted into a memory
// stream (identification, walks, headers, passwords, every decoder, CRC
// checks; nothing is written to disk but the archive itself).
//
// The archive goes through a temporary file because that is how the engine
// takes archives (ArchiveFile). Reports and message boxes are swallowed; an
// exception that leaves the extraction is a finding, since the installer's
// extraction must never end that way.
//
// A pass on wrong output (see verdict_property.h) aborts: success reported
// on lost or wrong data.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "unzip/unzip.h"
#include "verdict_property.h"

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
  z.SetPassword("password");  // the word most test archives use; others fail their check cleanly
  try {
    z.SetArchiveFile(path);
  } catch (const std::exception&) {
    return 0;  // the setter's documented file-open exception
  }
  if (z.ArchiveFile().empty()) return 0;
  z.SetFileSpec({"*.*"});
  tl::unzip::TDecompMemoryStream out;
  tl::test::VerdictProperty verdict;
  verdict.Attach(z, out);
  z.ExtractToMemoryStream(&out);
  for (const std::string& v : verdict.Violations()) std::fprintf(stderr, "%s\n", v.c_str());
  if (!verdict.Violations().empty()) std::abort();
  return 0;
}
