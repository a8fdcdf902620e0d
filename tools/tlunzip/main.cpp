// tlunzip: list, test or extract a ZIP archive with the Telvoria engine.
#include <algorithm>
#include <atomic>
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
#include "tools/tlunzip/interrupt.h"
#include "tools/tlunzip/listing.h"
#include "tools/tlunzip/options.h"
#include "tools/tlunzip/output.h"
#include "tools/tlunzip/reports.h"
#include "tools/tlunzip/selection.h"
#include "tools/tlunzip/sharing.h"
#include "tools/tlunzip/system.h"
#include "tools/tlunzip/terminal.h"
#include "unzip/messages.h"
#include "unzip/unzip.h"

using namespace tl::unzip;
using tlunzip::AskLine;
using tlunzip::Bar;
using tlunzip::EnginePath;
using tlunzip::Listed;
using tlunzip::Mode;
using tlunzip::Printer;
using tlunzip::Settings;
using tlunzip::Severity;
using tlunzip::Sharing;
using tlunzip::Shown;

namespace {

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

// The entries a run takes: the masks given (all without), less the ones
// left out.
void Select(TUnZip& z, const Settings& o) {
  z.SetFileSpec(o.masks.empty() ? std::vector<std::string>{"*.*"} : o.masks);
  z.SetExcludeSpec(o.excluded);
  // Testing needs no name: an entry without one is checked too (as unzip and
  // 7-Zip do); listing and extraction still report it.
  z.TestNamelessEntries = o.mode == Mode::Test;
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

// What the extractors of one run share: why it stopped, and the answers the
// user gave that hold for the rest of the run.
struct RunState {
  std::atomic<int> stop{0};         // Severity::Interrupted or DiskFull once the run must stop
  std::atomic<bool> toldStop{false};
  std::atomic<bool> passwordConfirmed{false};  // an encrypted entry passed its check
  std::atomic<bool> declined{false};  // the password question was answered with nothing
  std::atomic<int> passed{0}, failed{0};
  // The replace question answered [A]ll or [N]one.
  std::atomic<bool> replaceAll{false}, replaceNone{false};
};

// Between blocks and entries: a run asked to stop cancels its extractor,
// which gives up the entry it was writing.
void StopIfAsked(TZipCommon& s, RunState& run) {
  if (tlunzip::Interrupted()) {
    int none = 0;
    run.stop.compare_exchange_strong(none, static_cast<int>(Severity::Interrupted));
  }
  if (run.stop != 0 && !s.Cancel()) s.SetCancel(true);
}

// The handlers every extractor of a run gets.
void Bind(TUnZip& z, const Settings& o, Printer& out, RunState& run, int worker, bool showProgress) {
  // Entries whose failure has been told already (by this extractor).
  auto explained = std::make_shared<std::set<std::string>>();
  z.OnError = [&out, &o, &run, worker, explained](TZipCommon& s, const std::string& file, const std::string& ext,
                                                  const std::string&, int code) {
    // A report that an interrupt caused (a write cut short) is the
    // interrupt: the run stops and says so. Another worker's stop reaches
    // this one at its first report too.
    if (tlunzip::Interrupted() || run.stop != 0) StopIfAsked(s, run);
    if (code == 25361 || run.stop != 0) {
      // Every report after a stop is the engine's "canceled": the reason
      // is told once, the disk full by its own report.
      if (run.stop == static_cast<int>(Severity::DiskFull) || run.toldStop.exchange(true)) return;
      if (tlunzip::Interrupted() || run.stop == static_cast<int>(Severity::Interrupted)) {
        out.Line(worker, tSlot, true, "tlunzip: interrupted", Severity::Interrupted);
        return;
      }
      run.toldStop = false;  // a cancel of the engine's own (a prompt declined): reported as it comes
    }
    if (code == 25160) {
      // One report for the run: the worker that stops it tells it (two may
      // meet the full disk at once); every other stops at its next block.
      int none = 0;
      const bool first = run.stop.compare_exchange_strong(none, static_cast<int>(Severity::DiskFull));
      s.SetCancel(true);
      if (!first) return;
    }
    tlunzip::Situation at;
    at.archive = s.ArchiveFile();
    at.entry = s.GetActualFileName();
    at.outputPath = s.FileName();
    at.extractDir = s.ExtractDir();
    at.passwordGiven = o.havePassword || o.interactive;
    at.passwordFailed = s.Encrypted && s.PasswordAttemptFailed;
    at.passwordUnconfirmed = s.Encrypted && !run.passwordConfirmed;
    at.passwordDeclined = run.declined;
    at.explained = explained->count(at.entry) != 0;
    if (code == 25160) {
      at.stillToWrite = s.ProgressPosUnpacked;
      at.freeSpace = tlunzip::FreeSpace(Shown(s.ExtractDir()));
    }
    const tlunzip::UserReport r = tlunzip::Describe(code, file, ext, at);
    if (r.explainsEntry) explained->insert(at.entry);
    out.Line(worker, tSlot, true, r.text.empty() ? "" : "tlunzip: " + r.text, r.severity);
  };
  // Progress feeds the bar, and is where a long entry learns of a stop.
  z.OnProgress = [&out, &run, worker, showProgress](TZipCommon& s, uint8_t, uint8_t byArchive) {
    StopIfAsked(s, run);
    if (showProgress) out.Progress(worker, byArchive);
  };
  if (!o.Listing()) {
    z.OnEnd = [&out, &o, &run, worker](TZipCommon& s, const std::string& name, bool pass) {
      ++(pass ? run.passed : run.failed);
      if (pass && s.Encrypted) run.passwordConfirmed = true;
      StopIfAsked(s, run);
      if (o.quiet || (!pass && s.Cancel())) return;  // a stopped run says why once
      // Stored folders keep no place of their own under -j, nor their
      // first parts under --strip-components.
      if (o.Reshapes() && o.mode == Mode::Extract && !name.empty() && (name.back() == '\\' || name.back() == '/'))
        return;
      out.Line(worker, tSlot, false,
               std::string(pass ? (o.mode == Mode::Test ? "    OK:" : "  done:") : "FAILED:") + " " + Shown(name),
               Severity::None);
    };
    // -j and --strip-components: the name below the destination folder is
    // shaped from the one the engine made (and checked) of the stored name.
    auto leaveOut = std::make_shared<bool>(false);
    z.OnBegin = [&run, leaveOut](TZipCommon& s, const std::string&, int, bool& extract) {
      StopIfAsked(s, run);
      if (*leaveOut) extract = false;
      *leaveOut = false;
    };
    if (o.Reshapes() && o.mode == Mode::Extract) {
      z.OnRenameFile = [&o, leaveOut](TZipCommon& s, const std::string& fileName, std::string& newName) {
        const std::string& dir = s.ExtractDir();
        if (fileName.compare(0, dir.size(), dir) != 0) return;
        // Under -j the folders are gone already: the stored name tells how
        // many parts there were to strip.
        const std::string shaped =
            tlunzip::ShapedName(o, o.junkPaths ? EnginePath(s.GetActualFileName()) : fileName.substr(dir.size()));
        *leaveOut = shaped.empty();
        newName = shaped.empty() || o.junkPaths ? std::string() : dir + shaped;
      };
    }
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
    z.OnGetPassword = [&run](TZipCommon& s, const std::string& name, std::string& password, TSeedKeyRecord&,
                             TSeedKeyRecord&, bool& tryAgain) {
      std::string answer;
      tryAgain = tlunzip::AskSecret("[" + Shown(s.ArchiveFile()) + "] " + Shown(name) + " password: ", answer) &&
                 !answer.empty();
      password = answer;
      if (!tryAgain) run.declined = true;
      StopIfAsked(s, run);
    };
  }
  if (o.mode == Mode::Extract && o.interactive && !o.replace && !o.never) {
    // As unzip does on a terminal: ask before a file is replaced.
    z.ConfirmOverwrites = true;
    z.OnFileExists = [&run](TZipCommon& s, const std::string& fileName, std::string& newName, TOverwriteMode& mode) {
      mode = omOverwrite;
      if (!fileName.empty() && fileName.back() == '\\') return;  // a folder is used as it is
      if (run.replaceAll) return;
      mode = omSkip;
      if (run.replaceNone) return;
      std::string typed;
      switch (tlunzip::AskReplace(Shown(fileName), typed)) {
        case tlunzip::Replace::Yes: mode = omOverwrite; break;
        case tlunzip::Replace::All: mode = omOverwrite; run.replaceAll = true; break;
        case tlunzip::Replace::None: run.replaceNone = true; break;
        case tlunzip::Replace::Rename: {
          // As unzip takes it: below the destination folder, unless absolute.
          const std::string engine = EnginePath(typed);
          const bool absolute = engine[0] == '\\' || (engine.size() > 1 && engine[1] == ':');
          newName = absolute ? tl::platform::FullPath(engine) : s.ExtractDir() + engine;
          mode = omOverwrite;
          break;
        }
        case tlunzip::Replace::No: break;
      }
      StopIfAsked(s, run);
    };
  }
  Select(z, o);
  if (o.never) z.OverwriteMode = omSkip;
  if (o.junkPaths && o.mode == Mode::Extract) z.UseStoredDirs = false;
  // Stored folders are made (empty ones too) and get their times, unless
  // the output names are reshaped (-j, --strip-components).
  if (!o.Reshapes()) z.CreateStoredDirs = true;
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
    // Entries that come out under one name wait for each other: -j and
    // --strip-components may give two folders' files one name.
    const std::string shaped = o.Reshapes() && o.mode == Mode::Extract
                                   ? tlunzip::ShapedName(o, EnginePath(z.GetActualFileName()))
                                   : z.GetActualFileName();
    l.output = shaped;
    l.key = tlunzip::OutputKey(shaped.empty() ? z.GetActualFileName() : shaped);
    l.weight = tlunzip::EntryWeight(z.PackedSize(), z.UnpackedSize());
    l.encrypted = (z.InflateRec.BitFlag & 1) != 0;
    return false;
  };
  z.ExtractToVerify();
  return list;
}

// Several extractors over one archive, each taking batches of entries as it
// goes (see sharing.h); lines come out in entry order.
void RunShared(const Settings& o, const std::string& archive, Sharing& sharing, Printer& out, RunState& run,
               bool showProgress) {
  const int jobs = sharing.Workers();
  out.SetEntries(sharing.Entries());
  std::vector<std::unique_ptr<TUnZip>> workers;
  std::vector<Sharing::Cursor> cursors(static_cast<size_t>(jobs));
  // Set up one after the other: the archive is identified and the
  // destination folder created before any worker runs.
  for (int w = 0; w < jobs; ++w) {
    auto u = std::make_unique<TUnZip>();
    u->SetArchiveFile(archive);
    Bind(*u, o, out, run, w, showProgress);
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

// Whether a file of the run's output will be there already when it is
// written: one on disk, or one an earlier entry of the same name writes. The
// user is then asked about it, one question at a time.
bool AnyOutputExists(const Settings& o, const std::vector<Listed>& list) {
  const std::string dir = o.dir.empty() ? tl::platform::CurrentDir() : EnginePath(o.dir);
  std::set<std::string> keys;
  return std::any_of(list.begin(), list.end(), [&](const Listed& l) {
    return !keys.insert(l.key).second || (!l.output.empty() && tl::platform::FileExists(dir + "\\" + l.output));
  });
}

// Why the archive cannot be read, said before the engine looks (it would
// take an unreadable file for no archive and a folder for a missing file).
bool ArchiveReadable(const Settings& o) {
  const char* why = nullptr;
  switch (tlunzip::ArchiveAccess(o.archive)) {
    case tlunzip::Access::Folder: why = "is a folder"; break;
    case tlunzip::Access::Denied: why = "permission denied"; break;
    default: return true;
  }
  std::fprintf(stderr, "tlunzip: %s: %s\n", o.archive.c_str(), why);
  return false;
}

int Run(const std::vector<std::string>& args) {
  Settings o;
  std::string error;
  switch (tlunzip::ParseCommandLine(args, o, error)) {
    case tlunzip::Parsed::Help:
      std::fputs(tlunzip::kUsage, stdout);
      return 0;
    case tlunzip::Parsed::Version:
      std::printf("tlunzip %s\n", TL_VERSION);
      return 0;
    case tlunzip::Parsed::Bad:
      std::fprintf(stderr, "tlunzip: %s\n\n%s", error.c_str(), tlunzip::kUsage);
      return static_cast<int>(Severity::Usage);
    case tlunzip::Parsed::Run:
      break;
  }
  const int unreadable = static_cast<int>(Severity::Unreadable);
  const bool jobsByDefault = o.jobs == 0;
  int jobs = jobsByDefault ? std::min(tlunzip::CoreCount(), 64) : o.jobs;
  // Standard output carries the data alone.
  if (o.mode == Mode::Pipe) o.quiet = true;
  o.interactive = tlunzip::Interactive();
  tlunzip::CatchInterrupts();

  Bar bar;
  bar.on = !o.quiet && !o.Listing() && isatty(fileno(stderr));

  if (!ArchiveReadable(o)) return unreadable;
  PipingUnZip z;
  TCommentStream comment;
  if (o.Listing()) z.MainCommentStream = &comment;
  try {
    z.SetArchiveFile(o.archive);
  } catch (const std::exception&) {
    std::fprintf(stderr, "tlunzip: %s: cannot be read\n", o.archive.c_str());
    return unreadable;
  }
  if (z.ArchiveFile().empty()) {
    // "-j 4 a.zip" meant four threads before -j meant junk paths.
    const bool formerThreads = o.junkPaths && o.archive.find_first_not_of("0123456789") == std::string::npos;
    std::fprintf(stderr, "tlunzip: %s: %s%s\n", o.archive.c_str(), MessageText(25192),
                 formerThreads ? " (-j is junk paths; threads are --threads N)" : "");
    return unreadable;
  }
  if (!z.MissingVolume().empty()) {
    std::fprintf(stderr, "tlunzip: %s: not found; the volumes from %s on are read as one archive\n",
                 tlunzip::Shown(z.MissingVolume()).c_str(), o.archive.c_str());
    return unreadable;
  }
  if (!IsZipType(z.ArcType())) {
    const std::string kind = tlunzip::KindName(z.ArcType());
    if (kind.empty())
      std::fprintf(stderr, "tlunzip: %s: not a ZIP archive\n", o.archive.c_str());
    else
      std::fprintf(stderr, "tlunzip: %s: a %s archive; tlunzip reads ZIP archives only\n", o.archive.c_str(),
                   kind.c_str());
    return unreadable;
  }
  // The parts of a split or spanned set are read one after the other (and
  // a missing one may stop the run): one extractor reads them all. A list
  // and a pipe come out in entry order from one extractor too.
  if (o.Listing() || o.mode == Mode::Pipe || z.ArcType() == atZipMV || z.ArcType() == atZipDS) jobs = 1;

  std::unique_ptr<Sharing> sharing;
  if (jobs > 1) {
    std::vector<Listed> list = ListEntries(o);
    // Questions on the terminal (passwords, files to replace) come one at a
    // time, in entry order.
    const bool asksPasswords = o.interactive && !o.havePassword &&
                               std::any_of(list.begin(), list.end(), [](const Listed& l) { return l.encrypted; });
    const bool asksReplace = o.mode == Mode::Extract && o.interactive && !o.replace && !o.never &&
                             AnyOutputExists(o, list);
    if (asksPasswords || asksReplace)
      jobs = 1;
    else
      sharing = std::make_unique<Sharing>(std::move(list), jobs, jobsByDefault);
    if (sharing && sharing->Workers() < 2) sharing.reset();
  }
  Printer out(bar, sharing != nullptr);
  tl::platform::SetHostHooks({nullptr, [&out](const std::string& text) {
                                out.Line(tWorker, tSlot, true, "tlunzip: " + text, Severity::None);
                              }});

  RunState run;
  if (o.Listing()) {
    Bind(z, o, out, run, 0, false);
    tlunzip::ListArchive(z, comment, o.mode == Mode::Verbose);
  } else if (!sharing) {
    Bind(z, o, out, run, 0, bar.on);
    Start(z, o);
  } else {
    RunShared(o, z.ArchiveFile(), *sharing, out, run, bar.on);
  }
  out.Finish();
  // Ctrl-C after the last block still ends the run as interrupted.
  if (tlunzip::Interrupted() && !run.toldStop.exchange(true))
    out.Line(0, -1, true, "tlunzip: interrupted", Severity::Interrupted);
  if (run.stop == 0 && !tlunzip::Interrupted()) {
    // As unzip: a mask that selects nothing is said, and fails the run.
    for (const std::string& mask : tlunzip::UnmatchedMasks(o))
      out.Line(0, -1, true, "tlunzip: " + Shown(mask) + ": not found in the archive", Severity::NotFound);
    if (o.mode == Mode::Test) {
      const int failed = run.failed, tested = run.passed + run.failed;
      if (run.failed == 0 && (out.worst() == Severity::None || out.worst() == Severity::NotFound))
        std::printf("No errors detected in compressed data of %s.\n", o.archive.c_str());
      else
        std::printf("Errors detected in %s: %d of %d entries failed.\n", o.archive.c_str(), failed, tested);
    }
  }
  out.Finish();
  return static_cast<int>(out.worst());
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
