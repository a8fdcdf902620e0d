// tlunzip: list, test or extract a ZIP archive with the Telvoria engine.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "platform/platform.h"
#include "unzip/messages.h"
#include "unzip/unzip.h"

using namespace tl::unzip;

namespace {

enum class Mode { Extract, List, Test };

const char kUsage[] =
    "Usage: tlunzip [-l | -t | -x] [-P password] [-d dir] [-o | -n] [-q] archive [mask ...]\n"
    "       (options may stand anywhere; \"--\" ends them)\n"
    "\n"
    "  -x           extract (the default) into the current folder or the -d folder\n"
    "  -l           list the entries: sizes, method, date, time, CRC-32 and name\n"
    "  -t           test: decode every entry and check its CRC-32, store nothing\n"
    "  -P password  password for encrypted entries\n"
    "  -d dir       extract into dir (created when missing)\n"
    "  -o           overwrite existing files (the default)\n"
    "  -n           never overwrite existing files\n"
    "  -q           quiet: reports only, no file lines and no progress bar\n"
    "  mask         entries to process (wildcards * ? [set]); all when none given\n"
    "\n"
    "Reports go to standard error, one line each: number, text, name.\n"
    "Exit code: 0 everything passed, 1 some entries failed, 2 the archive could not\n"
    "be read, 3 bad usage.\n";

const char* MethodName(uint32_t m) {
  switch (m) {
    case 0: return "Stored";
    case 1: return "Shrunk";
    case 2: case 3: case 4: case 5: return "Reduced";
    case 6: return "Imploded";
    case 8: return "Defl:N";
    case 9: return "Defl64";
    case 12: return "BZip2";
    case 14: return "LZMA";
    case 99: return "AES";
    default: return "Unk";
  }
}

// The native separator for what we print.
std::string Shown(std::string s) {
#ifndef _WIN32
  for (char& c : s)
    if (c == '\\') c = '/';
#endif
  return s;
}

// A progress bar on a terminal, shown once the work has taken half a second.
struct Bar {
  bool on = false;
  uint32_t start = tl::platform::TickCount();
  uint32_t last = 0;
  bool drawn = false;
  void Draw(int pct) {
    uint32_t now = tl::platform::TickCount();
    if (!on || now - start < 500 || (drawn && now - last < 100 && pct < 100)) return;
    last = now;
    drawn = true;
    int w = pct * 40 / 100;
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%", w, "########################################", 40 - w, "", pct);
    std::fflush(stderr);
  }
  void Clear() {
    if (drawn) {
      std::fprintf(stderr, "\r%*s\r", 48, "");
      std::fflush(stderr);
      drawn = false;
    }
  }
};

int Run(std::vector<std::string> args) {
  Mode mode = Mode::Extract;
  std::string password, dir, archive;
  bool havePassword = false, quiet = false, never = false;
  std::vector<std::string> masks;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && a.size() > 1 && a[0] == '-') {
      if (a == "-l") mode = Mode::List;
      else if (a == "-t") mode = Mode::Test;
      else if (a == "-x") mode = Mode::Extract;
      else if (a == "-o") never = false;
      else if (a == "-n") never = true;
      else if (a == "-q") quiet = true;
      else if ((a == "-P" || a == "-d") && i + 1 < args.size()) {
        if (a == "-P") {
          password = args[++i];
          havePassword = true;
        } else {
          dir = args[++i];
        }
      } else {
        std::fprintf(stderr, "tlunzip: bad option %s\n\n%s", a.c_str(), kUsage);
        return 3;
      }
    } else if (archive.empty()) {
      archive = a;
    } else {
      std::string m = a;
      for (char& c : m)
        if (c == '/') c = '\\';
      masks.push_back(m);
    }
  }
  if (archive.empty()) {
    std::fprintf(stderr, "tlunzip: no archive given\n\n%s", kUsage);
    return 3;
  }

  Bar bar;
  bar.on = !quiet && mode != Mode::List && isatty(fileno(stderr));
  tl::platform::SetHostHooks({nullptr, [&bar](const std::string& text) {
                                bar.Clear();
                                std::fprintf(stderr, "tlunzip: %s\n", text.c_str());
                              }});

  TUnZip z;
  int failures = 0;
  bool unreadable = false;
  z.OnError = [&](TZipCommon&, const std::string& file, const std::string& ext, const std::string&, int code) {
    bar.Clear();
    std::string line = "tlunzip: " + std::to_string(code) + " " + MessageText(code);
    if (!file.empty()) line += ": " + Shown(file);
    if (!ext.empty()) line += " (" + ext + ")";
    std::fprintf(stderr, "%s\n", line.c_str());
    if (code == 25192 || code == 25215) unreadable = true;
    ++failures;
  };
  z.OnProgress = [&](TZipCommon&, uint8_t, uint8_t byArchive) { bar.Draw(byArchive); };
  if (havePassword) z.SetPassword(password);

  try {
    z.SetArchiveFile(archive);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tlunzip: %s\n", e.what());
    return 2;
  }
  if (z.ArchiveFile().empty()) {
    std::fprintf(stderr, "tlunzip: 25192 %s: %s\n", MessageText(25192), archive.c_str());
    return 2;
  }
  if (!IsZipType(z.ArcType())) {
    std::fprintf(stderr, "tlunzip: 25234 %s: %s (%s)\n", MessageText(25234), archive.c_str(), ArcTypeName(z.ArcType()));
    return 2;
  }
  z.SetFileSpec(masks.empty() ? std::vector<std::string>{"*.*"} : masks);
  if (never) z.OverwriteMode = omSkip;

  int entries = 0;
  int64_t totalSize = 0, totalPacked = 0;
  if (mode == Mode::List) {
    std::printf("  Length     Packed Method     Date    Time    CRC-32   Name\n");
    std::printf("---------- ---------- ------ ---------- ----- --------  ----\n");
    z.OnBegin = [&](TZipCommon& s, const std::string& name, int, bool& extract) {
      extract = false;
      uint32_t d = s.GlobalDate;
      std::printf("%10lld %10lld %-6s %04u-%02u-%02u %02u:%02u %08x  %s\n", static_cast<long long>(s.UnpackedSize()),
                  static_cast<long long>(s.PackedSize()), MethodName(s.InflateRec.CompressType), 1980 + (d >> 25),
                  (d >> 21) & 15, (d >> 16) & 31, (d >> 11) & 31, (d >> 5) & 63, s.CRC(), Shown(name).c_str());
      ++entries;
      totalSize += s.UnpackedSize();
      totalPacked += s.PackedSize();
    };
    z.ExtractToVerify();
    std::printf("---------- ----------                                   ----\n");
    std::printf("%10lld %10lld %40s %d entr%s\n", static_cast<long long>(totalSize), static_cast<long long>(totalPacked),
                "", entries, entries == 1 ? "y" : "ies");
  } else {
    z.OnEnd = [&](TZipCommon&, const std::string& name, bool pass) {
      ++entries;
      if (!quiet) {
        bar.Clear();
        std::printf("%s %s\n", pass ? (mode == Mode::Test ? "    OK:" : "  done:") : "FAILED:", Shown(name).c_str());
      }
    };
    if (mode == Mode::Test) {
      z.ExtractToVerify();
    } else {
      z.SetExtractDir(dir.empty() ? tl::platform::CurrentDir() : dir);
      z.Extract();
    }
    bar.Clear();
  }
  if (unreadable) return 2;
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int n = 0;
  wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &n);
  for (int i = 1; i < n; ++i) {
    int len = WideCharToMultiByte(CP_UTF8, 0, w[i], -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(len > 0 ? len - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w[i], -1, s.data(), len, nullptr, nullptr);
    args.push_back(s);
  }
  LocalFree(w);
#else
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
#endif
  return Run(args);
}
