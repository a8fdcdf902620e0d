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
  bool explained = false;       // this entry's failure has been told already
  int64_t spaceNeeded = 0;      // after a full disk: the bytes the file needs
};

enum class Severity {
  None,     // no failure (nothing to count)
  Entry,    // an entry failed: exit code 1
  Archive,  // the archive (or a part of it) could not be read: exit code 2
};

struct UserReport {
  std::string text;  // without the "tlunzip: " in front; empty: say nothing
  Severity severity = Severity::Entry;
  bool explainsEntry = false;  // later reports on the same entry add nothing
};

UserReport Describe(int code, const std::string& file, const std::string& ext, const Situation& s);

// "RAR", "7-Zip", ... for the archive kinds tlunzip does not read; "" when
// the file is no archive of a kind the engine recognises.
std::string KindName(tl::unzip::TArcType t);

// An engine path as this system writes paths.
std::string Shown(std::string s);

// An archive comment as text: UTF-8 when its bytes are well-formed UTF-8,
// else read in the OEM code page (as MS-DOS archivers wrote it).
std::string CommentText(const std::string& bytes);

}  // namespace tlunzip
