// The machine state helpers of the installer's tests (InstallState.h).
#include "InstallState.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>

#include "InstallChecks.h"
#include "WizardTestSupport.h"

namespace insttest {

// The buffer allows three UTF-8 bytes per UTF-16 unit plus one; a surrogate pair is two units and
// needs only four bytes, so it always fits. When the conversion fails, n is 0 and the result is
// empty.
std::string Narrow(const std::wstring& w) {
  std::string s(w.size() * 3 + 1, '\0');
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), s.data(),
                              static_cast<int>(s.size()), nullptr, nullptr);
  s.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return s;
}

// Every trailing '\' is removed, so "C:\A\\" and "C:\A" both become "C:\A". This lets a link's
// working folder match with or without the separator.
std::wstring WithoutTrailingSlash(std::wstring s) {
  while (!s.empty() && s.back() == L'\\') s.pop_back();
  return s;
}

std::wstring StartMenuGroup() { return ShellFolder(CSIDL_PROGRAMS) + L"\\Telvoria PDF Viewer"; }
std::wstring DesktopLink() { return ShellFolder(CSIDL_DESKTOPDIRECTORY) + L"\\" + kLinkName; }
std::wstring QuickLaunchLink() {
  return ShellFolder(CSIDL_APPDATA) + L"\\Microsoft\\Internet Explorer\\Quick Launch\\" +
         kLinkName;
}
std::wstring SettingsFile() {
  return ShellFolder(CSIDL_APPDATA) + L"\\Telvoria\\TL PDFViewer\\pdfviewer.pvr";
}

std::wstring PayloadArchive() { return wiztest::BuildDir() + L"payload\\Setup_files.zip"; }

void ExpectLink(const std::wstring& lnk, const std::wstring& target,
                const std::wstring& description, const std::wstring& folder) {
  LinkInfo link = ReadLink(lnk);
  // A missing link stops only this helper; the field checks below are skipped for it.
  ASSERT_TRUE(link.loaded) << "no link " << Narrow(lnk);
  EXPECT_EQ(link.target, target);
  EXPECT_EQ(WithoutTrailingSlash(link.working_folder), WithoutTrailingSlash(folder));
  EXPECT_EQ(link.description, description);
  EXPECT_EQ(link.arguments, L"");
}

void ExpectStartMenuGroup(const std::wstring& folder) {
  std::vector<std::wstring> links = LinksIn(StartMenuGroup());
  // The links are sorted so the check does not depend on the order LinksIn returns them in. The
  // expected list is already sorted: "Telvoria PDF Viewer WebSite.lnk" comes before "Telvoria PDF
  // Viewer.lnk" because ' ' (0x20) is less than '.' (0x2E).
  std::sort(links.begin(), links.end());
  EXPECT_EQ(links, (std::vector<std::wstring>{L"Telvoria PDF Viewer WebSite.lnk", kLinkName,
                                              L"Uninstall.lnk"}));
  ExpectLink(StartMenuGroup() + L"\\" + kLinkName, folder + L"TL_PDFViewer.exe",
             L"TL PDF Viewer", folder);
  ExpectLink(StartMenuGroup() + L"\\Telvoria PDF Viewer WebSite.lnk",
             folder + L"Telvoria PDF Viewer WebSite.url", L"Telvoria PDF Viewer WebSite", folder);
  ExpectLink(StartMenuGroup() + L"\\Uninstall.lnk", folder + L"Uninstall.exe",
             L"Uninstall TL PDF Viewer", folder);
}

void ExpectPayloadInstalled(const std::wstring& archive, const std::wstring& base) {
  std::vector<PayloadEntry> entries = ReadZipDirectory(archive);
  // Fewer than ten entries is taken to mean the archive could not be read, rather than that an
  // empty payload was installed.
  ASSERT_GE(entries.size(), 10u) << "payload archive not readable";
  for (const PayloadEntry& e : entries) {
    const std::wstring path = base + e.name;
    // Entry names are ASCII, so narrowing each wide character by truncation gives a readable
    // trace.
    SCOPED_TRACE(std::string(e.name.begin(), e.name.end()));
    if (e.folder) {
      EXPECT_TRUE(Exists(path));
      continue;
    }
    uint32_t crc = 0;
    // The first file that cannot be read ends the whole loop, so only one missing file is
    // reported.
    ASSERT_TRUE(FileCrc32(path, crc)) << "not installed";
    EXPECT_EQ(crc, e.crc32);
  }
}

void MakeLink(const std::wstring& lnk, const std::wstring& target) {
  // COM is initialised as an apartment on the calling thread before the shell link object is
  // created.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* link = nullptr;
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IShellLinkW, reinterpret_cast<void**>(&link))));
  IPersistFile* file = nullptr;
  link->SetPath(target.c_str());
  link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  // Passing TRUE makes `lnk` the persisted file's current name.
  ASSERT_TRUE(SUCCEEDED(file->Save(lnk.c_str(), TRUE)));
  file->Release();
  link->Release();
}

void MakeFolders(const std::wstring& path) {
  // The search starts at index 3, past "C:\", so the drive root is never created. For "C:\A\B"
  // this creates "C:\A", then the final call creates "C:\A\B". Folders that already exist make
  // CreateDirectoryW fail, and that failure is ignored.
  for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
    CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  CreateDirectoryW(path.c_str(), nullptr);
}

bool ReadMachineNumber(const std::wstring& key, const wchar_t* name, DWORD& value) {
  DWORD size = sizeof value;
  // RRF_RT_REG_DWORD makes a value of any other type fail, just as a missing value does.
  return RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value,
                      &size) == ERROR_SUCCESS;
}

// `folder` must end in '\'. A folder that cannot be listed contributes 0.
uint64_t TreeBytes(const std::wstring& folder) {
  uint64_t total = 0;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((folder + L"*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return 0;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    // Subfolders are summed recursively. Each file size is joined from its two 32-bit halves; high
    // 1 and low 5 give 4294967301.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      total += TreeBytes(folder + name + L"\\");
    else
      total += (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return total;
}

void ExpectUninstallEntry(const std::wstring& folder) {
  // Each pair is an expected REG_SZ value of the uninstall entry. The quoted paths let a folder
  // containing spaces be run as one program path.
  const std::pair<const wchar_t*, std::wstring> texts[] = {
      {L"DisplayIcon", folder + L"TL_PDFViewer.exe"},
      {L"DisplayName", L"Telvoria PDF Viewer v4.0"},
      {L"UninstallString", L"\"" + folder + L"Uninstall.exe\""},
      {L"QuietUninstallString", L"\"" + folder + L"Uninstall.exe\" /S"},
      {L"DisplayVersion", L"4.0"},
      {L"Publisher", L"Telvoria"},
      {L"InstallLocation", folder},
      {L"URLInfoAbout", L"https://www.telvoria.example/pdf-viewer/"}};
  for (const auto& [name, expected] : texts) {
    std::wstring value;
    EXPECT_TRUE(ReadMachineString(kUninstallKey, name, value)) << Narrow(name);
    EXPECT_EQ(value, expected) << Narrow(name);
  }
  // The same variable is reused; each read overwrites it before its check.
  DWORD number = 0;
  EXPECT_TRUE(ReadMachineNumber(kUninstallKey, L"NoModify", number));
  EXPECT_EQ(number, 1u);
  EXPECT_TRUE(ReadMachineNumber(kUninstallKey, L"NoRepair", number));
  EXPECT_EQ(number, 1u);
  // What the extraction wrote: the installation folder's files before the
  // folder icon's desktop.ini, in whole kilobytes rounded up.
  uint64_t bytes = TreeBytes(folder);
  WIN32_FILE_ATTRIBUTE_DATA ini;
  if (GetFileAttributesExW((folder + L"desktop.ini").c_str(), GetFileExInfoStandard, &ini))
    bytes -= ini.nFileSizeLow;
  ASSERT_GT(bytes, 100000u) << "the payload is not installed";
  EXPECT_TRUE(ReadMachineNumber(kUninstallKey, L"EstimatedSize", number));
  // The size is rounded up to whole kilobytes: 100001 bytes gives (100001+1023)/1024 = 98.
  EXPECT_EQ(number, (bytes + 1023) / 1024);
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  // CREATE_ALWAYS truncates or creates the file; share mode 0 keeps others out until it is closed.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE) << Narrow(path);
  DWORD written = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(f);
}

void MakeEarlierInstallation() {
  // MakeFolders creates the installation folder and its Language folder, so the writes below find
  // their parents.
  MakeFolders(kFolder + L"Language");
  WriteFileBytes(kExe, "old version");
  WriteFileBytes(kFolder + L"assoc.exe", "old helper");
  WriteFileBytes(kFolder + L"Language\\English.txt", "old English texts");
  WriteFileBytes(kFolder + L"notes.txt", "the user's own notes");
  MakeLink(DesktopLink(), L"C:\\windows\\notepad.exe");
  // The sizes count bytes including the terminator: "Telvoria PDF Viewer v3.0" has 24 characters,
  // so 25, and "Telvoria" has 8, so 9.
  RegSetKeyValueW(HKEY_LOCAL_MACHINE, kUninstallKey.c_str(), L"DisplayName", REG_SZ,
                  L"Telvoria PDF Viewer v3.0", 25 * sizeof(wchar_t));
  RegSetKeyValueW(HKEY_LOCAL_MACHINE, kUninstallKey.c_str(), L"Publisher", REG_SZ, L"Telvoria",
                  9 * sizeof(wchar_t));
}

namespace {

BOOL CALLBACK TakeLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR found) {
  *reinterpret_cast<WORD*>(found) = language;
  // Returning FALSE stops enumeration after the first language found. `found` carries a WORD
  // pointer cast to LONG_PTR.
  return FALSE;
}

// The language under which a module holds a raw-data resource, so that an
// update replaces it instead of adding a second one.
WORD ResourceLanguage(const std::wstring& module, const wchar_t* name) {
  // The neutral language is returned when the module cannot be loaded or holds no such resource.
  WORD language = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
  // Loading as a data file maps the resources without running any of the module's code. The module
  // is freed before BeginUpdateResourceW opens the same file.
  HMODULE m = LoadLibraryExW(module.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!m) return language;
  EnumResourceLanguagesW(m, RT_RCDATA, name, TakeLanguage, reinterpret_cast<LONG_PTR>(&language));
  FreeLibrary(m);
  return language;
}

}  // namespace

std::wstring LargePayloadArchive() { return wiztest::BuildDir() + L"payload\\Setup_files-large.zip"; }

void UsePayload(const std::wstring& zip) {
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring patched = std::wstring(temp) + L"patched-installer.exe";
  // FALSE lets the copy overwrite a copy left by an earlier call. Because g_installer is switched
  // to the copy at the end, a second call copies the already patched file onto itself.
  ASSERT_TRUE(CopyFileW(wiztest::g_installer.c_str(), patched.c_str(), FALSE));
  const std::string payload = ReadBytes(zip);
  ASSERT_FALSE(payload.empty()) << Narrow(zip);
  const WORD language = ResourceLanguage(patched, L"SOURCE1");
  HANDLE update = BeginUpdateResourceW(patched.c_str(), FALSE);
  ASSERT_TRUE(update);
  // The payload replaces SOURCE1 under the language it already had; a different language would add
  // a second resource beside the old one.
  ASSERT_TRUE(UpdateResourceW(update, RT_RCDATA, L"SOURCE1", language,
                              const_cast<char*>(payload.data()),
                              static_cast<DWORD>(payload.size())));
  // FALSE commits the update to the file on disk.
  ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
  wiztest::g_installer = patched;
}


namespace {

void AddTree(MachineState& state, const std::wstring& folder) {
  // Folders are keyed by their path with a trailing '\' and the value "folder". Files of at most
  // 4096 bytes are stored by their content. Larger files are summarised, for example "size 5000
  // crc <crc>", so a change in a large payload file still shows while the map stays small.
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((folder + L"*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      state[path + L"\\"] = "folder";
      AddTree(state, path + L"\\");
      continue;
    }
    std::string bytes = ReadBytes(path);
    if (bytes.size() > 4096) {
      uint32_t crc = 0;
      FileCrc32(path, crc);
      bytes = "size " + std::to_string(bytes.size()) + " crc " + std::to_string(crc);
    }
    state[path] = bytes;
  } while (FindNextFileW(h, &found));
  FindClose(h);
}

}  // namespace

MachineState ReadMachineState(const std::vector<std::wstring>& more_roots) {
  MachineState state;
  const std::wstring quick_launch = QuickLaunchLink();
  // The quick-launch root is the link path cut just after its last '\', which keeps the separator
  // that AddTree needs.
  std::vector<std::wstring> roots = {
      kBase, ShellFolder(CSIDL_DESKTOPDIRECTORY) + L"\\", ShellFolder(CSIDL_PROGRAMS) + L"\\",
      quick_launch.substr(0, quick_launch.rfind(L'\\') + 1),
      ShellFolder(CSIDL_APPDATA) + L"\\Telvoria\\"};
  // Where an installation for all users puts its links.
  for (int csidl : {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_COMMON_PROGRAMS}) {
    const std::wstring common = ShellFolder(csidl);
    // A common folder that the shell reports as empty is not added as a root.
    if (!common.empty()) roots.push_back(common + L"\\");
  }
  roots.insert(roots.end(), more_roots.begin(), more_roots.end());
  for (const std::wstring& root : roots) {
    // A root that does not exist adds no key, so its appearing later shows as "+".
    if (Exists(root)) state[root] = "folder";
    AddTree(state, root);
  }
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey.c_str(), 0, KEY_READ, &key) ==
      ERROR_SUCCESS) {
    state[L"HKLM\\" + kUninstallKey] = "key";
    // Values are read by index until RegEnumValueW fails. Each is stored as its numeric type, a
    // ':', then its raw bytes, so a change of either the type or the data compares unequal.
    for (DWORD i = 0;; ++i) {
      wchar_t name[256];
      DWORD name_size = 256, type = 0, size = 0;
      BYTE data[2048];
      size = sizeof data;
      if (RegEnumValueW(key, i, name, &name_size, nullptr, &type, data, &size) != ERROR_SUCCESS)
        break;
      state[L"HKLM\\" + kUninstallKey + L"\\" + name] =
          std::to_string(type) + ":" + std::string(reinterpret_cast<char*>(data), size);
    }
    RegCloseKey(key);
  }
  return state;
}

// Lines come in map order: first the removed and changed names, then the added ones. Equal states
// give an empty string.
std::string StateDifference(const MachineState& before, const MachineState& after) {
  std::string said;
  for (const auto& [name, value] : before) {
    const auto now = after.find(name);
    if (now == after.end()) said += "- " + Narrow(name) + "\n";
    else if (now->second != value) said += "~ " + Narrow(name) + "\n";
  }
  for (const auto& [name, value] : after)
    if (!before.count(name)) said += "+ " + Narrow(name) + "\n";
  return said;
}

}  // namespace insttest
