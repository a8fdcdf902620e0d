// Archive: the common case over one TUnZip (see archive.h).
#include "unzip/archive.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/platform.h"
#include "unzip/archive_impl.h"
#include "unzip/archive_report.h"
#include "unzip/archive_sources.h"
#include "unzip/entry_times.h"
#include "unzip/messages.h"
#include "unzip/methods.h"
#include "unzip/password_verdict.h"

namespace tl::unzip {

namespace {

// Turns backslashes into forward slashes so that names compare and form keys the same way,
// whichever separator the archive stored.
std::string Slashed(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// Octal Unix file-type bits, read from the top 16 bits of the external attributes: the mask for
// the file type and the value for a symbolic link.
constexpr uint32_t kUnixTypeMask = 0170000, kUnixSymlink = 0120000;

// The key of an entry within one operation: its walk index and its name
// (reports made while the directory is read come before any index).
std::string EntryKey(int index, const std::string& name) { return std::to_string(index) + ':' + name; }

}  // namespace

// ---------------------------------------------------------------- FacadeUnZip

TArcType FacadeUnZip::IdentifySource() {
  // Identification reads from the start of the source, whatever position an earlier read left it
  // at.
  source->Seek(0, soBeginning);
  fArcType = GetArcType(*source);
  return fArcType;
}

int FacadeUnZip::Run(TFileAccessMethod wm, TStream32* out) {
  // The caller's output stream is recorded only for user-stream runs, and it is cleared again
  // before returning.
  fUserOut = wm == faUserStream ? out : nullptr;
  int r = 0;
  // With a source, the run treats it as a file: it is rewound, its size becomes the archive
  // length, and it is published as the global input stream only for the duration of this run.
  if (!source) {
    r = RunWithArchive(wm, out);
  } else {
    ReadMethod = faFile;
    WriteMethod = wm;
    source->pCancel = pCancel;
    source->Seek(0, soBeginning);
    FLOF = source->Size();
    Global_inStream = source;
    r = UnBase_Execute(source, out);
    Global_inStream = nullptr;
  }
  fUserOut = nullptr;
  return r;
}

void FacadeUnZip::ReadExtraField(TStream32& s, int length, bool central) {
  // When keepCentralTails is set, the raw extra field and comment of each central header are
  // copied before the base class parses the field. The stream is then put back where it was, so
  // the base read sees the same bytes.
  if (central && keepCentralTails) {
    const int64_t at = s.Position();
    CentralTail tail;
    tail.extra.resize(static_cast<size_t>(std::max(length, 0)));
    tail.comment.resize(CentralZipHeader.CommentLen);
    tail.extra.resize(static_cast<size_t>(std::max<int64_t>(s.Read(tail.extra.data(), length), 0)));
    // The comment is read only if the whole extra field was read. After a short read, the extra
    // field is cut to the bytes actually read and the comment is left empty.
    if (static_cast<int>(tail.extra.size()) == length)
      tail.comment.resize(static_cast<size_t>(std::max<int64_t>(s.Read(tail.comment.data(), CentralZipHeader.CommentLen), 0)));
    else
      tail.comment.clear();
    s.Seek(at, soBeginning);
    // Tails are appended in directory order. TailOf pairs the k-th tail with the k-th entry of
    // fDirectoryOffsets.
    centralTails.push_back(std::move(tail));
  }
  TUnZip::ReadExtraField(s, length, central);
}

const TCentral* FacadeUnZip::CentralOf(int index) const {
  // Returns null for an index out of range, or for one whose central header was not found.
  if (index < 0 || static_cast<size_t>(index) >= HeaderList.size() || !HeaderList[index].hasHeader) return nullptr;
  return &HeaderList[index].header;
}

const FacadeUnZip::CentralTail* FacadeUnZip::TailOf(int index) const {
  if (!CentralOf(index)) return nullptr;
  const int64_t local = HeaderList[index].loc.OffsetOfLocalHeader;
  // Linear search that matches the entry's local header offset against the directory offsets. No
  // match gives null.
  for (size_t k = 0; k < fDirectoryOffsets.size() && k < centralTails.size(); ++k)
    if (fDirectoryOffsets[k] == local) return &centralTails[k];
  return nullptr;
}

// ---------------------------------------------------------------- Impl

Archive::Impl::Impl() {
  // Every engine report goes through OnReport, which turns it into at most one Problem.
  z.OnError = [this](TZipCommon& s, const std::string& file, const std::string& ext, const std::string&, int code) {
    OnReport(s, file, ext, code);
  };
  z.OnEnd = [this](TZipCommon& s, const std::string&, bool pass) {
    // Nothing is recorded outside an operation or while listing.
    if (!op || listing) return;
    const std::string key = EntryKey(currentIndex, Slashed(s.GetActualFileName()));
    (pass ? op->passedEntries : op->failedEntries).insert(key);
    // An encrypted entry that passed proves the password. JudgePassword uses this when weighing
    // later reports.
    if (pass && s.Encrypted) op->passwordConfirmed = true;
  };
  z.OnProgress = [this](TZipCommon& s, uint8_t, uint8_t byArchive) {
    // Cancel is asked after each progress report. Once cancel is set, later progress calls return
    // at once.
    if (!op || listing || s.Cancel()) return;  // nothing more is asked once the run stops
    if (progress) Guarded([&] { progress(byArchive); });
    if (cancel && !s.Cancel() && Guarded([&] { return cancel(); })) s.SetCancel(true);
  };
  z.OnFileExists = [this](TZipCommon&, const std::string& fileName, std::string&, TOverwriteMode& mode) {
    // Without a callback, existing files are replaced unless the operation keeps them. With a
    // callback, it decides, and it receives an empty EntryInfo if the current index was never
    // listed.
    bool replaceIt = !op || !op->keepExisting;
    if (replace) {
      const auto at = byIndex.find(currentIndex);
      EntryInfo unknown;
      const EntryInfo& e = at != byIndex.end() ? entries[at->second] : unknown;
      replaceIt = Guarded([&] { return replace(e, HostPath(fileName)); });
    }
    mode = replaceIt ? omOverwrite : omSkip;
    if (!replaceIt && op) ++op->result.skipped;
  };
}

void Archive::Impl::OnReport(TZipCommon& s, const std::string& file, const std::string& ext, int code) {
  if (!op || op->thrown) return;  // a callback's exception is stopping the run
  const std::string name = Slashed(s.GetActualFileName());
  // Only the first report with this code is kept, and it marks the result cancelled. Later reports
  // with it return here.
  if (code == 25361) {  // every report after a cancel says so: the first names the entry cut short
    if (op->result.cancelled) return;
    op->result.cancelled = true;
  }
  // A password counts as given when one was set, or when a callback exists to ask for one.
  const bool passwordGiven = passwordSet || static_cast<bool>(askPassword);
  const PasswordVerdict verdict = JudgePassword(code, ext, passwordGiven, s.Encrypted && s.PasswordAttemptFailed,
                                                s.Encrypted && !op->passwordConfirmed);
  const ReportReading r =
      ReadReport(code, file, ext, s.ArchiveFile(), s.GetActualFileName(), s.WriteToFile() ? s.FileName() : "", verdict);
  Problem p{r.aboutArchive ? "" : name, r.diskPath.empty() ? "" : HostPath(r.diskPath), r.kind, r.words, code};
  const std::string key = EntryKey(currentIndex, name);
  // Reports about the archive, or about its damage, fail no entry. For an entry, only its first
  // report becomes a problem, keyed by walk index and name.
  const bool entryFails = !r.aboutArchive && r.kind != ErrorKind::ArchiveDamaged;
  if (entryFails) {
    op->failedEntries.insert(key);
    // One failure, one problem: what follows from it (the CRC check of data
    // that was never written, ...) adds nothing.
    if (!op->explained.insert(key).second) return;
  }
  // Disk-full is reported once per operation, however many entries hit it.
  if (r.kind == ErrorKind::DiskFull) {
    if (op->diskFullSaid) return;
    op->diskFullSaid = true;
  }
  (listing ? listProblems : op->result.problems).push_back(std::move(p));
}

Result Archive::Impl::Run(const std::function<void()>& engine, const std::function<bool(int)>& wanted,
                          bool keepExisting) {
  // The operation lives on this stack frame. op points to it only while the engine runs, so
  // callbacks arriving afterwards see null and do nothing.
  Operation o;
  o.keepExisting = keepExisting;
  op = &o;
  currentIndex = -1;
  z.SetCancel(false);
  z.SetFileSpec({"*.*"});
  // The filter records the walk index of each accepted entry, so the callbacks that follow know
  // which entry they concern. It captures wanted by reference, which is why it is cleared before
  // returning.
  z.EntryWanted = [this, &wanted](int i) {
    if (wanted && !wanted(i)) return false;
    currentIndex = i;
    return true;
  };
  {
    // The engine's modal messages repeat what it reported: a library shows
    // and prints nothing of its own.
    platform::QuietHost quiet;
    engine();
  }
  z.EntryWanted = nullptr;
  z.SetCancel(false);
  op = nullptr;
  // A stored exception is rethrown only after the filter, the cancel flag and op have been reset,
  // so the archive can be used again.
  if (o.thrown) std::rethrow_exception(o.thrown);
  // Example: an entry that passed and then drew a CRC report sits in both sets and adds 0 to
  // passed. failed counts the distinct failed keys.
  for (const std::string& key : o.passedEntries) o.result.passed += o.failedEntries.count(key) ? 0 : 1;
  o.result.failed = static_cast<int>(o.failedEntries.size());
  return std::move(o.result);
}

Result Archive::Impl::NoEntry(const std::string& what) {
  Result r;
  r.failed = 1;
  // Index 0 here is no walk index: the problem names no entry, because no such entry exists.
  r.problems.push_back({"", "", ErrorKind::NoSuchEntry, "the archive has no entry " + what, 0});
  return r;
}

bool Archive::Impl::IsEntry(int index) {
  // Lists on first use, so the index is checked against the walk indices of the listed entries.
  List();
  return byIndex.count(index) != 0;
}

Result Archive::Impl::ExtractTo(const std::string& dir, const std::function<bool(int)>& wanted, bool keepExisting) {
  List();
  z.ConfirmOverwrites = true;  // OnFileExists decides, with keepExisting or the caller's callback
  z.CreateStoredDirs = true;
  return Run(
      [&] {
        z.SetExtractDir(dir);
        z.Run(faFile, nullptr);
      },
      wanted, keepExisting);
}

EntryInfo Archive::Impl::Describe(uint32_t fileAttr, int index) {
  EntryInfo e;
  e.index = index;
  e.name = Slashed(z.GetActualFileName());
  e.size = z.UnpackedSize();
  e.packedSize = z.PackedSize();
  e.crc32 = z.CRC();
  e.method = z.InflateRec.CompressType;
  // Method 99 marks an AES entry. When the 0x9901 extra field is present, the real compression
  // method is taken from it.
  if (e.method == 99 && z.AesHeader.HeadId() == 0x9901) e.method = z.AesHeader.CompressType;
  e.methodName = CompressionMethodName(e.method);
  e.encrypted = (z.InflateRec.BitFlag & 1) != 0;
  // An entry is a folder if its name ends in '/' or if the DOS directory attribute bit is set.
  e.isFolder = (!e.name.empty() && e.name.back() == '/') || (fileAttr & 0x10) != 0;
  e.dosDateTime = z.GlobalDate;
  // DOS time is local time. An extended timestamp in the central extra field replaces it below and
  // is marked as UTC.
  e.modified = DosLocalTime(e.dosDateTime);
  if (const TCentral* c = z.CentralOf(index)) {
    e.externalAttributes = c->ExternalAttr;
    e.madeBy = c->VersionMadeBy;
    const uint8_t system = static_cast<uint8_t>(e.madeBy >> 8);
    if (system == 3 || system == 19) e.unixMode = e.externalAttributes >> 16;  // Unix, OS X
    // Example: made-by 0x031E gives system 3, and attributes 0xA1FF0000 give mode 0120777, whose
    // type bits mark a symlink.
    e.isSymlink = (e.unixMode & kUnixTypeMask) == kUnixSymlink;
  }
  if (const FacadeUnZip::CentralTail* tail = z.TailOf(index)) {
    e.comment = tail->comment;
    if (const auto t = ExtraFieldModified(tail->extra)) {
      e.modified = *t;
      e.modifiedIsUtc = true;
    }
  }
  return e;
}

void Archive::Impl::List() {
  if (listed) return;
  // The decode hook is swapped for one that records each entry and returns false, so a verify run
  // walks the headers without decoding anything. The original hook is restored on every path out.
  const auto decode = z.OpenAndExtractFile;
  // Every entry's headers are read; nothing is decoded.
  z.OpenAndExtractFile = [this](TStream32*&, TStream32*, uint32_t fa, int index) {
    byIndex[index] = entries.size();
    entries.push_back(Describe(fa, index));
    return false;
  };
  listing = true;
  // Central tails are kept only during listing, for Describe to read, and they are cleared
  // afterwards.
  z.keepCentralTails = true;
  z.centralTails.clear();
  try {
    // The reports of a listing run go to listProblems rather than to a result.
    Run([this] { z.Run(faVerify, nullptr); }, nullptr);
  } catch (...) {
    // listed stays false, so the next call tries the listing again.
    listing = false;
    z.keepCentralTails = false;
    z.OpenAndExtractFile = decode;
    throw;
  }
  listing = false;
  z.keepCentralTails = false;
  z.centralTails.clear();
  z.OpenAndExtractFile = decode;
  listed = true;
}

// ---------------------------------------------------------------- Archive

const char* KindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Other: return "error";
    case ErrorKind::NoSuchEntry: return "no such entry";
    case ErrorKind::PasswordRequired: return "password required";
    case ErrorKind::WrongPassword: return "wrong password";
    case ErrorKind::PasswordFailedEarlier: return "password failed on an earlier entry";
    case ErrorKind::Damaged: return "damaged data";
    case ErrorKind::UnsupportedMethod: return "unsupported compression method";
    case ErrorKind::UnsupportedEncryption: return "unsupported encryption";
    case ErrorKind::CannotCreate: return "cannot create";
    case ErrorKind::WriteFailed: return "write failed";
    case ErrorKind::DiskFull: return "disk full";
    case ErrorKind::UnsafeName: return "unsafe name";
    case ErrorKind::ArchiveDamaged: return "damaged archive";
    case ErrorKind::Cancelled: return "cancelled";
    case ErrorKind::SizeMismatch: return "size mismatch";
  }
  return "error";
}

Archive::Archive(const std::string& path) : impl_(std::make_unique<Impl>()) {
  TUnZip& z = impl_->z;
  // The comment stream is attached before the archive is opened, so Comment can read it later.
  z.MainCommentStream = &impl_->commentStream;
  try {
    // QuietHost keeps the engine from showing or printing its own messages while opening. Any
    // exception becomes an ArchiveError that names the path.
    platform::QuietHost quiet;
    z.SetArchiveFile(path);
  } catch (const std::exception& e) {
    throw ArchiveError(path + ": " + e.what());
  }
  // An empty archive name after SetArchiveFile means the file was not accepted.
  if (z.ArchiveFile().empty()) throw ArchiveError(path + ": " + MessageText(25192));
  if (!IsZipType(z.ArcType())) throw ArchiveError(path + ": not a ZIP archive");
}

void Archive::Impl::OpenSource(std::unique_ptr<TStream32> stream, const char* what) {
  // The Impl owns the stream, and the engine holds only a raw pointer to it.
  source = std::move(stream);
  z.source = source.get();
  z.MainCommentStream = &commentStream;
  TArcType t = atNA;
  try {
    platform::QuietHost quiet;
    t = z.IdentifySource();
  } catch (const std::exception& e) {
    throw ArchiveError(std::string(what) + ": " + e.what());
  }
  if (!IsZipType(t)) throw ArchiveError(std::string(what) + ": not a ZIP archive");
  // Split and spanned sets are read from their files only.
  if (t == atZipDS || t == atZipMV) throw ArchiveError(std::string(what) + ": a split or spanned set needs its files");
}

Archive::Archive(const void* data, size_t size) : impl_(std::make_unique<Impl>()) {
  impl_->OpenSource(std::make_unique<TMemoryViewStream32>(data, size), "archive in memory");
}

Archive::Archive(Source& source) : impl_(std::make_unique<Impl>()) {
  impl_->OpenSource(std::make_unique<TSourceStream32>(source), "archive stream");
}

Archive::~Archive() = default;

void Archive::SetPassword(const std::string& password) {
  impl_->z.SetPassword(password);
  // An empty password counts as none when reports are judged.
  impl_->passwordSet = !password.empty();
}

void Archive::SetPasswordCallback(std::function<std::optional<std::string>(const std::string&)> ask) {
  impl_->askPassword = std::move(ask);
  if (!impl_->askPassword) {
    impl_->z.OnGetPassword = nullptr;
    return;
  }
  Impl* impl = impl_.get();
  // The password callback asks the caller, giving the entry's slashed name. No answer, or a
  // cancelled run, stops the retries.
  impl_->z.OnGetPassword = [impl](TZipCommon& s, const std::string&, std::string& password, TSeedKeyRecord&,
                                  TSeedKeyRecord&, bool& tryAgain) {
    const std::optional<std::string> answer =
        impl->Guarded([&] { return impl->askPassword(Slashed(s.GetActualFileName())); });
    tryAgain = answer.has_value() && !s.Cancel();
    if (tryAgain) {
      // The answer is passed in ANSI when it converts, and as given otherwise.
      const std::string ansi = platform::Utf8ToAnsi(*answer);
      password = ansi.empty() ? *answer : ansi;
    }
  };
}

void Archive::SetProgress(std::function<void(int)> progress) { impl_->progress = std::move(progress); }
void Archive::SetCancel(std::function<bool()> cancel) { impl_->cancel = std::move(cancel); }
void Archive::SetOverwrite(std::function<bool(const EntryInfo&, const std::string&)> replace) {
  impl_->replace = std::move(replace);
}

const std::vector<EntryInfo>& Archive::Entries() {
  impl_->List();
  return impl_->entries;
}

const std::vector<Problem>& Archive::EntryProblems() {
  impl_->List();
  return impl_->listProblems;
}

const EntryInfo* Archive::Find(const std::string& name) {
  // Linear search over the listed entries by exact slashed name. The first match wins.
  for (const EntryInfo& e : Entries())
    if (e.name == name) return &e;
  return nullptr;
}

std::string Archive::Comment() {
  const std::vector<uint8_t>& bytes = impl_->commentStream.Data();
  // The comment's bytes are copied as they are, with no conversion of code page.
  return std::string(bytes.begin(), bytes.end());
}

Result Archive::ExtractAll(const std::string& dir, bool keepExisting) {
  return impl_->ExtractTo(dir, nullptr, keepExisting);
}

Result Archive::Extract(int index, const std::string& dir, bool keepExisting) {
  if (!impl_->IsEntry(index)) return Impl::NoEntry(std::to_string(index));
  return impl_->ExtractTo(dir, [index](int i) { return i == index; }, keepExisting);
}

Result Archive::Extract(const std::vector<std::string>& masks, const std::string& dir, bool keepExisting) {
  Impl& impl = *impl_;
  impl.List();
  return impl.ExtractTo(
      dir,
      [&impl, &masks](int i) {
        // Indices that were not listed are refused before any mask is tried. One matching mask is
        // enough to select an entry.
        const auto at = impl.byIndex.find(i);
        if (at == impl.byIndex.end()) return false;
        const std::string& name = impl.entries[at->second].name;
        return std::any_of(masks.begin(), masks.end(), [&](const std::string& m) { return MatchesMask(name, m); });
      },
      keepExisting);
}

Result Archive::Extract(const std::function<bool(const EntryInfo&)>& pick, const std::string& dir, bool keepExisting) {
  Impl& impl = *impl_;
  impl.List();
  return impl.ExtractTo(
      dir,
      [&impl, &pick](int i) {
        const auto at = impl.byIndex.find(i);
        // Indices that were not listed are refused before the caller's predicate is asked.
        return at != impl.byIndex.end() && impl.Guarded([&] { return pick(impl.entries[at->second]); });
      },
      keepExisting);
}

Result Archive::Read(int index, std::vector<uint8_t>& data) {
  data.clear();
  if (!impl_->IsEntry(index)) return Impl::NoEntry(std::to_string(index));
  FacadeUnZip& z = impl_->z;
  // Room for the whole entry at once when its size is believable (Deflate
  // packs at most 1032 to 1): no growth, no copy at the end. Without the
  // room, the vector grows as the data comes.
  const EntryInfo& e = impl_->entries[impl_->byIndex[index]];
  TVectorStream32 out(data);
  // Example: a claimed size of 1,000,000,000 with 100,000 packed gives 968,992, which is more than
  // 100,064, so nothing is reserved. A reservation that throws is ignored, and the vector grows
  // instead.
  if (e.size > 0 && e.size / 1032 <= e.packedSize + 64) {
    try {
      out.Reserve(e.size);
    } catch (const std::exception&) {
    }
  }
  return impl_->Run([&] { z.Run(faUserStream, &out); }, [index](int i) { return i == index; });
}

std::string Archive::LinkTarget(int index) {
  // Only symlink entries are read. The target is the entry's data taken as raw bytes, and it is
  // empty on any failure.
  if (!impl_->IsEntry(index) || !impl_->entries[impl_->byIndex[index]].isSymlink) return {};
  std::vector<uint8_t> data;
  if (!Read(index, data).Ok()) return {};
  return std::string(data.begin(), data.end());
}

Result Archive::Verify() {
  // Listing comes first, so the entries and their indices are known before the verify run.
  impl_->List();
  FacadeUnZip& z = impl_->z;
  return impl_->Run([&z] { z.Run(faVerify, nullptr); }, nullptr);
}

}  // namespace tl::unzip
