#include "tools/tlunzip/reports.h"

#include <cctype>

#include "platform/platform.h"
#include "unzip/messages.h"

namespace tlunzip {

using tl::unzip::MessageText;

namespace {

// Extra texts that name the engine's insides (an event, a kind, a folder
// role) rather than anything the user knows.
bool Internal(const std::string& ext) {
  auto named = [&](const char* prefix) {
    const size_t n = std::char_traits<char>::length(prefix);
    return ext.size() > n && ext.compare(0, n, prefix) == 0 && std::isupper(static_cast<unsigned char>(ext[n]));
  };
  return named("On") || named("at") || ext == "TempDir";
}

UserReport Said(const std::string& name, const std::string& what, Severity sev = Severity::Entry) {
  UserReport r;
  r.text = name.empty() ? what : Shown(name) + ": " + what;
  r.severity = sev;
  return r;
}

std::string WithDetail(const std::string& text, const std::string& ext) {
  return ext.empty() || Internal(ext) ? text : text + " (" + ext + ")";
}

}  // namespace

std::string Shown(std::string s) {
#ifndef _WIN32
  for (char& c : s)
    if (c == '\\') c = '/';
#endif
  return s;
}

UserReport Describe(int code, const std::string& file, const std::string& ext, const Situation& s) {
  switch (code) {
    case 25281: {  // a question the command line has no answer to
      if (ext == "OnGetPassword") {
        UserReport r = Said(s.entry, s.passwordGiven ? "wrong password" : "password required (-P)");
        r.explainsEntry = true;
        return r;
      }
      if (ext == "OnLimitedUser/Permissions") return Said(s.extractDir, "this folder cannot be written to");
      if (ext == "OnNextVolume") return Said(file, "part of the split set not found", Severity::Archive);
      if (ext == "OnFileExists") return Said(file, "exists; not replaced");
      if (ext.compare(0, 8, "OnGetZip") == 0)
        return Said(s.archive, "a disk of the spanned set is needed: run tlunzip on a terminal", Severity::Archive);
      return Said(file, "needs an answer tlunzip cannot give");
    }
    case 25717: {  // the text beside it is the password tried: never shown
      UserReport r = Said(s.entry, ext == MessageText(25361) ? "no password given" : "wrong password");
      r.explainsEntry = true;
      return r;
    }
    case 25151:
      // An entry that was never decoded failed no check: what stopped it has
      // been said, or it was given up after an earlier entry's password failed.
      if (s.explained) return UserReport{"", Severity::Entry, false};
      if (s.passwordFailed) return Said(s.entry, "not extracted: the password failed on an earlier entry");
      return Said(file, MessageText(code));
    case 25215:
      if (!file.empty() && file == s.outputPath && file != s.archive) {
        UserReport r = Said(file, ext.empty() ? "cannot create the file" : "cannot create the file (" + ext + ")");
        r.explainsEntry = true;
        return r;
      }
      return Said(file, MessageText(code), Severity::Archive);
    case 25192:
      return Said(file.empty() ? s.archive : file, MessageText(code), Severity::Archive);
    case 25110: {
      UserReport r = Said(file, "a folder of that name is in the way");
      r.explainsEntry = true;
      return r;
    }
    case 25150:
      return Said(file, "cannot create this folder");
    case 25193:  // the data matches its CRC; the archive states another size
      return Said(file, "size differs from the archive's (" + ext + "); the data matches its CRC");
    case 25160: {  // the archive is named first; the output path follows
      std::string what = MessageText(code);
      if (s.spaceNeeded > 0) what += ": " + std::to_string(s.spaceNeeded) + " bytes needed for this file";
      return Said(ext.empty() ? file : ext, what);
    }
    case 25326:
    case 25327:
    case 25235:
      return Said(file, ext.empty() || Internal(ext) ? MessageText(code) : std::string(MessageText(code)) + ": " + ext);
    default:
      return Said(file, WithDetail(MessageText(code), ext));
  }
}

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
