// tlunzip's reports in the words of its user: which file or entry, and what
// went wrong with it. The extractor reports numbers with extra texts meant
// for programs (event names, kinds); this turns them into one line each.
#pragma once

#include <cstdint>
#include <string>

#include "unzip/types.h"

namespace tlunzip {

// What the extractor knew when it reported.
struct Situation {
  std::string archive;     // the archive being read
  std::string entry;       // the entry at hand, as stored (decoded)
  std::string outputPath;  // its output path
  std::string extractDir;  // the destination folder
  bool passwordGiven = false;   // -P, or an answer at the prompt
  bool passwordFailed = false;  // the entry is encrypted and its password failed
  bool passwordUnconfirmed = false;  // encrypted, and no encrypted entry has passed yet
  bool passwordDeclined = false;  // the user gave no password at the prompt
  bool explained = false;       // this entry's failure has been told already
  int64_t stillToWrite = -1;    // bytes the run had yet to write (disk full), -1 unknown
  int64_t freeSpace = -1;       // bytes free where it writes (disk full), -1 unknown
};

// What a failure means for the run. The value is the exit code it gives:
// unzip's number where unzip has one for the same meaning.
enum class Severity {
  None = 0,          // no failure (nothing to count)
  Write = 1,         // a file or folder could not be written, or was not replaced
  Damaged = 2,       // damaged data: an entry failed its check, records broken
  Unreadable = 9,    // the archive (or a part of it) could not be found or read
  Usage = 10,        // bad command line
  NotFound = 11,     // a mask matched no entry
  DiskFull = 50,     // the disk filled up: the run stopped
  Interrupted = 80,  // Ctrl-C or a termination request: the run stopped
  Unsupported = 81,  // a method or an encryption tlunzip cannot decode
  Password = 82,     // no correct password for an encrypted entry
};

// The class that decides the exit code when a run had failures of several:
// a stopped run first, then the archive, the data, the passwords, ...
Severity Worse(Severity a, Severity b);

struct UserReport {
  std::string text;  // without the "tlunzip: " in front; empty: say nothing
  Severity severity = Severity::Write;
  bool explainsEntry = false;  // later reports on the same entry add nothing
};

UserReport Describe(int code, const std::string& file, const std::string& ext, const Situation& s);

// "RAR", "7-Zip", ... for the archive kinds tlunzip does not read; "" when
// the file is no archive of a kind the engine recognises.
std::string KindName(tl::unzip::TArcType t);

// A size for people: "512 bytes", "8.4 MB".
std::string HumanSize(int64_t bytes);

// An engine path as this system writes paths.
std::string Shown(std::string s);

// An archive comment as text: UTF-8 when its bytes are well-formed UTF-8,
// else read in the OEM code page (as MS-DOS archivers wrote it).
std::string CommentText(const std::string& bytes);

}  // namespace tlunzip
