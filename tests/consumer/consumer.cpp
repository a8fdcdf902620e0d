// Uses the installed engine as a user of the library would:
//
//   consumer ARCHIVE DIR [PASSWORD]
//
// lists the archive (one line per entry: size, method, name), extracts
// everything into DIR with progress, reads the first file entry into memory
// and writes it to DIR/first.bin, and verifies the archive. Exit code 0 when
// every step passed.
//
//   consumer --checks ARCHIVE PASSWORD NOT_A_ZIP
//
// what a program meets besides: a wrong password (told from a missing one),
// a file that is no ZIP archive, a cancel from the progress callback, the
// archive read from memory and an entry read as a stream. Prints
// "checks: ok" and exits 0 when each gave what it should.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <telvoria/unzip/archive.h>

namespace {

int failures = 0;

void Expect(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "check failed: %s\n", what);
    ++failures;
  }
}

bool Has(const tl::unzip::Result& r, tl::unzip::ErrorKind kind) {
  for (const auto& p : r.problems)
    if (p.kind == kind) return true;
  return false;
}

int Checks(const char* archive, const char* password, const char* notAZip) {
  using tl::unzip::Archive;
  using tl::unzip::ErrorKind;
  {
    Archive a(archive);
    a.SetPassword("not the password");
    const tl::unzip::Result r = a.Verify();
    Expect(Has(r, ErrorKind::WrongPassword) && !Has(r, ErrorKind::PasswordRequired), "wrong password");
    Archive b(archive);
    Expect(Has(b.Verify(), ErrorKind::PasswordRequired), "missing password");
  }
  try {
    Archive a(notAZip);
    Expect(false, "a file that is no ZIP archive opened");
  } catch (const tl::unzip::ArchiveError&) {
  }
  {
    Archive a(archive);
    a.SetPassword(password);
    int calls = 0;
    a.SetProgress([&](int) { ++calls; });
    a.SetCancel([&] { return calls >= 1; });
    const tl::unzip::Result r = a.Verify();
    Expect(r.cancelled && r.problems.size() == 1 && r.problems[0].kind == ErrorKind::Cancelled, "cancel");
  }
  {
    std::ifstream f(archive, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    Archive a(bytes.data(), bytes.size());
    a.SetPassword(password);
    const tl::unzip::Result r = a.Verify();
    Expect(r.Ok() && r.passed == static_cast<int>(a.Entries().size()), "archive in memory");
    const tl::unzip::EntryInfo* e = a.Find("docs/zeds.txt");
    Expect(e != nullptr, "find by name");
    if (e) {
      tl::unzip::EntryReader reader = a.OpenEntry(e->index);
      char buf[1000];
      size_t total = 0, n;
      bool zeds = true;
      while ((n = reader.read(buf, sizeof buf)) > 0) {
        total += n;
        zeds = zeds && std::string(buf, n).find_first_not_of('z') == std::string::npos;
      }
      Expect(total == static_cast<size_t>(e->size) && zeds && reader.Result().Ok(), "entry reader");
    }
  }
  if (failures == 0) std::printf("checks: ok\n");
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: consumer ARCHIVE DIR [PASSWORD]\n       consumer --checks ARCHIVE PASSWORD NOT_A_ZIP\n");
    return 3;
  }
  try {
    if (std::strcmp(argv[1], "--checks") == 0) return argc == 5 ? Checks(argv[2], argv[3], argv[4]) : 3;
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
