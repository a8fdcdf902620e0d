// The facade's reading of one engine report (OnError): which ErrorKind, in
// which words, about the archive or about the entry at hand.
#pragma once

#include <string>

#include "unzip/archive.h"
#include "unzip/password_verdict.h"

namespace tl::unzip {

struct ReportReading {
  ErrorKind kind = ErrorKind::Other;
  std::string words;
  bool aboutArchive = false;  // not about the entry at hand
  // Where the report names a file on disk, engine form ("" when none).
  std::string diskPath;
};

// `file`, `ext`, `code` as OnError gives them; `archive` the archive's path
// in engine form (empty for a stream); `entryName` the entry at hand and
// `outputPath` its output file ("" when nothing is written to disk);
// `verdict` the shared password judgement of the report.
ReportReading ReadReport(int code, const std::string& file, const std::string& ext, const std::string& archive,
                         const std::string& entryName, const std::string& outputPath, PasswordVerdict verdict);

// An engine path in the host's form ('/' on POSIX systems).
std::string HostPath(std::string enginePath);

}  // namespace tl::unzip
