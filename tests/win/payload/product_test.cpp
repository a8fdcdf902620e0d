// The sample product's programs, and the uninstaller run over a simulated
// installation: the question in the settings file's language, No leaves
// everything, Yes removes what the installation left and nothing else.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "BuildSettings.h"
#include "Driver.h"
#include "InstallLayout.h"

extern std::wstring g_stage;  // the staged top folder, ending in '\'

namespace {

namespace layout = install::layout;
using tldriver::Process;

constexpr DWORD kWait = 20000;
const std::wstring kProgram = TL_PROGRAM_NAME;
const std::wstring kInstall = L"C:\\Program Files\\Telvoria\\" + kProgram + L"\\";

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WriteText(const std::wstring& path, const std::string& text) {
  std::ofstream(path.c_str(), std::ios::binary) << text;
}

std::wstring ShellFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  EXPECT_EQ(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path),
            S_OK);
  return path;
}

void CopyTree(const std::wstring& from, const std::wstring& to) {
  SHCreateDirectoryExW(nullptr, to.c_str(), nullptr);
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((from + L"*").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE) << "nothing staged in " << from;
  do {
    std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      CopyTree(from + name + L"\\", to + name + L"\\");
    } else {
      ASSERT_TRUE(CopyFileW((from + name).c_str(), (to + name).c_str(), FALSE));
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

// Files below `folder`, relative to it (folders end in '\').
std::set<std::wstring> Tree(const std::wstring& folder, const std::wstring& prefix = L"") {
  std::set<std::wstring> out;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return out;
  do {
    std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out.insert(prefix + name + L"\\");
      for (const auto& sub : Tree(folder + name + L"\\", prefix + name + L"\\")) out.insert(sub);
    } else {
      out.insert(prefix + name);
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return out;
}

void MakeLink(const std::wstring& link, const std::wstring& target) {
  IShellLinkW* shell_link = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             reinterpret_cast<void**>(&shell_link)),
            S_OK);
  shell_link->SetPath(target.c_str());
  shell_link->SetWorkingDirectory(target.substr(0, target.find_last_of(L'\\') + 1).c_str());
  IPersistFile* file = nullptr;
  ASSERT_EQ(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
  EXPECT_EQ(file->Save(link.c_str(), FALSE), S_OK);
  file->Release();
  shell_link->Release();
  ASSERT_TRUE(Exists(link));
}

std::wstring ReadUninstallString() {
  wchar_t value[1024] = {};
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, layout::UninstallKey().c_str(), L"UninstallString",
                   RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
    return L"(none)";
  }
  return value;
}

// Uninstaller copies left in the temporary folder.
std::vector<std::wstring> TemporaryCopies() {
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  std::wstring base = temp;
  if (base.back() != L'\\') base += L'\\';
  std::vector<std::wstring> out;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((base + L"TLUninstall-*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return out;
  do out.push_back(base + data.cFileName);
  while (FindNextFileW(find, &data));
  FindClose(find);
  return out;
}

std::vector<std::wstring> PendingDeletions() {
  std::vector<std::wstring> out;
  wchar_t value[8192] = {};
  DWORD size = sizeof(value) - 2 * sizeof(wchar_t);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager",
                   L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr, value,
                   &size) != ERROR_SUCCESS) {
    return out;
  }
  // Pairs of names, the second empty for a deletion: empty strings inside.
  for (const wchar_t* p = value; p < value + size / sizeof(wchar_t); p += wcslen(p) + 1) {
    if (*p) out.push_back(p);
  }
  return out;
}

struct Installation {
  std::wstring group, desktop_link, quick_link, settings_folder, settings_file;
};

// What the installer leaves, built by hand: the tree, the folder icon's
// desktop.ini on a read-only folder, the links, the uninstall entry and
// the settings file.
Installation Install(int language, const std::wstring& desktop_target,
                     const std::wstring& uninstall_string) {
  Installation in;
  CopyTree(g_stage, kInstall);
  std::wstring ini = kInstall + layout::kFolderIconIni;
  WriteText(ini, "[.ShellClassInfo]\r\nIconResource=" + std::string(kInstall.begin(), kInstall.end()) +
                     "PDFIcons.dll,1\r\n");
  SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  SetFileAttributesW(kInstall.substr(0, kInstall.size() - 1).c_str(), FILE_ATTRIBUTE_READONLY);

  in.group = ShellFolder(CSIDL_PROGRAMS) + L"\\" + kProgram + L"\\";
  CreateDirectoryW(in.group.c_str(), nullptr);
  MakeLink(in.group + layout::ProgramLinkName(), kInstall + TL_PROGRAM_EXE_NAME);
  MakeLink(in.group + layout::WebSiteLinkName(), kInstall + layout::WebSiteFileName());
  MakeLink(in.group + layout::kUninstallLinkName, kInstall + layout::kUninstallExe);
  in.desktop_link = ShellFolder(CSIDL_DESKTOPDIRECTORY) + L"\\" + layout::ProgramLinkName();
  MakeLink(in.desktop_link, desktop_target);
  std::wstring quick = ShellFolder(CSIDL_APPDATA) + L"\\" + layout::kQuickLaunchFolder;
  SHCreateDirectoryExW(nullptr, quick.c_str(), nullptr);
  in.quick_link = quick + layout::ProgramLinkName();
  MakeLink(in.quick_link, kInstall + TL_PROGRAM_EXE_NAME);

  HKEY key;
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, layout::UninstallKey().c_str(), 0, nullptr, 0,
                            KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  auto set = [&](const wchar_t* name, const std::wstring& value) {
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  };
  set(L"DisplayIcon", kInstall + TL_PROGRAM_EXE_NAME);
  set(L"DisplayName", kProgram + L" v" + TL_PROGRAM_VERSION);
  set(L"UninstallString", uninstall_string);
  RegCloseKey(key);

  in.settings_folder = ShellFolder(CSIDL_APPDATA) + L"\\" + layout::kSettingsFolder;
  SHCreateDirectoryExW(nullptr, in.settings_folder.c_str(), nullptr);
  in.settings_file = in.settings_folder + layout::kSettingsFile;
  WritePrivateProfileStringW(layout::kSettingsSection, layout::kLanguageKey,
                             std::to_wstring(language).c_str(), in.settings_file.c_str());
  return in;
}

// Saves what `window` shows as TL_SCREENS_DIR\payload-<name>.png, for
// people to look at.
void Screenshot(HWND window, const std::wstring& name) {
  const char* dir = std::getenv("TL_SCREENS_DIR");
  if (!dir || !*dir) return;
  std::wstring path = L"Z:";
  for (const char* c = dir; *c; ++c) path += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
  CreateDirectoryW(path.c_str(), nullptr);
  Sleep(150);  // let the last paint reach the screen
  tldriver::SaveScreenshot(window, path + L"\\payload-" + name + L".png");
}

// Starts the installed uninstaller, checks its question and answers it.
void RunUninstaller(const std::wstring& expected_question, int answer, const std::wstring& shot,
                    const std::wstring& args = L"") {
  Process original = tldriver::Launch(kInstall + layout::kUninstallExe, args, kInstall);
  ASSERT_TRUE(original.handle);
  HWND box = tldriver::WaitForMessageBox(original.pid, kWait);
  ASSERT_TRUE(box) << "no question";
  EXPECT_EQ(tldriver::MessageBoxText(box), expected_question);
  EXPECT_EQ(tldriver::Text(box), kProgram);
  Screenshot(box, shot + L"-question");
  tldriver::Click(tldriver::MessageBoxButton(box, answer));
  EXPECT_EQ(tldriver::WaitExit(original, kWait), 0u);
  tldriver::Close(original);
}

// Waits for the temporary copy's report, checks it, closes it and waits for
// the copy to end. Returns the copy's path.
std::wstring FinishRemoval(const std::wstring& expected_report, const std::wstring& shot) {
  HWND box = tldriver::WaitForMessageBox(0, kWait);
  if (!box) {
    ADD_FAILURE() << "no report";
    return {};
  }
  DWORD pid = 0;
  GetWindowThreadProcessId(box, &pid);
  HANDLE copy = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  wchar_t image[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  QueryFullProcessImageNameW(copy, 0, image, &size);
  EXPECT_EQ(tldriver::MessageBoxText(box), expected_report);
  EXPECT_EQ(tldriver::Text(box), kProgram);
  Screenshot(box, shot + L"-report");
  tldriver::Click(tldriver::MessageBoxButton(box, IDOK));
  EXPECT_EQ(WaitForSingleObject(copy, kWait), WAIT_OBJECT_0);
  CloseHandle(copy);
  return image;
}

class Uninstall : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(g_stage.empty()) << "--stage is missing";
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  }
  void TearDown() override { CoUninitialize(); }

  // Checks that the copy ran from a fresh folder of its own under the
  // temporary folder and that both are to go at the next restart.
  void ExpectCopyScheduledForDeletion(const std::wstring& copy) {
    std::vector<std::wstring> copies = TemporaryCopies();
    ASSERT_EQ(copies.size(), 1u);
    std::wstring expected = copies[0] + L"\\" + layout::kUninstallExe;
    EXPECT_EQ(CompareStringOrdinal(copy.c_str(), -1, expected.c_str(), -1, TRUE), CSTR_EQUAL)
        << copy << " vs " << expected;
    std::vector<std::wstring> pending = PendingDeletions();
    auto scheduled = [&](const std::wstring& path) {
      return std::any_of(pending.begin(), pending.end(), [&](const std::wstring& p) {
        return p.size() >= path.size() &&
               CompareStringOrdinal(p.c_str() + p.size() - path.size(), -1, path.c_str(), -1,
                                    TRUE) == CSTR_EQUAL;
      });
    };
    EXPECT_TRUE(scheduled(expected)) << pending.size();
    EXPECT_TRUE(scheduled(copies[0])) << pending.size();
  }
};

}  // namespace

TEST(Sample, ViewerOpensItsWindowAndCloses) {
  ASSERT_FALSE(g_stage.empty()) << "--stage is missing";
  Process viewer = tldriver::Launch(g_stage + TL_PROGRAM_EXE_NAME);
  ASSERT_TRUE(viewer.handle);
  HWND window = tldriver::WaitForWindow(viewer.pid, L"", kProgram + L" " + TL_PROGRAM_VERSION, kWait);
  ASSERT_TRUE(window) << "no window titled with the product's name and version";
  Screenshot(window, L"viewer");
  tldriver::PostClose(window);
  EXPECT_EQ(tldriver::WaitExit(viewer, kWait), 0u);
  tldriver::Close(viewer);

  Process assoc = tldriver::Launch(g_stage + L"assoc.exe");
  ASSERT_TRUE(assoc.handle);
  EXPECT_EQ(tldriver::WaitExit(assoc, kWait), 0u);
  tldriver::Close(assoc);
}

// Icon 0 is the document, icon 1 the folder: the folder icon is yellow
// where the document icon has nothing (the lower right of the picture).
TEST(Sample, IconLibraryHoldsTheDocumentThenTheFolder) {
  ASSERT_FALSE(g_stage.empty()) << "--stage is missing";
  std::wstring dll = g_stage + TL_FOLDER_ICON;
  ASSERT_GE(ExtractIconExW(dll.c_str(), -1, nullptr, nullptr, 0), 2u);
  auto pixel = [&](int index) {
    HICON icon = nullptr;
    EXPECT_EQ(ExtractIconExW(dll.c_str(), index, &icon, nullptr, 1), 1u);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 32, 32);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, 32, 32};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawIconEx(dc, 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL);
    COLORREF c = GetPixel(dc, 28, 26);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    DestroyIcon(icon);
    return c;
  };
  auto yellow = [](COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) > 150 && GetBValue(c) < 120; };
  EXPECT_FALSE(yellow(pixel(0)));
  EXPECT_TRUE(yellow(pixel(TL_FOLDER_ICON_INDEX)));
}

// No settings file: the question is asked in English; No touches nothing
// and leaves no copy behind. The copy's own command line, given to the
// installed uninstaller, removes nothing without asking either.
TEST_F(Uninstall, NoLeavesEverything) {
  Installation in = Install(layout::kEnglish, kInstall + TL_PROGRAM_EXE_NAME,
                            kInstall + layout::kUninstallExe);
  DeleteFileW(in.settings_file.c_str());
  std::set<std::wstring> before = Tree(kInstall);
  std::set<std::wstring> group_before = Tree(in.group);

  RunUninstaller(L"Are you sure you want to completely remove " + kProgram +
                     L" and all of its components?",
                 IDNO, L"no",
                 L"/remove \"" + kInstall.substr(0, kInstall.size() - 1) + L"\" /after 1");

  EXPECT_EQ(Tree(kInstall), before);
  EXPECT_EQ(Tree(in.group), group_before);
  EXPECT_TRUE(Exists(in.desktop_link));
  EXPECT_TRUE(Exists(in.quick_link));
  EXPECT_EQ(ReadUninstallString(), kInstall + layout::kUninstallExe);
  EXPECT_TRUE(TemporaryCopies().empty());
  EXPECT_TRUE(PendingDeletions().empty());
}

// English; things that are not the installation's stay: a file of the
// user's in the installation folder, a link of the user's in the group,
// another product's file beside the settings folder, and an uninstall entry
// that another installation folder has taken over.
TEST_F(Uninstall, EnglishYesKeepsWhatIsNotOurs) {
  Installation in = Install(layout::kEnglish, kInstall + TL_PROGRAM_EXE_NAME,
                            L"D:\\Elsewhere\\" + kProgram + L"\\Uninstall.exe");
  WriteText(kInstall + L"notes.txt", "mine");
  MakeLink(in.group + L"Readme.lnk", L"C:\\windows\\notepad.exe");
  std::wstring telvoria = in.settings_folder.substr(0, in.settings_folder.size() - 1);
  telvoria = telvoria.substr(0, telvoria.find_last_of(L'\\') + 1);
  WriteText(telvoria + L"other.ini", "[x]\r\n");

  RunUninstaller(L"Are you sure you want to completely remove " + kProgram +
                     L" and all of its components?",
                 IDYES, L"en");
  std::wstring copy = FinishRemoval(
      kProgram + L" has been removed from your computer.\n\n"
                 L"These folders were left because they hold other files:\n" +
      kInstall.substr(0, kInstall.size() - 1), L"en");

  EXPECT_EQ(Tree(kInstall), (std::set<std::wstring>{L"notes.txt"}));
  DWORD attributes = GetFileAttributesW(kInstall.c_str());
  EXPECT_EQ(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM), 0u);
  EXPECT_EQ(Tree(in.group), (std::set<std::wstring>{L"Readme.lnk"}));
  EXPECT_FALSE(Exists(in.desktop_link));
  EXPECT_FALSE(Exists(in.quick_link));
  EXPECT_EQ(ReadUninstallString(), L"D:\\Elsewhere\\" + kProgram + L"\\Uninstall.exe");
  EXPECT_FALSE(Exists(in.settings_folder));
  EXPECT_EQ(Tree(telvoria), (std::set<std::wstring>{L"other.ini"}));
  ExpectCopyScheduledForDeletion(copy);
}

// Russian; the whole installation goes, except a desktop link of the same
// name that points at another copy of the program. The uninstall entry's
// command is quoted here.
TEST_F(Uninstall, RussianYesRemovesTheInstallation) {
  std::wstring other = L"C:\\Other\\" TL_PROGRAM_EXE_NAME;
  Installation in = Install(layout::kRussian, other, L"\"" + kInstall + layout::kUninstallExe + L"\"");

  RunUninstaller(L"Вы действительно хотите удалить " + kProgram + L" и все его компоненты?", IDYES,
                 L"ru");
  std::wstring copy = FinishRemoval(L"Программа " + kProgram + L" удалена с компьютера.", L"ru");

  EXPECT_FALSE(Exists(kInstall));
  EXPECT_TRUE(Exists(L"C:\\Program Files\\Telvoria"));
  EXPECT_FALSE(Exists(in.group));
  EXPECT_TRUE(Exists(in.desktop_link));
  EXPECT_FALSE(Exists(in.quick_link));
  EXPECT_EQ(ReadUninstallString(), L"(none)");
  EXPECT_FALSE(Exists(in.settings_file));
  std::wstring telvoria = in.settings_folder.substr(0, in.settings_folder.size() - 1);
  telvoria = telvoria.substr(0, telvoria.find_last_of(L'\\'));
  EXPECT_FALSE(Exists(telvoria));
  ExpectCopyScheduledForDeletion(copy);
}
