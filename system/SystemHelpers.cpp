/*
 * Operating-system services of the installer, each call standing alone. They copy and unpack
 * resources of the running program, name the system and create folder chains. They also end
 * processes by executable name, resolve long names and special folders, and wait while messages
 * flow. Most failures give an empty or false result; saving a resource throws PlatformError with
 * the system's text.
 */
#include "SystemHelpers.h"

#include <richedit.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <cwctype>
#include <vector>

#include <zlib.h>

#include "Application.h"
#include "HandleOwner.h"
#include "HelperRules.h"
#include "TextConvert.h"

namespace app {

namespace {

constexpr DWORD kPathBuffer = MAX_PATH + 1;

// Adds a backslash only when missing; an empty string becomes a lone backslash, which is why
// GetShellFolder tests for empty first.
std::wstring WithTrailingBackslash(std::wstring s) {
  if (s.empty() || s.back() != L'\\') s += L'\\';
  return s;
}

struct ResourceBytes {
  const void* data = nullptr;
  DWORD size = 0;
};

// Finds a raw-data resource of our own module; empty when there is none.
ResourceBytes FindRawResource(const std::wstring& name) {
  // The null name gives the executable itself, so only resources built into the program are found;
  // resource memory stays mapped with the module and is never freed.
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(self, name.c_str(), RT_RCDATA);
  if (!info) return {};
  HGLOBAL loaded = LoadResource(self, info);
  if (!loaded) return {};
  return {LockResource(loaded), SizeofResource(self, info)};
}

}  // namespace

std::string SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  // The system allocates the text, hence the pointer's address passed as the buffer; a code
  // without a message leaves text null and gives an empty string.
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                     FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring w = text ? text : L"";
  if (text) LocalFree(text);
  while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ')) w.pop_back();
  return ui::WideToUtf8(w);
}

void SaveResourceToFile(const std::wstring& res_name, const std::wstring& file_name) {
  ResourceBytes res = FindRawResource(res_name);
  if (!res.data) {
    throw PlatformError("Resource " + ui::WideToUtf8(res_name) + " not found");
  }
  ui::unique_file file(CreateFileW(file_name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    DWORD err = GetLastError();
    throw PlatformError("Cannot create file \"" + ui::WideToUtf8(file_name) + "\". " +
                        SystemMessage(err));
  }
  const auto* bytes = static_cast<const BYTE*>(res.data);
  DWORD left = res.size;
  // WriteFile may write less than asked, so the loop advances by what was written; success with
  // zero bytes is taken as failure so the loop cannot spin.
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes, left, &written, nullptr) || written == 0) {
      DWORD err = GetLastError();
      throw PlatformError("Error writing file \"" + ui::WideToUtf8(file_name) + "\". " +
                          SystemMessage(err));
    }
    bytes += written;
    left -= written;
  }
}

namespace {
struct StreamCursor {
  const BYTE* data;
  DWORD size;
  DWORD pos;
};

// Rich edit calls this until it receives zero bytes; each call continues where the last stopped,
// and returning 0 reports no error.
DWORD CALLBACK ReadRtfChunk(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* got) {
  auto* c = reinterpret_cast<StreamCursor*>(cookie);
  DWORD n = std::min<DWORD>(static_cast<DWORD>(wanted), c->size - c->pos);
  memcpy(buffer, c->data + c->pos, n);
  c->pos += n;
  *got = static_cast<LONG>(n);
  return 0;
}

// A licence resource: its size as four little-endian bytes, then the RTF
// deflated in a zlib stream. Empty when the resource does not inflate to
// exactly that size.
std::vector<BYTE> InflateLicence(const ResourceBytes& res) {
  if (!res.data || res.size < 4) return {};
  const auto* bytes = static_cast<const BYTE*>(res.data);
  // Little-endian size header: bytes 10 27 00 00 declare 10000.
  const uLongf declared = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uLongf>(bytes[3]) << 24);
  // Zero or more than 16 MiB is refused before allocating, so a damaged header cannot demand a
  // huge buffer.
  if (declared == 0 || declared > (16u << 20)) return {};
  std::vector<BYTE> text(declared);
  uLongf produced = declared;
  // uncompress sets produced to what it wrote; a stream shorter than declared succeeds but fails
  // the size check.
  if (uncompress(text.data(), &produced, bytes + 4, res.size - 4) != Z_OK || produced != declared) return {};
  return text;
}
}  // namespace

void LoadLicenseText(const std::wstring& res_name, HWND box) {
  SetWindowTextW(box, L"");
  const std::vector<BYTE> text = InflateLicence(FindRawResource(res_name));
  if (text.empty()) return;
  StreamCursor cursor{text.data(), static_cast<DWORD>(text.size()), 0};
  EDITSTREAM es{};
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&cursor);
  es.pfnCallback = ReadRtfChunk;
  // The call is synchronous, so cursor and text, both local, outlive every ReadRtfChunk call.
  SendMessageW(box, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&es));
}

std::wstring GetOSName() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);  // 276 bytes
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExW(&info)) return {};
#pragma GCC diagnostic pop
  return OSNameFromVersion(info.dwMajorVersion, info.dwMinorVersion, info.dwPlatformId);
}

namespace {
bool FolderExists(const std::wstring& path) {
  DWORD attr = GetFileAttributesW(path.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}
}  // namespace

bool CreateFolderPath(const std::wstring& path) {
  std::wstring trimmed = path;
  while (!trimmed.empty() && trimmed.back() == L'\\') trimmed.pop_back();
  // Trailing backslashes are dropped only for this test: a path of backslashes alone fails, while
  // the loop still walks the path as given.
  if (trimmed.empty()) return false;
  std::wstring full = WithTrailingBackslash(path);
  // No "insert a disk" boxes for folders on empty removable drives.
  UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  std::wstring prefix;
  bool ok = true;
  // Each backslash closes a prefix to ensure: C:\a\b checks C:\, C:\a\, then C:\a\b\, stopping at
  // the first folder that cannot be created.
  for (wchar_t c : full) {
    prefix += c;
    if (c != L'\\') continue;
    if (!FolderExists(prefix) && !CreateDirectoryW(prefix.c_str(), nullptr)) {
      ok = false;
      break;
    }
  }
  SetErrorMode(old_mode);
  return ok;
}

int KillProcessByExeName(const std::wstring& exe_name) {
  int result = 0;
  ui::unique_file snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (!ExeNameMatches(entry.szExeFile, exe_name)) continue;
    ui::unique_handle process(OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID));
    // A process that cannot be opened sets result to 0, even after an earlier success.
    result = process ? TerminateProcess(process.get(), 0) : 0;
  }
  return result;
}

std::wstring FindLongName(const std::wstring& path) {
  WIN32_FIND_DATAW found{};
  // cFileName holds the stored name of the last component, the long form when the path was written
  // in short form.
  HANDLE search = FindFirstFileW(path.c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    FindClose(search);
    return found.cFileName;
  }
  size_t cut = path.find_last_of(L'\\');
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

std::wstring ExpandToLongPath(const std::wstring& path) {
  // The first call returns the length including the terminator, the second the length written
  // without it, which the resize keeps.
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  std::wstring rest(n, L'\0');
  n = GetFullPathNameW(path.c_str(), n, rest.data(), nullptr);
  rest.resize(n);
  // The drive or network root is kept as written; each later folder is looked up beneath what has
  // been built so far.
  std::wstring result = TakeNextPathPart(rest);
  while (!rest.empty()) {
    std::wstring part = TakeNextPathPart(rest);
    result += L"\\" + FindLongName(result + L"\\" + part);
  }
  return result;
}

std::wstring GetTempDirectory() {
  wchar_t buffer[kPathBuffer] = {};
  GetTempPathW(kPathBuffer, buffer);
  std::wstring s = buffer;
  auto blank = [](wchar_t c) { return c <= L' '; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  size_t start = 0;
  while (start < s.size() && blank(s[start])) ++start;
  return WithTrailingBackslash(s.substr(start));
}

std::wstring GetShellFolder(int csidl) {
  wchar_t buffer[kPathBuffer] = {};
  HRESULT hr = SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer);
  // An unknown folder stays empty: "\" alone would name the drive's root.
  if (FAILED(hr) || !buffer[0]) return {};
  return WithTrailingBackslash(buffer);
}

void GetSpecialFolder(uint8_t index, std::wstring& path) {
  // The index is a position in this table, so reordering changes what every index names.
  static const int kCsidl[33] = {
      CSIDL_PERSONAL,          CSIDL_COMMON_APPDATA,         CSIDL_APPDATA,
      CSIDL_PROGRAM_FILES,     CSIDL_COMMON_DOCUMENTS,       CSIDL_WINDOWS,
      CSIDL_DESKTOP,           CSIDL_PROGRAMS,               CSIDL_FAVORITES,
      CSIDL_STARTUP,           CSIDL_RECENT,                 CSIDL_SENDTO,
      CSIDL_STARTMENU,         CSIDL_DESKTOPDIRECTORY,       CSIDL_FONTS,
      CSIDL_TEMPLATES,         CSIDL_COMMON_STARTMENU,       CSIDL_COMMON_PROGRAMS,
      CSIDL_COMMON_STARTUP,    CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_PRINTHOOD,
      CSIDL_COMMON_MUSIC,      CSIDL_COMMON_PICTURES,        CSIDL_COMMON_VIDEO,
      CSIDL_MYMUSIC,           CSIDL_MYPICTURES,             CSIDL_MYVIDEO,
      CSIDL_PROGRAM_FILESX86,  CSIDL_PROGRAM_FILES_COMMON,   CSIDL_PROGRAM_FILES_COMMONX86,
      CSIDL_RESOURCES,         CSIDL_SYSTEM,                 CSIDL_SYSTEMX86,
  };
  if (index < 33) {
    path = GetShellFolder(kCsidl[index]);
  } else if (index == 33) {
    // The one index outside the table; the temporary path may hold short names, which
    // ExpandToLongPath replaces.
    path = WithTrailingBackslash(ExpandToLongPath(GetTempDirectory()));
  }
}

void Delay(int16_t milliseconds) {
  if (milliseconds <= 0) return;
  // Nothing signals this event; it only gives the wait an object.
  ui::unique_handle never(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  HANDLE wait_on = never.get();
  // Unsigned subtraction from this deadline stays correct across GetTickCount's wrap; once the
  // deadline passes it turns negative and ends the loop.
  const DWORD end = GetTickCount() + static_cast<DWORD>(milliseconds);
  int32_t remaining = milliseconds;
  while (remaining > 0) {
    // Wakes on any input so ProcessMessages can dispatch it, then waits only the time still left;
    // a timeout means the delay is over.
    DWORD r = MsgWaitForMultipleObjects(1, &wait_on, FALSE, static_cast<DWORD>(remaining),
                                        QS_ALLINPUT);
    if (r == WAIT_TIMEOUT) break;
    ui::Application::Instance().ProcessMessages();
    remaining = static_cast<int32_t>(end - GetTickCount());
  }
}

}  // namespace app
