// TDecompressClass: the extraction operations, the run driver, the output
// side (begin decision, output files, dates, verdict) and the password phase.
#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "unzip/messages.h"
#include "unzip/decompress.h"

namespace tl::unzip {

namespace {

// Returns everything up to and including the last backslash, so the result joins directly with a
// bare name: "C:\out\a.txt" gives "C:\out\", and a name with no backslash gives "".
std::string FolderOf(const std::string& n) {
  size_t p = n.find_last_of('\\');
  return p == std::string::npos ? std::string() : n.substr(0, p + 1);
}

// Lowercases byte by byte; used as the key of fWrittenInNewFolders, so names that differ only in
// case count as one.
std::string Folded(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Compares lengths first, then each byte through tolower; bytes above ASCII compare as the current
// C locale folds them.
bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Suspends the stopwatch for a scope.
struct TimerPause {
  // Suspends in the constructor and resumes in the destructor only when enabled, so every return
  // path of the enclosing scope resumes the stopwatch it paused.
  TZipTimer& t;
  bool on;
  TimerPause(TZipTimer& timer, bool enable) : t(timer), on(enable) {
    if (on) t.Suspend();
  }
  ~TimerPause() {
    if (on) t.Resume();
  }
};

}  // namespace

// Clears every per-run counter, flag and folder set so that a second run on the same object starts
// clean; fVolumeName restarts at the archive's own path, and cpt80486 is turned back to cptAuto.
void TDecompressClass::ResetExtractState() {
  fCancel = false;
  Count = 0;
  FilesToExtract = 0;
  fFilePos = 0;
  fMaxAge = 0;
  fTotalPackedSize = 0;
  fTotalUnpackedSize = 0;
  PercentByArchive = 0;
  ProgressPosUnpacked = 0;
  Encrypted = false;
  PasswordAttemptFailed = false;
  VolumeNumber = -1;
  if (CpuType == cpt80486) CpuType = cptAuto;
  fVolumeName = fArchiveFile;
  fOutputNames.clear();
  fReadyFolders.clear();
  fNewFolders.clear();
  fWrittenInNewFolders.clear();
  fPlainFolders.clear();
  fSweptFolders.clear();
  fFoldersToFinish.clear();
  fOutputCut = false;
  fRunStopped = false;
  fSpaceNeeded = 0;
  fEntryRefused = false;
}

// Each stage has its own catch, so a throw during extraction still reaches DiscardOutFile,
// FinishFolders, the elapsed-time report and OnDeactivate. The result is Count, the entries begun
// and not taken back; it stays 0 if a throw escapes before the assignment.
int TDecompressClass::UnBase_Execute(TStream32* inStream, TStream32* outStream) {
  int result = 0;
  std::string remembered;
  try {
    ResetExtractState();
    remembered = fArchiveFile;
    try {
      if (OnActivate) OnActivate(*this);
      if (OnElapsedTime) ZipTimer.Start();
      fFileName.clear();
      // AsciiTranslation survives only for the two GZip archive types and is cleared for every
      // other type.
      if (fArcType != atGZip && fArcType != atMsGZ) AsciiTranslation = false;
      if (fExtractDir.empty()) fExtractDir = platform::CurrentDir();
      // ExtractDir always ends in '\', defaulting to the current folder, so entry names can be
      // appended to it directly.
      if (fExtractDir.empty() || fExtractDir.back() != '\\') fExtractDir += '\\';
      try {
        // Only faFile output probes the folder first; a refused probe skips extraction, but the
        // cleanup below still runs.
        if (WriteMethod != faFile || CheckExtractDirAccess(fExtractDir)) _Extract(inStream, outStream);
      } catch (...) {
      }
      DiscardOutFile();
      try {
        FinishFolders();
      } catch (...) {
      }
      if (OnElapsedTime) {
        ZipTimer.Stop();
        OnElapsedTime(*this, ZipTimer.ElapsedTime);
      }
      result = Count;
    } catch (...) {
    }
    try {
      if (OnDeactivate) OnDeactivate(*this);
    } catch (...) {
    }
    // fArchiveFile goes back to its value at the start of the run, whatever the run did to it.
    fArchiveFile = remembered;
  } catch (...) {
  }
  // Called again here because a throw in the outer block can skip the first call.
  DiscardOutFile();
  return result;
}

// Probes an existing folder by creating and deleting a temporary file, and a missing one by
// creating it with its parents and then removing it. While the probe fails it asks OnLimitedUser
// for another folder and writes an accepted answer back into dir.
bool TDecompressClass::CheckExtractDirAccess(std::string& dir) {
  if (!CheckDirPermissions || WriteMethod != faFile) return true;
  auto probe = [](const std::string& d) {
    std::string folder = d;
    while (folder.size() > 1 && folder.back() == '\\') folder.pop_back();
    if (platform::DirExists(folder)) {
      std::string tmp = platform::CreateTempFileIn(folder, "tlp");
      if (tmp.empty()) return false;
      platform::RemoveFile(tmp);
      return true;
    }
    if (!platform::CreateDirs(folder)) return false;
    platform::RemoveDir(folder);
    return true;
  };
  // A sentinel that differs from the empty answer, so the first empty answer is reported and asked
  // again rather than taken as a repeat.
  std::string lastAnswer = "\x01";
  while (!probe(dir)) {
    if (!OnLimitedUser) {
      RaiseErrorStr("", "OnLimitedUser/Permissions", fArchiveFile, 25281);
      return false;
    }
    std::string userDir;
    OnLimitedUser(*this, dir, userDir, *pCancel);
    if (Cancel()) {
      RaiseErrorStr(dir, "", fVolumeName, 25279);
      return false;
    }
    // Held like ExtractDir: a full path with '\' separators. An empty
    // answer is no folder (it would otherwise name the root).
    std::replace(userDir.begin(), userDir.end(), '/', '\\');
    // The answer is normalised to the same form as dir before the repeat checks, so "c:/x" and
    // "c:\x" count as one answer.
    if (!userDir.empty()) userDir = platform::FullPath(userDir) + '\\';
    if (userDir.empty() || !platform::DirExists(userDir)) {
      RaiseErrorStr(dir, "", fVolumeName, 25158);
      // The same unusable answer twice: asking on would never end.
      if (userDir == lastAnswer) return false;
      lastAnswer = userDir;
      continue;
    }
    if (userDir == lastAnswer) {
      // The same folder again, and it still refuses writing.
      RaiseErrorStr(userDir, "", fVolumeName, 25279);
      return false;
    }
    lastAnswer = userDir;
    // The loop then probes the new folder; an answer that exists but refuses writing ends the run
    // only when it is given twice in a row.
    if (userDir != dir) dir = userDir;
  }
  return true;
}

// Ace, Cab and Rar types run with no input stream. The others open the archive with deny-write
// sharing; `missing`, when filled, names the part that could not be opened. Global_inStream points
// at the stream only for the run, because the unique_ptr destroys it on return.
int TDecompressClass::RunWithArchive(TFileAccessMethod wm, TStream32* out) {
  ReadMethod = faFile;
  WriteMethod = wm;
  if (fArchiveFile.empty()) {
    RaiseErrorStr("", "", fArchiveFile, 25192);
    return 0;
  }
  // Spanned and multi-volume archives must pass CheckDrive before anything is opened.
  if ((fArcType == atZipDS || fArcType == atZipMV) && !CheckDrive(fArchiveFile)) return 0;
  if (fArcType == atAce || fArcType == atAceExe || fArcType == atCab || fArcType == atCabExe || fArcType == atRar ||
      fArcType == atRarExe)
    return UnBase_Execute(nullptr, out);
  std::string missing;
  std::unique_ptr<TStream32> in = OpenArchiveStream(fArchiveFile, fmOpenRead | fmShareDenyWrite, missing);
  if (!in) {
    RaiseErrorStr(missing.empty() ? fArchiveFile : missing, "", fArchiveFile, 25215);
    return 0;
  }
  // The host's handler may fail: the run then does not start, and says why.
  try {
    if (OnGetStream) OnGetStream(*this, *in);
  } catch (const std::exception& e) {
    RaiseErrorStr(fArchiveFile, e.what(), fArchiveFile, 25215);
    return 0;
  } catch (...) {
    RaiseErrorStr(fArchiveFile, "", fArchiveFile, 25215);
    return 0;
  }
  // FLOF holds the archive's size as the stream reports it after OnGetStream has run.
  FLOF = in->Size();
  TStream32* s = in.get();
  Global_inStream = s;
  int r = UnBase_Execute(s, out);
  Global_inStream = nullptr;
  return r;
}

int TDecompressClass::Extract() { return RunWithArchive(faFile, nullptr); }
int TDecompressClass::ExtractToRun() { return RunWithArchive(faRun, nullptr); }
int TDecompressClass::ExtractToVerify() { return RunWithArchive(faVerify, nullptr); }
int TDecompressClass::ExtractToNul() { return RunWithArchive(faNul, nullptr); }
int TDecompressClass::ExtractToSearch() { return RunWithArchive(faSearch, nullptr); }

int TDecompressClass::ExtractToMemoryStream(TDecompMemoryStream* memStrm) {
  if (!memStrm) {
    RaiseErrorStr("", "", fArchiveFile, 25248);
    return 0;
  }
  // Both pointers name the caller's stream only for the run, so Open_OutFile can append a header
  // per entry; they are cleared afterwards so that no later run writes to it.
  fUserOut = memStrm;
  fUserList = memStrm;
  int r = RunWithArchive(faMemoryStream, memStrm);
  fUserOut = nullptr;
  fUserList = nullptr;
  return r;
}

int TDecompressClass::ExtractToTempStream(TDecompTempStream* tempStrm) {
  // A temporary stream that failed to set itself up is refused with the same report as a null one.
  if (!tempStrm || !tempStrm->Ok()) {
    RaiseErrorStr("", "", fArchiveFile, 25248);
    return 0;
  }
  fUserOut = tempStrm;
  fUserList = tempStrm;
  int r = RunWithArchive(faTempStream, tempStrm);
  fUserOut = nullptr;
  fUserList = nullptr;
  return r;
}

// Narrows the file spec to the one name; the Restore destructor puts back the caller's list on
// every exit, exceptions included. faSkip reads from Global_inStream, which the run methods here
// set only for their own duration, and reports 25192 when it is null.
int TDecompressClass::RunForOneName(TFileAccessMethod wm, const std::string& fileName, TStream32* strm) {
  if (!strm) {
    RaiseErrorStr("", "", fArchiveFile, 25251);
    return 0;
  }
  // The caller's FileSpec comes back whatever happens.
  struct Restore {
    TZipCommon& z;
    std::vector<std::string> saved;
    ~Restore() { z.FileSpecList() = saved; }
  } restore{*this, fFileSpec};
  fFileSpec = {fileName};
  fUserOut = strm;
  int r = 0;
  if (wm == faSkip) {
    // Stream to stream: the input the component already holds.
    ReadMethod = faFile;
    WriteMethod = faUserStream;
    if (!Global_inStream) {
      RaiseErrorStr("", "", fArchiveFile, 25192);
    } else {
      r = UnBase_Execute(Global_inStream, strm);
    }
  } else {
    r = RunWithArchive(wm, strm);
  }
  fUserOut = nullptr;
  return r;
}

int TDecompressClass::ExtractToAnyStream(const std::string& fileName, TStream32* strm) {
  return RunForOneName(faUserStream, fileName, strm);
}
int TDecompressClass::ExtractToFileStream(const std::string& fileName, TFileStream32* strm) {
  return RunForOneName(faUserStream, fileName, strm);
}
int TDecompressClass::ExtractStreamToStream(const std::string& fileName, TStream32* strm) {
  return RunForOneName(faSkip, fileName, strm);
}

// A negative size is treated as no room at all; fPointerLeft is the room left in the caller's
// block.
int TDecompressClass::ExtractToPointer(const std::string& fileName, void* p, int64_t size) {
  if (!p) {
    RaiseErrorStr(fileName, "", fVolumeName, 25251);
    return 0;
  }
  struct Restore {
    TZipCommon& z;
    std::vector<std::string> saved;
    ~Restore() { z.FileSpecList() = saved; }
  } restore{*this, fFileSpec};
  fFileSpec = {fileName};
  fPointer = static_cast<uint8_t*>(p);
  fPointerLeft = size < 0 ? 0 : size;
  int r = RunWithArchive(faPointer, nullptr);
  fPointer = nullptr;
  fPointerLeft = 0;
  return r;
}

// The type comes from the stream's own bytes; an unrecognised stream returns 0 with no report.
int TDecompressClass::ExtractStreamToDisk(TStream32& srce) {
  ReadMethod = faFile;
  WriteMethod = faFile;
  fArcType = GetArcType(srce);
  if (!IsRecognised(fArcType)) return 0;
  FLOF = srce.Size();
  Global_inStream = &srce;
  int r = UnBase_Execute(&srce, nullptr);
  Global_inStream = nullptr;
  return r;
}

// ---------------------------------------------------------------- output side

bool TDecompressClass::doOnBegin(bool bypassReturnTrue) {
  // With bypass set, OnBegin is only informed: its answer is ignored and Count is not raised.
  // Otherwise the entry may be renamed, can be vetoed by OnBegin, and an existing output file is
  // settled by OverwriteMode or by OnFileExists.
  if (bypassReturnTrue) {
    if (OnBegin) {
      bool ignored = true;
      OnBegin(*this, WriteToFile() ? fFileName : ActualFileName, Count + 1, ignored);
    }
    return true;
  }
  // Time spent waiting in the host's handlers is kept out of the elapsed figure.
  TimerPause pause(ZipTimer, static_cast<bool>(OnElapsedTime));
  bool extract = true;
  if (OnBegin) {
    if (WriteToFile()) {
      if (OnRenameFile) {
        std::string nn = fFileName;
        OnRenameFile(*this, fFileName, nn);
        if (!nn.empty()) {
          // A renamed target gets its folder created at once, before OnBegin sees the new name.
          platform::CreateDirs(FolderOf(nn));
          fFileName = nn;
        }
      }
      OnBegin(*this, fFileName, Count + 1, extract);
    } else {
      OnBegin(*this, ActualFileName, Count + 1, extract);
    }
  }
  if (Cancel() || !extract) return false;
  if (!WriteToFile() || !OutputMayExist(fFileName)) {
    ++Count;
    return true;
  }
  // Attributes are read once, for the original name, so the system-file check below applies to
  // that file even after a rename.
  const uint32_t a = platform::GetAttributes(fFileName);
  if (!ConfirmOverwrites) {
    if (OverwriteMode != omOverwrite) return false;
    ++Count;
    return true;
  }
  if (!OnFileExists) {
    RaiseErrorStr(fFileName, "OnFileExists", fVolumeName, 25281);
    OverwriteMode = omSkip;
    return false;
  }
  do {
    std::string nn;
    OnFileExists(*this, fFileName, nn, OverwriteMode);
    if (Cancel()) break;
    const bool given = !nn.empty();
    // An empty answer keeps the name, and a bare name is placed in the original folder: "b.txt"
    // for "C:\out\a.txt" gives "C:\out\b.txt".
    if (!given)
      nn = fFileName;
    else if (nn.find('\\') == std::string::npos && nn.find(':') == std::string::npos)
      nn = FolderOf(fFileName) + nn;
    // A new name given while skipping is a rename, so the mode switches to overwrite.
    if (OverwriteMode == omSkip && given && nn != fFileName) OverwriteMode = omOverwrite;
    if (OverwriteMode == omOverwrite) platform::CreateDirs(FolderOf(nn));
    // The same name in any case ends the asking; the mode decides whether that file is
    // overwritten.
    if (EqualsNoCase(nn, fFileName)) break;
    fFileName = nn;
    if (Cancel() || OverwriteMode == omSkip) break;
  } while (platform::FileExists(fFileName));
  if (!Cancel() && OverwriteMode != omSkip) {
    if (a != platform::kAttrInvalid && (a & platform::kAttrSystem)) {
      RaiseErrorStr(fFileName, "", fVolumeName, 25137);
      return false;
    }
    // The attributes of an existing target are reset to normal so that a read-only file can be
    // replaced.
    if (platform::FileExists(fFileName)) platform::SetAttributes(fFileName, platform::kAttrNormal);
  }
  bool answer = !Cancel() && OverwriteMode == omOverwrite && !fFileName.empty();
  if (answer) ++Count;
  return answer;
}

// fReadyFolders caches the folders already handled, and fNewFolders records those this run
// created, which OutputMayExist uses to skip disk lookups. A folder reached through a link is
// refused, with fOpenRefusal naming the link relative to ExtractDir.
bool TDecompressClass::EnsureFolder(const std::string& folder) {
  if (fReadyFolders.count(folder)) return true;
  // Nothing is ever written through a symbolic link below the extraction
  // folder (one a link entry made, or one planted there).
  const std::string link = LinkOnTheWay(folder);
  if (!link.empty()) {
    std::string shown = link.size() > fExtractDir.size() ? link.substr(fExtractDir.size()) : link;
    if (!shown.empty() && shown.back() == '\\') shown.pop_back();
    fOpenRefusal = "the path goes through the symbolic link " + shown;
    return false;
  }
  bool created = false;
  if (!platform::CreateDirs(folder, &created)) return false;
  fReadyFolders.insert(folder);
  if (created) fNewFolders.insert(folder);
  return true;
}

// Answers false without touching the disk only for a name with no '~' in a folder this run created
// that no entry has written to yet, unless SharedOutput is set: the first "new\a.txt" skips the
// check, and a second "NEW\A.TXT" then looks at the disk.
bool TDecompressClass::OutputMayExist(const std::string& fileName) const {
  // Names compared without regard to case: on Windows two such names are
  // one file. A name with '~' may be another file's short (8.3) name there:
  // it is looked at.
  if (!SharedOutput && fNewFolders.count(FolderOf(fileName)) && !fWrittenInNewFolders.count(Folded(fileName)) &&
      fileName.find('~') == std::string::npos)
    return false;
  return platform::FileExists(fileName);
}

bool TDecompressClass::Open_OutFile(const std::string& fileName, const std::string& originalFileName) {
  // An encrypted entry whose password failed gets true with nothing opened.
  if (fEncrypted && PasswordAttemptFailed) return true;
  if (fileName.empty()) return false;
  switch (WriteMethod) {
    case faFile:
    case faRun:
    case faAppend: {
      const std::string folder = FolderOf(fileName);
      fOpenRefusal.clear();
      // A folder's failure is not reported here, unless a link is in the way.
      if (!EnsureFolder(folder) && !fOpenRefusal.empty()) return false;
      const bool mayExist = OutputMayExist(fileName);
      // The name is recorded before the open, so a later entry with the same name in any case
      // looks at the disk.
      if (fNewFolders.count(folder)) fWrittenInNewFolders.insert(Folded(fileName));
      if (WriteMethod != faAppend) return OpenFileOutput(fileName, mayExist);
      // Append mode opens the existing file for exclusive read-write access and seeks to its end;
      // if the name is a folder, 25110 is reported.
      fOutFile = std::make_unique<TFileStream32>(fileName, fmOpenReadWrite | fmShareExclusive);
      if (fOutFile->Ok()) fOutFile->Seek(0, soEnd);
      if (!fOutFile->Ok()) {
        fOutFile.reset();
        if (platform::DirExists(fileName)) RaiseErrorStr(fFileName, "", fVolumeName, 25110);
        return false;
      }
      return true;
    }
    case faMemoryStream:
    case faTempStream:
      if (!fUserOut) return false;
      // Each entry gets a header with its name, date and attributes, Size 0, and Offset set to the
      // stream's current position.
      if (fUserList) {
        TStreamHeader h;
        h.Date = GlobalDate;
        h.Attr = pUBFIAttr;
        h.Size = 0;
        h.Offset = fUserOut->Position();
        h.FileName = originalFileName;
        fUserList->AddItem(h);
      }
      return true;
    case faUserStream:
      return fUserOut != nullptr;
    case faPointer:
      return fPointer != nullptr;
    default:
      return true;
  }
}

// The register passes whether or not it has been complemented: a stored 0x00001234 matches a
// register of 0x00001234 or of 0xFFFFEDCB.
bool TDecompressClass::CrcMatches(int bitSize, uint32_t crc) const {
  const uint32_t reg = bitSize == 16 ? Crc16Reg : Crc32Reg;
  return crc == reg || crc == (reg ^ 0xFFFFFFFFu);
}

// A cancelled or refused entry never passes; OnEnd is told in every case, and fEntryRefused is
// cleared for the next entry.
bool TDecompressClass::doOnEnd(int bitSize, uint32_t crc) {
  bool pass = false;
  if (!Cancel() && !fEntryRefused) pass = CrcMatches(bitSize, crc);
  const std::string& name = WriteToFile() ? fFileName : ActualFileName;
  if (OnEnd) OnEnd(*this, name, pass);
  // A refusal was reported for what it was: no CRC failure besides.
  if (!pass && !fEntryRefused) RaiseErrorStr(name, "", fVolumeName, 25151);
  fEntryRefused = false;
  return pass;
}

// ---------------------------------------------------------------- passwords

bool TDecompressClass::TryPassword(uint8_t* buf25) { return CheckEncryptionHeader(buf25); }

// Tries the current fPassword first, then each stored password (in its ANSI form when the
// conversion gives one), then up to PasswordAttempts answers from OnGetPassword. On success it
// returns whatever OnGetNewPassword leaves in its flag, or true when there is no handler.
bool TDecompressClass::SearchPassword(const std::function<bool()>& check) {
  if (check()) return true;
  for (size_t i = 0; i < Passwords.size(); ++i) {
    std::string ansi = platform::Utf8ToAnsi(Passwords[i]);
    fPassword = ansi.empty() ? Passwords[i] : ansi;
    if (check()) {
      bool cancel = true;
      if (OnGetNewPassword) OnGetNewPassword(*this, cancel);
      return cancel;
    }
  }
  if (!OnGetPassword) {
    RaiseErrorStr(fFileName, "OnGetPassword", fVolumeName, 25281);
    return false;
  }
  bool tryAgain = true;
  for (int a = 0; a < PasswordAttempts && !Cancel(); ++a) {
    // The handler also receives the seed key triples, so it can change them before the next check.
    OnGetPassword(*this, fFileName, fPassword, Keys(skHeaderKeys).seed, Keys(skDataKeys).seed, tryAgain);
    if (!tryAgain) {
      RaiseErrorStr(fFileName, MessageText(25361), fVolumeName, 25717);
      return false;
    }
    if (check()) {
      std::string wide = platform::AnsiToUtf8(fPassword);
      // A typed password that works goes to the front of Passwords in UTF-8 form, so later entries
      // try it first.
      Passwords.insert(Passwords.begin(), wide.empty() ? fPassword : wide);
      bool cancel = true;
      if (OnGetNewPassword) OnGetNewPassword(*this, cancel);
      return cancel;
    }
    // The report names the entry only: a password, right or wrong, is never
    // handed to a handler that may log or show it.
    RaiseErrorStr(fFileName, "", fVolumeName, 25717);
    // Cleared, so the next prompt starts from an empty password.
    fPassword.clear();
  }
  return false;
}

bool TDecompressClass::RequestPassword(TStream32& infile) {
  TimerPause pause(ZipTimer, static_cast<bool>(OnElapsedTime));
  bool result = false;
  // Header id 0x0017 is refused outright; 0x9901 goes to the AES request only when the vendor is
  // 0x4541, and anything else uses the 12-byte traditional header.
  if (AesHeader.HeadId() == 0x0017) {
    result = false;
  } else if (AesHeader.HeadId() == 0x9901) {
    result = AesHeader.VendorID == 0x4541 ? RequestAesPassword(infile) : false;
  } else {
    uint8_t buf[25] = {};
    if (ReadBlock(infile, buf, false, 0, 12, dtHeader) == 12) {
      // Every attempt deciphers the same copy of the header.
      std::memcpy(buf + 12, buf, 12);
      result = SearchPassword([&] { return TryPassword(buf); });
    }
  }
  // Takes the entry back out of Count, so an entry whose password was not found is not counted in
  // the run's result.
  if (!result) --Count;
  return result;
}

}  // namespace tl::unzip
