/*
 * String rules behind the system helpers: naming a Windows version, matching executable names with
 * ASCII case folded, and splitting a path into drive, network root and folder parts, one call at a
 * time.
 */
#include "HelperRules.h"

namespace app {

std::wstring OSNameFromVersion(unsigned major, unsigned minor, unsigned platform_id) {
  struct Row {
    unsigned major, minor;
    int platform;  // -1: any; otherwise the platform id that must match
    bool platform_is_not;  // row matches any platform id other than `platform`
    const wchar_t* name;
  };
  // First match wins: 4.0 on platform 1 is Windows 95, and the NT 4.0 row, with platform_is_not,
  // takes 4.0 on every other platform. Pairs not listed, such as 10.0, give an empty name.
  static const Row kRows[] = {
      {4, 0, 1, false, L"Windows 95"},  // the Windows 9x platform
      {4, 10, -1, false, L"Windows 98"},
      {4, 90, -1, false, L"Windows Me"},
      {3, 51, -1, false, L"Windows NT 3.51"},
      {4, 0, 1, true, L"Windows NT 4.0"},
      {5, 0, -1, false, L"Windows 2000"},
      {5, 1, -1, false, L"Windows XP"},
      {6, 0, -1, false, L"Windows Vista"},
      {6, 1, -1, false, L"Windows 7"},
      {6, 2, -1, false, L"Windows 8"},
      {6, 3, -1, false, L"Windows 8.1"},
  };
  for (const Row& r : kRows) {
    if (r.major != major || r.minor != minor) continue;
    if (r.platform >= 0) {
      bool same = platform_id == static_cast<unsigned>(r.platform);
      if (same == r.platform_is_not) continue;
    }
    return r.name;
  }
  return {};
}

std::wstring UpperAscii(std::wstring s) {
  for (wchar_t& c : s) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - (L'a' - L'A'));
  }
  return s;
}

bool ExeNameMatches(const std::wstring& process_exe, const std::wstring& wanted) {
  std::wstring whole = UpperAscii(process_exe);
  std::wstring target = UpperAscii(wanted);
  // The file part starts after the last backslash, slash or colon, so C:\Tools\App.exe matches
  // app.exe.
  size_t cut = whole.find_last_of(L"\\/:");
  std::wstring file_part = cut == std::wstring::npos ? whole : whole.substr(cut + 1);
  return file_part == target || whole == target;
}

std::wstring TakeNextPathPart(std::wstring& rest) {
  std::wstring part;
  // A leading double backslash keeps the server and share in one part: \\srv\share\a gives
  // \\srv\share and leaves a.
  if (rest.compare(0, 2, L"\\\\") == 0) {
    part = L"\\\\";
    rest.erase(0, 2);
    size_t sep = rest.find(L'\\');
    if (sep != std::wstring::npos) {
      part += rest.substr(0, sep + 1);
      rest.erase(0, sep + 1);
    }
  }
  size_t sep = rest.find(L'\\');
  if (sep != std::wstring::npos) {
    part += rest.substr(0, sep);
    rest.erase(0, sep + 1);
  } else {
    part += rest;
    rest.clear();
  }
  return part;
}

}  // namespace app
