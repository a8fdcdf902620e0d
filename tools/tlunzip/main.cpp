// tlunzip: list, test or extract a ZIP archive with the Telvoria engine.
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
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
#include "tools/tlunzip/listing.h"
#include "tools/tlunzip/output.h"
#include "tools/tlunzip/reports.h"
#include "tools/tlunzip/sharing.h"
#include "tools/tlunzip/system.h"
#include "tools/tlunzip/terminal.h"
#include "unzip/messages.h"
#include "unzip/unzip.h"

using namespace tl::unzip;
using tlunzip::AskLine;
using tlunzip::Bar;
using tlunzip::Listed;
using tlunzip::Printer;
using tlunzip::Severity;
using tlunzip::Sharing;
using tlunzip::Shown;

namespace {

enum class Mode { Extract, List, Verbose, Test, Pipe };

const char kUsage[] =
    "Usage: tlunzip [-l | -v | -t | -x | -p] [-P password] [-d dir] [-o | -n] [-q]\n"
    "               [-j N] [-X mask ...] archive [mask ...]\n"
    "       (options may stand anywhere; \"--\" ends them)\n"
    "\n"
    "  -x           extract (the default) into the current folder or the -d folder\n"
    "  -p           extract the entries' data to standard output, one after the\n"
    "               other, and nothing else (reports still go to standard error)\n"
    "  -l           list the entries: sizes, method, date, time, CRC-32 and name;\n"
    "               encrypted entries are marked with *, the archive comment\n"
    "               comes first\n"
    "  -v           list as -l, with the compression ratio and the method in full\n"
    "  -t           test: decode every entry and check its CRC-32, store nothing\n"
    "  -P password  password for encrypted entries\n"
    "  -d dir       extract into dir (created when missing)\n"
    "  -o           overwrite existing files (the default)\n"
    "  -n           never overwrite existing files\n"
    "  -q           quiet: reports only, no file lines and no progress bar\n"
    "  -j N         work on N threads, sharing the entries out (default: one per\n"
    "               processor, fewer for little work; -j 1 for one); output and\n"
    "               exit code are those of one thread\n"
    "  -X mask, --exclude mask\n"
    "               leave out the entries the mask matches (repeatable)\n"
    "  mask         entries to process (wildcards * ? [set]); all when none given\n"
    "  --version    print the version and stop\n"
    "\n"
    "A mask without a folder matches the name in any folder (*.txt); one with a\n"
    "folder matches below that folder (docs/*.pdf).\n"
    "A split set (name.z01, name.z02, ..., name.zip) is read from its last part,\n"
    "name.zip; the other parts are looked for next to it. When one is missing\n"
    "and input is a terminal, tlunzip asks for its path.\n"
    "Without -P, tlunzip asks for the password of an encrypted entry when input\n"
    "is a terminal (the typing is not shown).\n"
    "\n"
    "Reports go to standard error, one line each: the entry or file, then what\n"
    "went wrong with it.\n"
    "Exit code: 0 everything passed, 1 some entries failed, 2 the archive could not\n"
    "be read, 3 bad usage.\n";

// Where a worker thread is: the engine's message hook is process-wide and
// learns from this which worker and entry a message belongs to.
thread_local int tWorker = 0;
thread_local int tSlot = -1;

std::string NativePath(std::string s) {
#ifndef _WIN32
  for (char& c : s)
    if (c == '\\') c = '/';
#endif
  return s;
}

std::string EnginePath(std::string s) {
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// A volume of a split set next to the archive, its name compared without
// regard to case (SET.Z01 for set.zip).
std::string FindVolumeNextTo(const std::string& wanted) {
  namespace fs = std::filesystem;
  auto u8 = [](const fs::path& p) {
    std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
  };
  std::error_code ec;
  const std::string native = NativePath(wanted);
  fs::path p(std::u8string(native.begin(), native.end()));
  std::string name = u8(p.filename());
  auto fold = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    if (fold(u8(e.path().filename())) == fold(name) && e.is_regular_file(ec)) return EnginePath(u8(e.path()));
  }
  return "";
}

struct Settings {
  Mode mode = Mode::Extract;
  std::string password, dir, archive;
  bool havePassword = false, quiet = false, never = false, interactive = false;
  std::vector<std::string> masks, excluded;
  bool Listing() const { return mode == Mode::List || mode == Mode::Verbose; }
};

// The entries a run takes: the masks given (all without), less the ones
// left out.
void Select(TUnZip& z, const Settings& o) {
  z.SetFileSpec(o.masks.empty() ? std::vector<std::string>{"*.*"} : o.masks);
  z.SetExcludeSpec(o.excluded);
}

// -p: the data of every entry, one after the other, on standard output.
class StdoutStream : public TStream32 {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buf, int64_t n) override {
    if (n <= 0) return 0;
    const size_t w = std::fwrite(buf, 1, static_cast<size_t>(n), stdout);
    pos_ += static_cast<int64_t>(w);
    return static_cast<int64_t>(w);
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    return origin == soCurrent && offset == 0 ? pos_ : -1;  // a pipe goes forward only
  }
  int64_t Size() override { return pos_; }

 private:
  int64_t pos_ = 0;
};

// The engine's stream route, for every selected entry at once.
class PipingUnZip : public TUnZip {
 public:
  int ExtractTo(TStream32& s) {
    fUserOut = &s;
    const int r = RunWithArchive(faUserStream, &s);
    fUserOut = nullptr;
    return r;
  }
};

// The handlers every extractor of a run gets.
void Bind(TUnZip& z, const Settings& o, Printer& out, int worker, bool showProgress) {
  // Entries whose failure has been told already (by this extractor).
  auto explained = std::make_shared<std::set<std::string>>();
  z.OnError = [&out, &o, worker, explained](TZipCommon& s, const std::string& file, const std::string& ext,
                                             const std::string&, int code) {
    tlunzip::Situation at;
    at.archive = s.ArchiveFile();
    at.entry = s.GetActualFileName();
    at.outputPath = s.FileName();
    at.extractDir = s.ExtractDir();
    at.passwordGiven = o.havePassword || o.interactive;
    at.passwordFailed = s.Encrypted && s.PasswordAttemptFailed;
    at.explained = explained->count(at.entry) != 0;
    at.spaceNeeded = s.SpaceNeeded();
    const tlunzip::UserReport r = tlunzip::Describe(code, file, ext, at);
    if (r.explainsEntry) explained->insert(at.entry);
    out.Line(worker, tSlot, true, r.text.empty() ? "" : "tlunzip: " + r.text, r.severity);
  };
  // Progress only feeds the bar: without one, nothing to share between
  // the workers.
  if (showProgress)
    z.OnProgress = [&out, worker](TZipCommon&, uint8_t, uint8_t byArchive) { out.Progress(worker, byArchive); };
  if (!o.Listing()) {
    z.OnEnd = [&out, &o, worker](TZipCommon&, const std::string& name, bool pass) {
      if (o.quiet) return;
      out.Line(worker, tSlot, false,
               std::string(pass ? (o.mode == Mode::Test ? "    OK:" : "  done:") : "FAILED:") + " " + Shown(name),
               Severity::None);
    };
  }
  // Split sets: the parts lie next to the last one.
  z.OnNextVolume = [&o](TZipCommon&, std::string& name, int number, bool& cancel) {
    std::string found = FindVolumeNextTo(name);
    if (!found.empty()) {
      name = found;
      return;
    }
    if (!o.interactive) return;  // left as it was: reported as not found
    std::string answer;
    if (!AskLine("tlunzip: part " + std::to_string(number) + " of the set, " + Shown(name) +
                     ", is missing; its path (nothing to stop): ",
                 answer) ||
        answer.empty()) {
      cancel = true;
      return;
    }
    name = EnginePath(answer);
  };
  // Spanned sets: every disk holds a file of the archive's name.
  auto askDisk = [&o](const std::string& which, bool& cancel) {
    std::string answer;
    cancel = !o.interactive ||
             !AskLine("tlunzip: insert " + which + " of the spanned set and press Enter (q to stop): ", answer) ||
             answer == "q";
  };
  z.OnGetZipFirstDisk = [askDisk](TZipCommon&, bool& cancel) { askDisk("the first disk", cancel); };
  z.OnGetZipLastDisk = [askDisk](TZipCommon&, bool& cancel) { askDisk("the last disk", cancel); };
  z.OnGetZipNextDisk = [askDisk](TZipCommon&, const std::string& number, bool& cancel) {
    askDisk("disk " + number, cancel);
  };
  if (o.havePassword) {
    z.SetPassword(o.password);
  } else if (o.interactive) {
    // As unzip does: ask on the terminal, the typing not shown.
    z.OnGetPassword = [](TZipCommon& s, const std::string& name, std::string& password, TSeedKeyRecord&,
                         TSeedKeyRecord&, bool& tryAgain) {
      std::string answer;
      tryAgain = tlunzip::AskSecret("[" + Shown(s.ArchiveFile()) + "] " + Shown(name) + " password: ", answer) &&
                 !answer.empty();
      password = answer;
    };
  }
  Select(z, o);
  if (o.never) z.OverwriteMode = omSkip;
  // Stored folders are made (empty ones too), and get their times.
  z.CreateStoredDirs = true;
}

int Start(TUnZip& z, const Settings& o) {
  if (o.mode == Mode::Test) return z.ExtractToVerify();
  if (o.mode == Mode::Pipe) {
    tlunzip::BinaryStdout();
    StdoutStream out;
    const int r = static_cast<PipingUnZip&>(z).ExtractTo(out);
    std::fflush(stdout);
    return r;
  }
  z.SetExtractDir(o.dir.empty() ? tl::platform::CurrentDir() : o.dir);
  return z.Extract();
}

// Lists the selected entries (nothing is decoded) for sharing them out.
std::vector<Listed> ListEntries(const Settings& o) {
  TUnZip z;
  z.SetArchiveFile(o.archive);
  Select(z, o);
  std::vector<Listed> list;
  z.OpenAndExtractFile = [&](TStream32*&, TStream32*, uint32_t, int index) {
    if (index < 0) return false;
    if (list.size() <= static_cast<size_t>(index)) list.resize(static_cast<size_t>(index) + 1);
    Listed& l = list[static_cast<size_t>(index)];
    l.key = tlunzip::OutputKey(z.GetActualFileName());
    l.weight = tlunzip::EntryWeight(z.PackedSize(), z.UnpackedSize());
    l.encrypted = (z.InflateRec.BitFlag & 1) != 0;
    return false;
  };
  z.ExtractToVerify();
  return list;
}

// Several extractors over one archive, each taking batches of entries as it
// goes (see sharing.h); lines come out in entry order.
void RunShared(const Settings& o, const std::string& archive, Sharing& sharing, Printer& out, bool showProgress) {
  const int jobs = sharing.Workers();
  out.SetEntries(sharing.Entries());
  std::vector<std::unique_ptr<TUnZip>> workers;
  std::vector<Sharing::Cursor> cursors(static_cast<size_t>(jobs));
  // Set up one after the other: the archive is identified and the
  // destination folder created before any worker runs.
  for (int w = 0; w < jobs; ++w) {
    auto u = std::make_unique<TUnZip>();
    u->SetArchiveFile(archive);
    Bind(*u, o, out, w, showProgress);
    if (o.mode != Mode::Test) u->SetExtractDir(o.dir.empty() ? tl::platform::CurrentDir() : o.dir);
    u->SharedOutput = sharing.RepeatsNames();
    Sharing::Cursor& cursor = cursors[static_cast<size_t>(w)];
    u->EntryWanted = [&, w](int index) {
      if (w == 0 && tSlot == -1) out.Done(-1);  // the walk is over: its reports may go out
      if (index < 0 || index >= sharing.Entries() || !sharing.Take(cursor, index)) return false;
      tSlot = index;
      return true;
    };
    // The next encrypted entry may go on (on another worker) as soon as this
    // one's password is checked.
    TUnZip* self = u.get();
    u->BeforePasswordVerdict = [&, self](int index) {
      if (index >= 0 && index < sharing.Entries() && sharing.WaitForVerdicts(index)) self->PasswordAttemptFailed = true;
    };
    u->PasswordJudged = [&](int index, bool passwordFailed) {
      if (index >= 0 && index < sharing.Entries()) sharing.Judged(index, passwordFailed);
    };
    auto decode = u->OpenAndExtractFile;
    u->OpenAndExtractFile = [&, self, decode](TStream32*& in, TStream32* outStrm, uint32_t fa, int index) {
      if (index < 0 || index >= sharing.Entries()) return false;
      tSlot = index;
      // The verdicts an encrypted entry depends on are waited for at its
      // password check (BeforePasswordVerdict): what comes before it there
      // depends on the entry alone.
      sharing.WaitForName(index);
      bool r = false;
      try {
        r = decode(in, outStrm, fa, index);
      } catch (...) {
        sharing.Done(index, self->PasswordAttemptFailed);
        out.Done(index);
        throw;
      }
      sharing.Done(index, self->PasswordAttemptFailed);
      out.Done(index);
      tSlot = sharing.Entries();  // lines after the last entry
      return r;
    };
    workers.push_back(std::move(u));
  }
  std::vector<std::thread> threads;
  for (int w = 0; w < jobs; ++w) {
    threads.emplace_back([&, w] {
      tWorker = w;
      tSlot = -1;
      TUnZip& u = *workers[static_cast<size_t>(w)];
      if (o.mode == Mode::Test)
        u.ExtractToVerify();
      else
        u.Extract();
      // A run that stopped early leaves its batch: nobody may wait for it.
      sharing.Abandon(cursors[static_cast<size_t>(w)]);
    });
  }
  for (auto& t : threads) t.join();
}

int Run(std::vector<std::string> args) {
  Settings o;
  int jobs = 0;  // 0: one per processor
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!optionsEnded && (a == "--help" || a == "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!optionsEnded && a == "--version") {
      std::printf("tlunzip %s\n", TL_VERSION);
      return 0;
    }
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && a.size() > 1 && a[0] == '-') {
      const bool takesValue = a == "-P" || a == "-d" || a == "-j" || a == "-X" || a == "--exclude";
      if (a == "-l") o.mode = Mode::List;
      else if (a == "-v") o.mode = Mode::Verbose;
      else if (a == "-t") o.mode = Mode::Test;
      else if (a == "-x") o.mode = Mode::Extract;
      else if (a == "-p") o.mode = Mode::Pipe;
      else if (a == "-o") o.never = false;
      else if (a == "-n") o.never = true;
      else if (a == "-q") o.quiet = true;
      else if (takesValue && i + 1 < args.size()) {
        const std::string& value = args[++i];
        if (a == "-P") {
          o.password = value;
          o.havePassword = true;
        } else if (a == "-d") {
          o.dir = value;
        } else if (a == "-X" || a == "--exclude") {
          o.excluded.push_back(EnginePath(value));
        } else {
          char* end = nullptr;
          long v = std::strtol(value.c_str(), &end, 10);
          if (value.empty() || *end != '\0' || v < 1 || v > 64) {
            std::fprintf(stderr, "tlunzip: -j wants a number from 1 to 64\n\n%s", kUsage);
            return 3;
          }
          jobs = static_cast<int>(v);
        }
      } else if (takesValue) {
        std::fprintf(stderr, "tlunzip: %s wants a value\n\n%s", a.c_str(), kUsage);
        return 3;
      } else {
        std::fprintf(stderr, "tlunzip: bad option %s\n\n%s", a.c_str(), kUsage);
        return 3;
      }
    } else if (o.archive.empty()) {
      o.archive = a;
    } else {
      o.masks.push_back(EnginePath(a));
    }
  }
  if (o.archive.empty()) {
    std::fprintf(stderr, "tlunzip: no archive given\n\n%s", kUsage);
    return 3;
  }
  const bool jobsByDefault = jobs == 0;
  if (jobsByDefault) jobs = std::min(tlunzip::CoreCount(), 64);
  // Standard output carries the data alone.
  if (o.mode == Mode::Pipe) o.quiet = true;
  o.interactive = tlunzip::Interactive();

  Bar bar;
  bar.on = !o.quiet && !o.Listing() && isatty(fileno(stderr));

  PipingUnZip z;
  TCommentStream comment;
  if (o.Listing()) z.MainCommentStream = &comment;
  try {
    z.SetArchiveFile(o.archive);
  } catch (const std::exception&) {
    std::fprintf(stderr, "tlunzip: %s: cannot be read\n", o.archive.c_str());
    return 2;
  }
  if (z.ArchiveFile().empty()) {
    std::fprintf(stderr, "tlunzip: %s: %s\n", o.archive.c_str(), MessageText(25192));
    return 2;
  }
  if (!IsZipType(z.ArcType())) {
    const std::string kind = tlunzip::KindName(z.ArcType());
    if (kind.empty())
      std::fprintf(stderr, "tlunzip: %s: not a ZIP archive\n", o.archive.c_str());
    else
      std::fprintf(stderr, "tlunzip: %s: a %s archive; tlunzip reads ZIP archives only\n", o.archive.c_str(),
                   kind.c_str());
    return 2;
  }
  // The parts of a split or spanned set are read one after the other (and
  // a missing one may stop the run): one extractor reads them all. A list
  // and a pipe come out in entry order from one extractor too.
  if (o.Listing() || o.mode == Mode::Pipe || z.ArcType() == atZipMV || z.ArcType() == atZipDS) jobs = 1;

  std::unique_ptr<Sharing> sharing;
  if (jobs > 1) {
    std::vector<Listed> list = ListEntries(o);
    // Password questions on the terminal come one at a time, in entry order.
    if (o.interactive && !o.havePassword &&
        std::any_of(list.begin(), list.end(), [](const Listed& l) { return l.encrypted; }))
      jobs = 1;
    else
      sharing = std::make_unique<Sharing>(std::move(list), jobs, jobsByDefault);
    if (sharing && sharing->Workers() < 2) sharing.reset();
  }
  Printer out(bar, sharing != nullptr);
  tl::platform::SetHostHooks({nullptr, [&out](const std::string& text) {
                                out.Line(tWorker, tSlot, true, "tlunzip: " + text, Severity::None);
                              }});

  if (o.Listing()) {
    Bind(z, o, out, 0, false);
    tlunzip::ListArchive(z, comment, o.mode == Mode::Verbose);
  } else if (!sharing) {
    Bind(z, o, out, 0, bar.on);
    Start(z, o);
  } else {
    RunShared(o, z.ArchiveFile(), *sharing, out, bar.on);
  }
  out.Finish();
  if (out.unreadable()) return 2;
  return out.failures() ? 1 : 0;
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
