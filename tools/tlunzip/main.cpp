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
#include "tools/tlunzip/reports.h"
#include "tools/tlunzip/terminal.h"
#include "unzip/messages.h"
#include "unzip/unzip.h"

using namespace tl::unzip;
using tlunzip::AskLine;
using tlunzip::Severity;
using tlunzip::Shown;

namespace {

enum class Mode { Extract, List, Test };

const char kUsage[] =
    "Usage: tlunzip [-l | -t | -x] [-P password] [-d dir] [-o | -n] [-q] [-j N] archive [mask ...]\n"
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
    "  -j N         work on N threads, each with its own share of the entries\n"
    "               (default 1); output and exit code are those of one thread\n"
    "  mask         entries to process (wildcards * ? [set]); all when none given\n"
    "\n"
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

// Ordered output. One extractor prints as it goes. Several extractors record
// their lines under the entry they belong to and the lines are printed in
// entry order as soon as every earlier entry is done, so the output is the
// same as one extractor's. Lines of the walk before the first entry (slot -1)
// come out of every extractor alike: worker 0's are kept.
class Printer {
 public:
  Printer(Bar& bar, bool ordered) : bar_(bar), ordered_(ordered) {}

  void SetEntries(int n) {
    slots_.assign(static_cast<size_t>(n) + 1, Slot());
  }

  // A report or a file line of `worker` while it is at `slot`; an empty text
  // only counts.
  void Line(int worker, int slot, bool toErr, const std::string& text, Severity severity) {
    std::lock_guard<std::mutex> lock(m_);
    if (slot < 0 && worker != 0) return;
    if (severity != Severity::None) ++failures_;
    if (severity == Severity::Archive) unreadable_ = true;
    if (text.empty()) return;
    if (!ordered_) {
      Emit(toErr, text);
      return;
    }
    At(slot).lines.push_back({toErr, text});
    Flush();
  }

  void Done(int slot) {
    std::lock_guard<std::mutex> lock(m_);
    if (!ordered_) return;
    At(slot).done = true;
    Flush();
  }

  void Progress(int worker, uint8_t pct) {
    std::lock_guard<std::mutex> lock(m_);
    if (static_cast<size_t>(worker) >= progress_.size()) progress_.resize(static_cast<size_t>(worker) + 1);
    progress_[static_cast<size_t>(worker)] = pct;
    int sum = 0;
    for (uint8_t p : progress_) sum += p;
    // Each worker's share moves its own percentage: the sum is the whole.
    bar_.Draw(ordered_ ? std::min(sum, 100) : pct);
  }

  void Finish() {
    std::lock_guard<std::mutex> lock(m_);
    for (Slot& s : slots_) s.done = true;
    Flush();
    bar_.Clear();
  }

  int failures() const { return failures_; }
  bool unreadable() const { return unreadable_; }

 private:
  struct Slot {
    std::vector<std::pair<bool, std::string>> lines;
    bool done = false;
  };
  Slot& At(int slot) {
    size_t i = static_cast<size_t>(slot + 1);
    if (i >= slots_.size()) i = slots_.size() - 1;  // past the listed entries: with the last
    return slots_[i];
  }
  void Flush() {
    while (next_ < slots_.size()) {
      Slot& s = slots_[next_];
      for (auto& l : s.lines) Emit(l.first, l.second);
      s.lines.clear();
      if (!s.done) break;
      ++next_;
    }
  }
  void Emit(bool toErr, const std::string& text) {
    bar_.Clear();
    std::fputs(text.c_str(), toErr ? stderr : stdout);
    std::fputc('\n', toErr ? stderr : stdout);
  }

  Bar& bar_;
  bool ordered_;
  std::mutex m_;
  std::vector<Slot> slots_{Slot()};
  size_t next_ = 0;
  std::vector<uint8_t> progress_;
  int failures_ = 0;
  bool unreadable_ = false;
};

// Where a worker thread is: the engine's message hook is process-wide and
// learns from this which worker and entry a message belongs to.
thread_local int tWorker = 0;
thread_local int tSlot = -1;

// One entry as the listing pass saw it.
struct Listed {
  std::string key;  // output name, case folded: entries sharing it stay on one worker
  int64_t weight = 0;
  bool encrypted = false;
};

// A password that fails on one entry makes a run give up every later
// encrypted entry without trying. With several workers an encrypted entry
// therefore waits until every earlier encrypted entry has had its password
// checked, and starts as given up when one of them failed.
class PasswordOrder {
 public:
  explicit PasswordOrder(const std::vector<Listed>& list) : list_(list), decided_(list.size()), failed_(list.size()) {}

  // True when an earlier encrypted entry failed.
  bool WaitBefore(int index) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] {
      for (int j = 0; j < index; ++j)
        if (list_[static_cast<size_t>(j)].encrypted && !decided_[static_cast<size_t>(j)]) return false;
      return true;
    });
    for (int j = 0; j < index; ++j)
      if (failed_[static_cast<size_t>(j)]) return true;
    return false;
  }
  void Decide(int index, bool failed) {
    std::lock_guard<std::mutex> lock(m_);
    decided_[static_cast<size_t>(index)] = true;
    failed_[static_cast<size_t>(index)] = failed;
    cv_.notify_all();
  }

 private:
  const std::vector<Listed>& list_;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<bool> decided_, failed_;
};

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
  std::vector<std::string> masks;
};

// The handlers every extractor of a run gets.
void Bind(TUnZip& z, const Settings& o, Printer& out, int worker) {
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
    const tlunzip::UserReport r = tlunzip::Describe(code, file, ext, at);
    if (r.explainsEntry) explained->insert(at.entry);
    out.Line(worker, tSlot, true, r.text.empty() ? "" : "tlunzip: " + r.text, r.severity);
  };
  z.OnProgress = [&out, worker](TZipCommon&, uint8_t, uint8_t byArchive) { out.Progress(worker, byArchive); };
  if (o.mode != Mode::List) {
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
  z.SetFileSpec(o.masks.empty() ? std::vector<std::string>{"*.*"} : o.masks);
  if (o.never) z.OverwriteMode = omSkip;
}

int Start(TUnZip& z, const Settings& o) {
  if (o.mode == Mode::Test) return z.ExtractToVerify();
  z.SetExtractDir(o.dir.empty() ? tl::platform::CurrentDir() : o.dir);
  return z.Extract();
}

// Lists the selected entries (nothing is decoded) for sharing them out.
std::vector<Listed> ListEntries(const Settings& o) {
  TUnZip z;
  z.SetArchiveFile(o.archive);
  z.SetFileSpec(o.masks.empty() ? std::vector<std::string>{"*.*"} : o.masks);
  std::vector<Listed> list;
  z.OpenAndExtractFile = [&](TStream32*&, TStream32*, uint32_t, int index) {
    if (index < 0) return false;
    if (list.size() <= static_cast<size_t>(index)) list.resize(static_cast<size_t>(index) + 1);
    Listed& l = list[static_cast<size_t>(index)];
    l.key = z.GetActualFileName();
    for (char& c : l.key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A fixed cost per entry (file creation, headers) plus its data.
    l.weight = 64 * 1024 + std::max<int64_t>(z.PackedSize(), 0) + std::max<int64_t>(z.UnpackedSize(), 0) / 4;
    l.encrypted = (z.InflateRec.BitFlag & 1) != 0;
    return false;
  };
  z.ExtractToVerify();
  return list;
}

// Greedy share-out, largest first, to the least loaded worker; entries with
// one output name go together so that they are written in archive order.
std::vector<int> ShareOut(const std::vector<Listed>& list, int workers) {
  std::map<std::string, std::vector<int>> groups;
  for (size_t i = 0; i < list.size(); ++i) groups[list[i].key].push_back(static_cast<int>(i));
  std::vector<std::pair<int64_t, const std::vector<int>*>> order;
  for (const auto& g : groups) {
    int64_t w = 0;
    for (int i : g.second) w += list[static_cast<size_t>(i)].weight;
    order.push_back({w, &g.second});
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<int64_t> load(static_cast<size_t>(workers), 0);
  std::vector<int> owner(list.size(), 0);
  for (const auto& g : order) {
    size_t w = static_cast<size_t>(std::min_element(load.begin(), load.end()) - load.begin());
    load[w] += g.first;
    for (int i : *g.second) owner[static_cast<size_t>(i)] = static_cast<int>(w);
  }
  return owner;
}

int Run(std::vector<std::string> args) {
  Settings o;
  int jobs = 1;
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
      if (a == "-l") o.mode = Mode::List;
      else if (a == "-t") o.mode = Mode::Test;
      else if (a == "-x") o.mode = Mode::Extract;
      else if (a == "-o") o.never = false;
      else if (a == "-n") o.never = true;
      else if (a == "-q") o.quiet = true;
      else if ((a == "-P" || a == "-d" || a == "-j") && i + 1 < args.size()) {
        if (a == "-P") {
          o.password = args[++i];
          o.havePassword = true;
        } else if (a == "-d") {
          o.dir = args[++i];
        } else {
          const std::string& n = args[++i];
          char* end = nullptr;
          long v = std::strtol(n.c_str(), &end, 10);
          if (n.empty() || *end != '\0' || v < 1 || v > 64) {
            std::fprintf(stderr, "tlunzip: -j wants a number from 1 to 64\n\n%s", kUsage);
            return 3;
          }
          jobs = static_cast<int>(v);
        }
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
  o.interactive = tlunzip::Interactive();

  Bar bar;
  bar.on = !o.quiet && o.mode != Mode::List && isatty(fileno(stderr));

  TUnZip z;
  TCommentStream comment;
  if (o.mode == Mode::List) z.MainCommentStream = &comment;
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
  // a missing one may stop the run): one extractor reads them all.
  if (o.mode == Mode::List || z.ArcType() == atZipMV || z.ArcType() == atZipDS) jobs = 1;

  std::vector<Listed> list;
  if (jobs > 1) {
    list = ListEntries(o);
    jobs = static_cast<int>(std::min<size_t>(static_cast<size_t>(jobs), std::max<size_t>(list.size(), 1)));
    // Password questions on the terminal come one at a time, in entry order.
    if (o.interactive && !o.havePassword &&
        std::any_of(list.begin(), list.end(), [](const Listed& l) { return l.encrypted; }))
      jobs = 1;
  }
  Printer out(bar, jobs > 1);
  tl::platform::SetHostHooks({nullptr, [&out](const std::string& text) {
                                out.Line(tWorker, tSlot, true, "tlunzip: " + text, Severity::None);
                              }});

  if (o.mode == Mode::List) {
    int entries = 0;
    int64_t totalSize = 0, totalPacked = 0;
    Bind(z, o, out, 0);
    if (comment.Size() > 0) {
      const auto& bytes = comment.Data();
      std::printf("%s\n", tlunzip::CommentText(std::string(bytes.begin(), bytes.end())).c_str());
    }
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
  } else if (jobs == 1) {
    Bind(z, o, out, 0);
    Start(z, o);
  } else {
    out.SetEntries(static_cast<int>(list.size()));
    const std::vector<int> owner = ShareOut(list, jobs);
    PasswordOrder passwords(list);
    std::vector<std::unique_ptr<TUnZip>> workers;
    // Set up one after the other: the archive is identified and the
    // destination folder created before any worker runs.
    for (int w = 0; w < jobs; ++w) {
      auto u = std::make_unique<TUnZip>();
      u->SetArchiveFile(z.ArchiveFile());
      Bind(*u, o, out, w);
      if (o.mode != Mode::Test) u->SetExtractDir(o.dir.empty() ? tl::platform::CurrentDir() : o.dir);
      TUnZip* self = u.get();
      auto decode = u->OpenAndExtractFile;
      u->OpenAndExtractFile = [&, self, decode, w](TStream32*& in, TStream32* outStrm, uint32_t fa, int index) {
        const size_t i = static_cast<size_t>(index);
        if (w == 0 && tSlot == -1) out.Done(-1);  // the walk is over: its reports may go out
        if (index < 0 || i >= owner.size() || owner[i] != w) return false;
        tSlot = index;
        if (list[i].encrypted && passwords.WaitBefore(index)) self->PasswordAttemptFailed = true;
        bool r = false;
        try {
          r = decode(in, outStrm, fa, index);
        } catch (...) {
          if (list[i].encrypted) passwords.Decide(index, self->PasswordAttemptFailed);
          out.Done(index);
          throw;
        }
        if (list[i].encrypted) passwords.Decide(index, self->PasswordAttemptFailed);
        out.Done(index);
        tSlot = static_cast<int>(owner.size());  // lines after the last entry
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
      });
    }
    for (auto& t : threads) t.join();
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
