/*
 * Turns the extractor's failure numbers and extra texts into one user-facing line and a severity.
 * Describe checks the password verdict first, then gives its own wording for a few numbers, and
 * otherwise uses the engine's message text with the class from ClassOf. Rank orders the severities
 * so Worse can pick the exit code of a run with several failures. HumanSize, Shown, CommentText
 * and KindName format sizes, paths, archive comments and archive kinds for display.
 */
#include "tools/tlunzip/reports.h"

#include <cctype>
#include <cstdio>

#include "platform/platform.h"
#include "unzip/messages.h"
#include "unzip/password_verdict.h"

namespace tlunzip {

using tl::unzip::MessageText;

namespace {

// Extra texts that name the engine's insides (an event, a kind, a folder
// role) rather than anything the user knows.
bool Internal(const std::string& ext) { return tl::unzip::InternalDetail(ext); }

// The class of a failure the extractor reports by its number alone.
Severity ClassOf(int code) {
  // Any number not listed below is classed as Write.
  switch (code) {
    // The archive's records or an entry's data are damaged.
    case 25104: case 25114: case 25115: case 25116: case 25120: case 25121: case 25144: case 25146: case 25151:
    case 25152: case 25153: case 25176: case 25193: case 25216: case 25218: case 25219: case 25239: case 25252:
    case 25305:
      return Severity::Damaged;
    case 25170: case 25192:
      return Severity::Unreadable;
    case 25160:
      return Severity::DiskFull;
    case 25361:
      return Severity::Interrupted;
    case 25326: case 25327:
      return Severity::Unsupported;
    case 25717:
      return Severity::Password;
    default:  // the output side: files, folders, names
      return Severity::Write;
  }
}

// The rank ignores the exit-code value. Interrupted (80) outranks Password (82), and Write (1)
// outranks NotFound (11). None ranks 0, so any failure beats it.
int Rank(Severity s) {
  switch (s) {
    case Severity::Interrupted: return 9;
    case Severity::DiskFull: return 8;
    case Severity::Unreadable: return 7;
    case Severity::Damaged: return 6;
    case Severity::Password: return 5;
    case Severity::Unsupported: return 4;
    case Severity::Write: return 3;
    case Severity::NotFound: return 2;
    case Severity::Usage: return 1;
    case Severity::None: return 0;
  }
  return 0;
}

// With an empty name the line is just the text. Otherwise it reads "a/b.txt: wrong password", with
// the name in this system's path form.
UserReport Said(const std::string& name, const std::string& what, Severity sev) {
  UserReport r;
  r.text = name.empty() ? what : Shown(name) + ": " + what;
  r.severity = sev;
  return r;
}

std::string WithDetail(const std::string& text, const std::string& ext) {
  return ext.empty() || Internal(ext) ? text : text + " (" + ext + ")";
}

}  // namespace

// Only non-Windows builds turn '\' into '/'. On Windows the engine form is already the system's.
std::string Shown(std::string s) {
#ifndef _WIN32
  for (char& c : s)
    if (c == '\\') c = '/';
#endif
  return s;
}

// The order of checks matters. An already explained entry is silenced first, and the password
// verdict comes before the per-number cases, so a number judged to be about the password gets the
// password wording whatever its own case says.
UserReport Describe(int code, const std::string& file, const std::string& ext, const Situation& s) {
  // An entry that was never decoded failed no check: what stopped it has
  // been said, or it was given up after an earlier entry's password failed.
  if (code == 25151 && s.explained) return UserReport{"", Severity::None, false};
  // The text beside a failed password is the password tried: never shown.
  const char* password = nullptr;
  switch (tl::unzip::JudgePassword(code, ext, s.passwordGiven, s.passwordFailed, s.passwordUnconfirmed)) {
    case tl::unzip::PasswordVerdict::Missing: password = "password required (-P)"; break;
    case tl::unzip::PasswordVerdict::Wrong: password = "wrong password"; break;
    case tl::unzip::PasswordVerdict::NotGiven: password = "no password given"; break;
    case tl::unzip::PasswordVerdict::GivenUp:
      return Said(s.entry,
                  s.passwordDeclined ? "skipped: no password was given for an earlier entry"
                                     : "not extracted: the password failed on an earlier entry",
                  Severity::Password);
    case tl::unzip::PasswordVerdict::WrongOrDamaged:
      password = "failed its check after decryption: wrong password, or damaged data";
      break;
    case tl::unzip::PasswordVerdict::NotAboutPassword: break;
  }
  // explainsEntry tells the caller that later reports on this entry add nothing.
  if (password) {
    UserReport r = Said(s.entry, password, Severity::Password);
    r.explainsEntry = true;
    return r;
  }
  switch (code) {
    case 25281: {  // a question the command line has no answer to
      // The extra text names the question asked. Each known question gets its own subject: the
      // destination folder, the file or the archive.
      if (ext == "OnLimitedUser/Permissions")
        return Said(s.extractDir, "this folder cannot be written to", Severity::Write);
      if (ext == "OnNextVolume") return Said(file, "part of the split set not found", Severity::Unreadable);
      if (ext == "OnFileExists") return Said(file, "exists; not replaced", Severity::Write);
      // Any extra text that begins with these 8 characters matches.
      if (ext.compare(0, 8, "OnGetZip") == 0)
        return Said(s.archive, "a disk of the spanned set is needed: run tlunzip on a terminal",
                    Severity::Unreadable);
      return Said(file, "needs an answer tlunzip cannot give", Severity::Write);
    }
    case 25151:
      return Said(file, MessageText(code), Severity::Damaged);
    case 25215:
      // This is a write failure only when the failing file is the entry's own output path and not
      // the archive. Otherwise it is Unreadable, with the engine's text.
      if (!file.empty() && file == s.outputPath && file != s.archive) {
        UserReport r = Said(file, ext.empty() ? "cannot create the file" : "cannot create the file (" + ext + ")",
                            Severity::Write);
        r.explainsEntry = true;
        return r;
      }
      return Said(file, MessageText(code), Severity::Unreadable);
    case 25192:
      // With no file named, the archive is the subject.
      return Said(file.empty() ? s.archive : file, MessageText(code), Severity::Unreadable);
    case 25110: {
      UserReport r = Said(file, "a folder of that name is in the way", Severity::Write);
      r.explainsEntry = true;
      return r;
    }
    case 25150:
      return Said(file, "cannot create this folder", Severity::Write);
    case 25193:  // the data matches its CRC; the archive states another size
      return Said(file, "size differs from the archive's (" + ext + "); the data matches its CRC", Severity::Damaged);
    case 25160: {  // the archive is named first; the output path follows
      std::string what = "disk full";
      // With stillToWrite 3145728 and freeSpace 512 the text is "disk full (needs 3.0 MB more, 512
      // bytes free)". With freeSpace -1 it is "(needs 3.0 MB more)", and with an unknown
      // stillToWrite there are no parentheses.
      if (s.stillToWrite > 0) {
        what += " (needs " + HumanSize(s.stillToWrite) + " more";
        what += s.freeSpace >= 0 ? ", " + HumanSize(s.freeSpace) + " free)" : ")";
      }
      // The extra text, when present, is the subject in place of file.
      return Said(ext.empty() ? file : ext, what + "; the run stopped", Severity::DiskFull);
    }
    case 25326:
    case 25327:
    // These numbers join their detail with ": " rather than in parentheses.
    case 25235:
      return Said(file, ext.empty() || Internal(ext) ? MessageText(code) : std::string(MessageText(code)) + ": " + ext,
                  ClassOf(code));
    default:
      return Said(file, WithDetail(MessageText(code), ext), ClassOf(code));
  }
}

// Below 1024 the exact count is given, and 1 is singular. Above, the value is divided by 1024
// until it is under 1024 or reaches TB. For example, 8808038 becomes 8601.6 KB and then "8.4 MB".
std::string HumanSize(int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  const char* units[] = {"KB", "MB", "GB", "TB"};
  double v = static_cast<double>(bytes) / 1024;
  int u = 0;
  while (v >= 1024 && u < 3) {
    v /= 1024;
    ++u;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f %s", v, units[u]);
  return buf;
}

// On equal rank, a is kept.
Severity Worse(Severity a, Severity b) { return Rank(b) > Rank(a) ? b : a; }

// Each lead byte fixes a sequence length. The bytes 0x80–0xC1 and 0xF5 and above give 0, as does a
// truncated or broken sequence, and then the whole comment is converted from the OEM code page. An
// empty comment is returned unchanged.
std::string CommentText(const std::string& bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    const size_t len = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3
                     : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
    if (len == 0 || i + len > bytes.size()) return tl::platform::OemToUtf8(bytes);
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return tl::platform::OemToUtf8(bytes);
    i += len;
  }
  return bytes;
}

// Self-extracting variants share their kind's name. Any type not listed gives "".
std::string KindName(tl::unzip::TArcType t) {
  using namespace tl::unzip;
  switch (t) {
    case atAce: case atAceExe: return "ACE";
    case atArc: case atArcExe: return "ARC";
    case atArj: case atArjExe: return "ARJ";
    case atB64: return "Base64";
    case atBh: case atBhExe: return "BlakHole";
    case atBz2: return "bzip2";
    case atCab: case atCabExe: return "cabinet";
    case atGZip: case atMsGZ: return "gzip";
    case atHA: return "HA";
    case atLha: case atLhaExe: case atLzh: case atLzhExe: return "LHA";
    case atPak: case atPakExe: return "PAK";
    case atRar: case atRarExe: return "RAR";
    case atTar: return "tar";
    case atTarGz: return "tar.gz";
    case atTarBz: return "tar.bz2";
    case atUUE: return "uuencoded";
    case atZoo: return "ZOO";
    case at7Zip: return "7-Zip";
    default: return "";
  }
}

}  // namespace tlunzip
