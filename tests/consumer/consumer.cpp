// Uses the installed engine as a user of the library would:
//
//   consumer ARCHIVE DIR [PASSWORD]
//
// lists the archive (one line per entry: size, method, name), extracts
// everything into DIR with progress, reads the first file entry into memory
// and writes it to DIR/first.bin, and verifies the archive. Exit code 0 when
// every step passed.
#include <cstdio>
#include <fstream>
#include <vector>

#include "unzip/archive.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: consumer ARCHIVE DIR [PASSWORD]\n");
    return 3;
  }
  try {
    tl::unzip::Archive archive(argv[1]);
    if (argc > 3) archive.SetPassword(argv[3]);
    int last = -1;
    bool rising = true;
    archive.SetProgress([&](int percent) {
      rising = rising && percent >= last;
      last = percent;
    });
    int first = -1;
    for (const auto& e : archive.Entries()) {
      std::printf("%lld %s %s\n", static_cast<long long>(e.size), e.methodName.c_str(), e.name.c_str());
      if (first < 0 && !e.isFolder) first = e.index;
    }
    last = -1;
    const tl::unzip::Result all = archive.ExtractAll(argv[2]);
    for (const auto& p : all.problems) std::fprintf(stderr, "%s: %s\n", p.entry.c_str(), p.message.c_str());
    const bool progressed = rising && last == 100;  // during ExtractAll
    std::printf("extracted %d, progress %d%%%s\n", all.passed, last, rising ? "" : " (fell back)");
    std::vector<uint8_t> data;
    const tl::unzip::Result one = archive.Read(first, data);
    std::ofstream(std::string(argv[2]) + "/first.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    for (const auto& p : one.problems) std::fprintf(stderr, "%s: %s\n", p.entry.c_str(), p.message.c_str());
    const tl::unzip::Result check = archive.Verify();
    for (const auto& p : check.problems) std::fprintf(stderr, "%s: %s\n", p.entry.c_str(), p.message.c_str());
    std::printf("read %zu bytes, verified %d\n", data.size(), check.passed);
    return all.Ok() && one.Ok() && check.Ok() && progressed ? 0 : 1;
  } catch (const tl::unzip::ArchiveError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
}
