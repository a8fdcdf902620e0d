/*
 * Turns one engine report (a message number, the file it names and its extra text) into a
 * ReportReading: an ErrorKind, the words to show, and whether the report is about the archive or
 * about a path on disk. A password verdict other than NotAboutPassword settles the reading by
 * itself, before the number is looked at. Otherwise KindOf maps the number, and the file is sorted
 * between the archive and the output path.
 */
#include "unzip/archive_report.h"

#include "unzip/messages.h"

namespace tl::unzip {

namespace {

// Any number not listed here gives Other.
ErrorKind KindOf(int code) {
  switch (code) {
    case 25151: case 25116: case 25305: case 25239: return ErrorKind::Damaged;
    case 25326: return ErrorKind::UnsupportedMethod;
    case 25327: return ErrorKind::UnsupportedEncryption;
    case 25215: case 25150: case 25110: case 25137: case 25279: return ErrorKind::CannotCreate;
    case 25136: case 25142: return ErrorKind::WriteFailed;
    case 25160: return ErrorKind::DiskFull;
    case 25235: return ErrorKind::UnsafeName;
    case 25193: return ErrorKind::SizeMismatch;
    case 25104: case 25115: case 25158: case 25216: case 25252: return ErrorKind::ArchiveDamaged;
    case 25361: return ErrorKind::Cancelled;
    default: return ErrorKind::Other;
  }
}

}  // namespace

// Off Windows, backslashes become '/'; on Windows the string comes back unchanged.
std::string HostPath(std::string s) {
#ifndef _WIN32
  for (char& c : s)
    if (c == '\\') c = '/';
#endif
  return s;
}

ReportReading ReadReport(int code, const std::string& file, const std::string& ext, const std::string& archive,
                         const std::string& entryName, const std::string& outputPath, PasswordVerdict verdict) {
  ReportReading r;
  switch (verdict) {  // the text beside a failed password is the password tried: never kept
    case PasswordVerdict::Missing: r = {ErrorKind::PasswordRequired, "password required"}; return r;
    case PasswordVerdict::Wrong: r = {ErrorKind::WrongPassword, "wrong password"}; return r;
    case PasswordVerdict::NotGiven: r = {ErrorKind::PasswordRequired, "no password given"}; return r;
    case PasswordVerdict::GivenUp:
      r = {ErrorKind::PasswordFailedEarlier, "not extracted: the password failed on an earlier entry"};
      return r;
    case PasswordVerdict::WrongOrDamaged:
      r = {ErrorKind::WrongPassword, "wrong password, or damaged data: the entry failed its check after decryption"};
      return r;
    case PasswordVerdict::NotAboutPassword: break;
  }
  r.kind = KindOf(code);
  const std::string text = MessageText(code);
  // The extra text follows after ": " unless it is empty or InternalDetail holds it back; for
  // example, text "T" with ext "a.txt" gives "T: a.txt".
  r.words = ext.empty() || InternalDetail(ext) ? text : text + ": " + ext;
  // For this code ext is the output path, so it goes to diskPath and is dropped from the words.
  if (code == 25160) {  // the archive is named first; the output path follows
    r.words = text;
    r.diskPath = ext;
  } else if (file.empty() || (!archive.empty() && file == archive) || code == 25104 || code == 25252) {
    r.aboutArchive = true;
  } else if (ext == "TempDir" || code == 25279) {  // the destination folder itself
    r.aboutArchive = true;
    r.diskPath = file;
  } else if (file == outputPath || file != entryName) {
    r.diskPath = file;
  }
  // Set last, so it overrides the words joined above.
  if (code == 25281 && ext == "OnFileExists") r.words = "exists; not replaced";
  return r;
}

}  // namespace tl::unzip
