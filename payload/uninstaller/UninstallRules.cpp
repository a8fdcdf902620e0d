/*
 * Pure string rules the uninstaller relies on, with no Windows header: path normalisation and
 * case-insensitive comparison, parsing of the installed-file list, and the command line the
 * original hands its temporary copy. Paths are normalised first (slashes to '\', "\\?\" prefixes
 * dropped, "." and ".." resolved, no trailing '\' except on a drive root) and then compared
 * through Fold. Because of this, SamePath, IsInsideFolder, NamesUninstaller and VendorFolderOf
 * agree on what counts as one path. CopyCommandLine and ParseCopyRequest form a round trip:
 * QuoteArgument writes quoting that SplitCommandLine reads back.
 */
#include "UninstallRules.h"

#include <algorithm>

namespace uninstall {

namespace {

constexpr wchar_t kUninstallExe[] = L"Uninstall.exe";
// The copy's command line is /remove <folder> /after <pid>, optionally followed by /S.
constexpr wchar_t kFolderSwitch[] = L"/remove";
constexpr wchar_t kParentSwitch[] = L"/after";

// Case folding for the letters a Windows path here can carry: ASCII,
// Latin-1 and Cyrillic (the product's two languages).
wchar_t Fold(wchar_t c) {
  // 'a' (0x61) minus 32 gives 'A' (0x41).
  if (c >= L'a' && c <= L'z') return c - 32;
  // The code point 0xF7 inside this range is kept as it is.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  // 0x430..0x44F map to 0x410..0x42F, and 0x450..0x45F sit 80 above their capitals at
  // 0x400..0x40F.
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  return c;
}

// Only the first `length` characters are compared; every caller has checked that both strings are
// at least that long.
bool EqualFolded(const std::wstring& a, const std::wstring& b, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

// The appended '\' flushes the last part. So "a\b\" gives "a", "b", "", and a doubled separator
// also yields an empty segment.
std::vector<std::wstring> Segments(const std::wstring& path) {
  std::vector<std::wstring> out;
  std::wstring part;
  for (wchar_t c : path + L"\\") {
    if (c == L'\\' || c == L'/') {
      out.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  return out;
}

// A relative list entry made safe, or empty when it is not one.
std::wstring CleanEntry(const std::wstring& entry) {
  // An empty segment (leading or doubled separator), "." or "..", or a character such as ':'
  // rejects the whole entry, so it cannot reach outside the folder. A valid entry comes back
  // joined with '\', so "bin/x.dll" becomes "bin\x.dll".
  if (entry.empty()) return {};
  std::wstring out;
  for (const std::wstring& seg : Segments(entry)) {
    if (seg.empty() || seg == L"." || seg == L".." ||
        seg.find_first_of(L":*?\"<>|") != std::wstring::npos) {
      return {};
    }
    if (!out.empty()) out += L'\\';
    out += seg;
  }
  return out;
}

size_t Depth(const std::wstring& path) { return std::count(path.begin(), path.end(), L'\\'); }

std::wstring Trim(const std::wstring& s) {
  size_t b = s.find_first_not_of(L" \t");
  if (b == std::wstring::npos) return {};
  size_t e = s.find_last_not_of(L" \t");
  return s.substr(b, e - b + 1);
}

}  // namespace

FileList ParseFileList(const std::wstring& text) {
  FileList list;
  size_t pos = 0;
  // After the last newline pos is size + 1 and the loop stops, while `<=` still reads a final line
  // that has no newline.
  while (pos <= text.size()) {
    size_t end = text.find(L'\n', pos);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    if (line.empty() || line[0] == L'#') continue;
    // Only one trailing separator marks a folder; a second one leaves an empty segment and the
    // entry is dropped.
    bool folder = line.back() == L'\\' || line.back() == L'/';
    if (folder) line.pop_back();
    std::wstring entry = CleanEntry(line);
    if (entry.empty()) continue;
    (folder ? list.folders : list.files).push_back(entry);
  }
  // Deeper folders come first, so "a\b" (depth 1) precedes "a" (depth 0) and is emptied before its
  // parent is tried. The stable sort keeps the listed order among equal depths.
  std::stable_sort(list.folders.begin(), list.folders.end(),
                   [](const std::wstring& a, const std::wstring& b) { return Depth(a) > Depth(b); });
  return list;
}

std::wstring NormalizePath(const std::wstring& path) {
  std::wstring p = path;
  std::replace(p.begin(), p.end(), L'/', L'\\');
  // "\\?\UNC\srv\share" becomes "\\srv\share", and "\\?\C:\x" becomes "C:\x".
  if (p.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    p = L"\\\\" + p.substr(8);
  } else if (p.rfind(L"\\\\?\\", 0) == 0) {
    p = p.substr(4);
  }
  std::wstring root;
  if (p.rfind(L"\\\\", 0) == 0) {
    root = L"\\\\";
    p = p.substr(2);
  } else if (p.size() >= 2 && p[1] == L':') {
    root = p.substr(0, 2);
    p = p.substr(2);
    if (!p.empty() && p[0] == L'\\') root += L'\\';
  } else if (!p.empty() && p[0] == L'\\') {
    root = L"\\";
  }
  std::vector<std::wstring> kept;
  for (const std::wstring& seg : Segments(p)) {
    if (seg.empty() || seg == L".") continue;
    // ".." never climbs above the root: "C:\a\..\..\b" gives "C:\b".
    if (seg == L"..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(seg);
  }
  std::wstring out = root;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i) out += L'\\';
    out += kept[i];
  }
  return out;
}

// "c:/Program Files/" and "C:\PROGRAM FILES" both normalise to the same length and match after
// folding.
bool SamePath(const std::wstring& a, const std::wstring& b) {
  std::wstring na = NormalizePath(a), nb = NormalizePath(b);
  return na.size() == nb.size() && EqualFolded(na, nb, na.size());
}

bool IsInsideFolder(const std::wstring& path, const std::wstring& folder) {
  std::wstring p = NormalizePath(path), f = NormalizePath(folder);
  // A path equal to the folder is not inside it.
  if (f.empty() || p.size() <= f.size()) return false;
  // A drive root normalises to "C:\"; any other folder has no trailing '\'.
  if (f.back() != L'\\') {
    // This check keeps "C:\App2\x" from counting as inside "C:\App".
    if (p[f.size()] != L'\\') return false;
  }
  return EqualFolded(p, f, f.size());
}

std::wstring CommandProgram(const std::wstring& uninstall_string) {
  std::wstring s = Trim(uninstall_string);
  // A quoted program runs to the next quote, and an unclosed quote gives empty. An unquoted string
  // is taken whole, arguments included.
  if (!s.empty() && s[0] == L'"') {
    size_t close = s.find(L'"', 1);
    if (close == std::wstring::npos) return {};
    s = s.substr(1, close - 1);
  }
  return s;
}

bool NamesUninstaller(const std::wstring& uninstall_string, const std::wstring& folder) {
  std::wstring program = CommandProgram(uninstall_string);
  if (program.empty()) return false;
  // Folder "C:\App\" matches the string "C:\app\Uninstall.exe" /S once the quotes are stripped.
  return SamePath(program, NormalizePath(folder) + L"\\" + kUninstallExe);
}

std::wstring ParentFolder(const std::wstring& path) {
  std::wstring p = NormalizePath(path);
  size_t slash = p.find_last_of(L'\\');
  // A root such as "C:\", or a path without '\', has no parent.
  if (slash == std::wstring::npos || slash + 1 == p.size()) return {};
  // "C:\a" has the drive's root as its parent, which keeps its '\'.
  if (slash == 2 && p[1] == L':') return p.substr(0, 3);
  return p.substr(0, slash);
}

// "C:\Soft\Vendor\App" with vendor "vendor" gives "C:\Soft\Vendor". "C:\App" has a drive root as
// its parent and gives empty.
std::wstring VendorFolderOf(const std::wstring& install_folder, const std::wstring& vendor) {
  std::wstring parent = ParentFolder(install_folder);
  if (parent.empty() || vendor.empty()) return {};
  size_t slash = parent.find_last_of(L'\\');
  if (slash == std::wstring::npos || slash + 1 == parent.size()) return {};  // a drive's root
  std::wstring name = parent.substr(slash + 1);
  return name.size() == vendor.size() && EqualFolded(name, vendor, name.size()) ? parent
                                                                                 : std::wstring();
}

// "C:\App\" becomes "C:\App\\" so the closing quote stays unescaped, and a\"b becomes "a\\\"b".
std::wstring QuoteArgument(const std::wstring& arg) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes escape only when a quote follows them.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

// Splits by the usual Windows rules. 2n backslashes before a quote give n backslashes and the
// quote toggles quoting; 2n+1 give n plus a literal quote; other backslashes stay. Inside quotes,
// a doubled quote is one literal quote.
std::vector<std::wstring> SplitCommandLine(const std::wstring& line) {
  std::vector<std::wstring> args;
  size_t i = 0, n = line.size();
  while (true) {
    while (i < n && (line[i] == L' ' || line[i] == L'\t')) ++i;
    if (i >= n) break;
    std::wstring arg;
    bool quoted = false;
    while (i < n && (quoted || (line[i] != L' ' && line[i] != L'\t'))) {
      if (line[i] == L'\\') {
        size_t count = 0;
        while (i < n && line[i] == L'\\') {
          ++count;
          ++i;
        }
        if (i < n && line[i] == L'"') {
          arg.append(count / 2, L'\\');
          if (count % 2) {
            arg += L'"';
            ++i;
          }
        } else {
          arg.append(count, L'\\');
        }
      } else if (line[i] == L'"') {
        // A doubled quote inside quotes stays inside quotes, so "a""b" reads as a"b.
        if (quoted && i + 1 < n && line[i + 1] == L'"') {
          arg += L'"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += line[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

// For copy C:\T\Uninstall.exe, folder "C:\App\" and pid 1234, this gives "C:\T\Uninstall.exe"
// /remove "C:\App" /after 1234.
std::wstring CopyCommandLine(const std::wstring& copy_exe, const CopyRequest& request) {
  return QuoteArgument(copy_exe) + L" " + kFolderSwitch + L" " +
         QuoteArgument(NormalizePath(request.folder)) + L" " + kParentSwitch + L" " +
         std::to_wstring(request.parent_pid) + (request.silent ? L" /S" : L"");
}

bool IsSilentSwitch(const std::wstring& arg) { return arg == L"/S" || arg == L"/s"; }

std::optional<CopyRequest> ParseCopyRequest(const std::vector<std::wstring>& args) {
  // The program name must already be removed: exactly four arguments, or five when the last is /S
  // or /s.
  if (args.size() < 4 || args.size() > 5 || args[0] != kFolderSwitch || args[2] != kParentSwitch ||
      (args.size() == 5 && !IsSilentSwitch(args[4])))
    return std::nullopt;
  std::wstring folder = NormalizePath(args[1]);
  // Only a full path: a drive with its root, or a network share.
  bool drive = folder.size() >= 3 && folder[1] == L':' && folder[2] == L'\\';
  bool share = folder.rfind(L"\\\\", 0) == 0 && folder.size() > 2;
  if (!drive && !share) return std::nullopt;
  const std::wstring& pid = args[3];
  // At most ten digits keeps the sum within unsigned long long, and the next check rejects values
  // such as 4294967296.
  if (pid.empty() || pid.size() > 10) return std::nullopt;
  unsigned long long value = 0;
  for (wchar_t c : pid) {
    if (c < L'0' || c > L'9') return std::nullopt;
    value = value * 10 + (c - L'0');
  }
  if (value > 0xFFFFFFFFull) return std::nullopt;  // a process id is 32 bits
  CopyRequest request;
  // "C:\App" becomes "C:\App\", while a root "C:\" keeps its single '\'.
  request.folder = folder.back() == L'\\' ? folder : folder + L"\\";
  request.parent_pid = static_cast<unsigned long>(value);
  request.silent = args.size() == 5;
  return request;
}

bool IsNotFoundError(unsigned long error) {
  // ERROR_FILE_NOT_FOUND and ERROR_PATH_NOT_FOUND; the rules need no
  // Windows header.
  return error == 2 || error == 3;
}

}  // namespace uninstall
