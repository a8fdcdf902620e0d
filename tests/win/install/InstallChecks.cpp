/*
 * Checks used by the install tests to inspect what an installer left behind: the entry list and
 * CRC-32s of a ZIP payload, shortcut contents, shell folders, machine registry values, visible
 * windows by caption, file access lists and temporary leftovers. ReadZipDirectory and FileCrc32
 * read whole files into memory, and the two produce CRCs that can be compared with each other.
 * DaclText serves both callers and FileSystemKeepsAccessLists, which probes whether access lists
 * survive at all on this file system. Failures come back as empty strings, empty lists or false
 * rather than exceptions.
 */
#include "InstallChecks.h"

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace insttest {

namespace {

uint32_t Le32(const unsigned char* p) {
  // The top byte is widened before shifting because shifting a promoted int left by 24 overflows
  // for bytes of 0x80 and up.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

std::string ReadBytes(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<PayloadEntry> ReadZipDirectory(const std::wstring& zip_path) {
  std::vector<PayloadEntry> entries;
  const std::string zip = ReadBytes(zip_path);
  const auto* data = reinterpret_cast<const unsigned char*>(zip.data());
  // 22 bytes is the smallest ZIP end record; anything shorter yields no entries.
  if (zip.size() < 22) return entries;
  size_t end = zip.size() - 22;
  while (end > 0 && Le32(data + end) != 0x06054b50u) --end;
  if (Le32(data + end) != 0x06054b50u) return entries;
  // The end record gives the central directory's offset at byte 16 and its total entry count at
  // byte 10.
  size_t at = Le32(data + end + 16);
  const unsigned count = Le16(data + end + 10);
  for (unsigned i = 0; i < count && at + 46 <= zip.size(); ++i) {
    // Reading stops at the first record without the central-header signature, even if fewer than
    // count entries were read.
    if (Le32(data + at) != 0x02014b50u) break;
    const size_t name_length = Le16(data + at + 28);
    const size_t extra = Le16(data + at + 30), comment = Le16(data + at + 32);
    PayloadEntry e;
    e.crc32 = Le32(data + at + 16);
    // The name follows the 46-byte fixed header; ZIP forward slashes become backslashes, and a
    // trailing one marks a folder entry.
    std::string name(zip, at + 46, name_length);
    for (char& c : name)
      if (c == '/') c = '\\';
    e.name.assign(name.begin(), name.end());
    e.folder = !name.empty() && name.back() == '\\';
    entries.push_back(e);
    // Each record spans 46 bytes plus its name, extra field and comment; for a name of 10 bytes
    // with no extra or comment, the next record starts 56 bytes on.
    at += 46 + name_length + extra + comment;
  }
  return entries;
}

bool FileCrc32(const std::wstring& path, uint32_t& crc) {
  std::ifstream in(path.c_str(), std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // zlib's crc32 starting at 0 gives the same value ZIP stores, so it compares directly with
  // PayloadEntry::crc32; an empty file gives 0.
  crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  return true;
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

LinkInfo ReadLink(const std::wstring& lnk_path) {
  LinkInfo info;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // once per thread is enough; more is harmless
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return info;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    if (SUCCEEDED(file->Load(lnk_path.c_str(), STGM_READ))) {
      wchar_t buffer[1024] = {};
      info.loaded = true;
      // SLGP_RAWPATH returns the target as stored, without expanding environment variables.
      if (SUCCEEDED(link->GetPath(buffer, 1024, nullptr, SLGP_RAWPATH))) info.target = buffer;
      buffer[0] = 0;
      if (SUCCEEDED(link->GetWorkingDirectory(buffer, 1024))) info.working_folder = buffer;
      buffer[0] = 0;
      if (SUCCEEDED(link->GetDescription(buffer, 1024))) info.description = buffer;
      buffer[0] = 0;
      if (SUCCEEDED(link->GetArguments(buffer, 1024))) info.arguments = buffer;
    }
    file->Release();
  }
  link->Release();
  return info;
}

std::wstring ShellFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  return path;
}

std::vector<std::wstring> LinksIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((folder + L"\\*.lnk").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  // Only bare file names are returned, without the folder; a missing folder or no match gives an
  // empty list.
  do names.push_back(found.cFileName);
  while (FindNextFileW(h, &found));
  FindClose(h);
  return names;
}

bool ReadMachineString(const std::wstring& key, const std::wstring& name, std::wstring& value) {
  wchar_t buffer[2048] = {};
  DWORD size = sizeof buffer;
  // RRF_RT_REG_SZ refuses values of other types; size is in bytes, and value is left untouched on
  // failure.
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, buffer,
                   &size) != ERROR_SUCCESS)
    return false;
  value = buffer;
  return true;
}

bool MachineKeyExists(const std::wstring& key) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
    return false;
  RegCloseKey(k);
  return true;
}

namespace {
struct CaptionSearch {
  const std::wstring* caption;
  HWND found;
};
BOOL CALLBACK FindCaptionProc(HWND hwnd, LPARAM lp) {
  auto* s = reinterpret_cast<CaptionSearch*>(lp);
  wchar_t text[512] = {};
  GetWindowTextW(hwnd, text, 512);
  if (IsWindowVisible(hwnd) && *s->caption == text) {
    s->found = hwnd;
    // Returning FALSE ends the enumeration at the first visible top-level window whose whole
    // caption matches.
    return FALSE;
  }
  return TRUE;
}
}  // namespace

HWND FindWindowByCaption(const std::wstring& caption) {
  CaptionSearch s{&caption, nullptr};
  EnumWindows(FindCaptionProc, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

std::wstring FreshFolder(const wchar_t* prefix) {
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  std::wstring folder = std::wstring(temp) + prefix + std::to_wstring(GetTickCount());
  // On a name clash the suffixes add up: a second clash turns "…-0" into "…-0-1".
  for (unsigned n = 0; !CreateDirectoryW(folder.c_str(), nullptr); ++n)
    folder += L"-" + std::to_wstring(n);
  return folder + L"\\";
}

std::wstring DaclText(const std::wstring& path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS)
    return {};
  LPWSTR text = nullptr;
  // Only the DACL part is turned into SDDL text; if the lookup fails the result is empty.
  ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1,
                                                       DACL_SECURITY_INFORMATION, &text, nullptr);
  std::wstring result = text ? text : L"";
  LocalFree(text);
  LocalFree(sd);
  return result;
}

bool FileSystemKeepsAccessLists() {
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring probe = std::wstring(temp) + L"tlaclprobe" + std::to_wstring(GetTickCount());
  PSECURITY_DESCRIPTOR sd = nullptr;
  // The probe asks for a protected list whose single entry grants full access to the local system
  // account.
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;SY)", SDDL_REVISION_1,
                                                            &sd, nullptr))
    return false;
  SECURITY_ATTRIBUTES sa{sizeof(sa), sd, FALSE};
  const bool created = CreateDirectoryW(probe.c_str(), &sa) != 0;
  LocalFree(sd);
  if (!created) return false;
  // Access lists count as kept only if the same SDDL text is read back exactly; the probe folder
  // is removed either way.
  const bool kept = DaclText(probe) == L"D:P(A;;FA;;;SY)";
  RemoveDirectoryW(probe.c_str());
  return kept;
}

std::vector<std::wstring> LeftoverTemporaryFolders() {
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  std::vector<std::wstring> found;
  // Both temporary names the installer uses are searched; only bare names are returned, so callers
  // join them to the temporary path themselves.
  for (const wchar_t* pattern : {L"TelvoriaSetup-*", L"Setup_files.zip"}) {
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((std::wstring(temp) + pattern).c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) continue;
    do found.push_back(data.cFileName);
    while (FindNextFileW(h, &data));
    FindClose(h);
  }
  return found;
}

}  // namespace insttest
