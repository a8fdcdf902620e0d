// The sample product's programs, and the uninstaller run over a simulated
// installation: the question in the settings file's language, No leaves
// everything, Yes removes what the installation left and nothing else; an
// uninstaller outside the registered installation changes nothing; a
// running program is closed first; what stays in use keeps the uninstaller
// and its entry for another try; another copy's links stay.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shellapi.h>
#include <shobjidl.h>
#include <tlhelp32.h>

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

std::wstring StartMenuGroup() { return ShellFolder(CSIDL_PROGRAMS) + L"\\" + kProgram + L"\\"; }
std::wstring DesktopLink() {
  return ShellFolder(CSIDL_DESKTOPDIRECTORY) + L"\\" + layout::ProgramLinkName();
}
std::wstring QuickLaunchLink() {
  std::wstring quick = ShellFolder(CSIDL_APPDATA) + L"\\" + layout::kQuickLaunchFolder;
  SHCreateDirectoryExW(nullptr, quick.c_str(), nullptr);
  return quick + layout::ProgramLinkName();
}

// The product's tree in `folder`, with the folder icon's desktop.ini on a
// read-only folder.
void CopyProduct(const std::wstring& folder) {
  CopyTree(g_stage, folder);
  std::wstring ini = folder + layout::kFolderIconIni;
  WriteText(ini, "[.ShellClassInfo]\r\nIconResource=" + std::string(folder.begin(), folder.end()) +
                     "PDFIcons.dll,1\r\n");
  SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  SetFileAttributesW(folder.substr(0, folder.size() - 1).c_str(), FILE_ATTRIBUTE_READONLY);
}

// The Start-menu group's three links into `folder`.
void MakeGroupLinks(const std::wstring& folder) {
  std::wstring group = StartMenuGroup();
  CreateDirectoryW(group.c_str(), nullptr);
  MakeLink(group + layout::ProgramLinkName(), folder + TL_PROGRAM_EXE_NAME);
  MakeLink(group + layout::WebSiteLinkName(), folder + layout::WebSiteFileName());
  MakeLink(group + layout::kUninstallLinkName, folder + layout::kUninstallExe);
}

void WriteUninstallString(const std::wstring& uninstall_string) {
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
}

// What the installer leaves, built by hand: the tree, the folder icon's
// desktop.ini on a read-only folder, the links (when `links`), the
// uninstall entry and the settings file.
Installation Install(int language, const std::wstring& desktop_target,
                     const std::wstring& uninstall_string, bool links = true) {
  Installation in;
  CopyProduct(kInstall);
  in.group = StartMenuGroup();
  in.desktop_link = DesktopLink();
  in.quick_link = QuickLaunchLink();
  if (links) {
    MakeGroupLinks(kInstall);
    MakeLink(in.desktop_link, desktop_target);
    MakeLink(in.quick_link, kInstall + TL_PROGRAM_EXE_NAME);
  }
  WriteUninstallString(uninstall_string);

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

// The program file of a process (its first module).
std::wstring ProgramOf(DWORD pid) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
  if (snapshot == INVALID_HANDLE_VALUE) return {};
  MODULEENTRY32W module{};
  module.dwSize = sizeof(module);
  std::wstring path = Module32FirstW(snapshot, &module) ? module.szExePath : L"";
  CloseHandle(snapshot);
  return path;
}

bool SameText(const std::wstring& a, const std::wstring& b) { return lstrcmpiW(a.c_str(), b.c_str()) == 0; }

// Waits for a box of the temporary copy, checks it and presses `button`;
// when the answer ends the copy, waits for that. Returns the copy's path.
std::wstring AnswerCopy(const std::wstring& expected, const std::wstring& shot, int button,
                        bool ends_copy = true) {
  HWND box = tldriver::WaitForMessageBox(0, kWait);
  if (!box) {
    ADD_FAILURE() << "no box from the uninstaller's copy";
    return {};
  }
  DWORD pid = 0;
  GetWindowThreadProcessId(box, &pid);
  HANDLE copy = OpenProcess(SYNCHRONIZE, FALSE, pid);
  std::wstring image = ProgramOf(pid);
  EXPECT_EQ(tldriver::MessageBoxText(box), expected);
  EXPECT_EQ(tldriver::Text(box), kProgram);
  Screenshot(box, shot);
  HWND answer = tldriver::MessageBoxButton(box, button);
  EXPECT_TRUE(answer) << "no button " << button;
  tldriver::Click(answer);
  if (ends_copy) {
    EXPECT_EQ(WaitForSingleObject(copy, kWait), WAIT_OBJECT_0);
  } else {
    EXPECT_TRUE(tldriver::WaitGone(box, kWait));
  }
  CloseHandle(copy);
  return image;
}

// Waits for the temporary copy's report, checks it, closes it and waits for
// the copy to end. Returns the copy's path.
std::wstring FinishRemoval(const std::wstring& expected_report, const std::wstring& shot) {
  return AnswerCopy(expected_report, shot + L"-report", IDOK);
}

// The path a link points at, or "(unreadable)".
std::wstring LinkTarget(const std::wstring& link) {
  std::wstring target = L"(unreadable)";
  IShellLinkW* shell_link = nullptr;
  IPersistFile* file = nullptr;
  wchar_t path[MAX_PATH] = {};
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&shell_link))) &&
      SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      SUCCEEDED(file->Load(link.c_str(), STGM_READ)) &&
      SUCCEEDED(shell_link->GetPath(path, MAX_PATH, nullptr, 0))) {
    target = path;
  }
  if (file) file->Release();
  if (shell_link) shell_link->Release();
  return target;
}

// What a test can see of the installations, one line per thing: the files
// below `folders` and the Start-menu group, the desktop and quick-launch
// links with their targets, the uninstall entry, the settings file.
std::set<std::wstring> MachineState(const std::vector<std::wstring>& folders) {
  std::set<std::wstring> state;
  std::vector<std::wstring> all = folders;
  all.push_back(StartMenuGroup());
  for (const std::wstring& folder : all) {
    for (const std::wstring& entry : Tree(folder)) {
      std::wstring line = folder + entry;
      if (line.size() > 4 && line.compare(line.size() - 4, 4, L".lnk") == 0) {
        line += L" -> " + LinkTarget(folder + entry);
      }
      state.insert(line);
    }
  }
  for (const std::wstring& link : {DesktopLink(), QuickLaunchLink()}) {
    if (Exists(link)) state.insert(link + L" -> " + LinkTarget(link));
  }
  state.insert(L"UninstallString=" + ReadUninstallString());
  std::wstring settings = ShellFolder(CSIDL_APPDATA) + L"\\" + layout::kSettingsFolder +
                          layout::kSettingsFile;
  if (Exists(settings)) state.insert(settings);
  return state;
}

std::wstring WithoutSlash(const std::wstring& folder) { return folder.substr(0, folder.size() - 1); }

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
    EXPECT_TRUE(SameText(copy, expected)) << copy << " vs " << expected;
    std::vector<std::wstring> pending = PendingDeletions();
    auto scheduled = [&](const std::wstring& path) {
      return std::any_of(pending.begin(), pending.end(), [&](const std::wstring& p) {
        return p.size() >= path.size() && SameText(p.substr(p.size() - path.size()), path);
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
// user's in the installation folder (and so the folders above it), a link
// of the user's in the group, and another product's file beside the
// settings folder.
TEST_F(Uninstall, EnglishYesKeepsWhatIsNotOurs) {
  Installation in = Install(layout::kEnglish, kInstall + TL_PROGRAM_EXE_NAME,
                            kInstall + layout::kUninstallExe);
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
      WithoutSlash(kInstall), L"en");

  EXPECT_EQ(Tree(kInstall), (std::set<std::wstring>{L"notes.txt"}));
  EXPECT_TRUE(Exists(L"C:\\Program Files\\Telvoria"));
  DWORD attributes = GetFileAttributesW(kInstall.c_str());
  EXPECT_EQ(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM), 0u);
  EXPECT_EQ(Tree(in.group), (std::set<std::wstring>{L"Readme.lnk"}));
  EXPECT_FALSE(Exists(in.desktop_link));
  EXPECT_FALSE(Exists(in.quick_link));
  EXPECT_EQ(ReadUninstallString(), L"(none)");
  EXPECT_FALSE(Exists(in.settings_folder));
  EXPECT_EQ(Tree(telvoria), (std::set<std::wstring>{L"other.ini"}));
  ExpectCopyScheduledForDeletion(copy);
}

// Russian; the whole installation goes, with the vendor's folder above it,
// except a desktop link of the same name that points at another copy of the
// program. The uninstall entry's
// command is quoted here.
TEST_F(Uninstall, RussianYesRemovesTheInstallation) {
  std::wstring other = L"C:\\Other\\" TL_PROGRAM_EXE_NAME;
  Installation in = Install(layout::kRussian, other, L"\"" + kInstall + layout::kUninstallExe + L"\"");

  RunUninstaller(L"Вы действительно хотите удалить " + kProgram + L" и все его компоненты?", IDYES,
                 L"ru");
  std::wstring copy = FinishRemoval(L"Программа " + kProgram + L" удалена с компьютера.", L"ru");

  EXPECT_FALSE(Exists(kInstall));
  // The vendor's folder above it held nothing else.
  EXPECT_FALSE(Exists(L"C:\\Program Files\\Telvoria"));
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

// An uninstaller acts only when the list of installed programs names its
// own folder: run from another folder, with no entry, or with an entry it
// cannot read, it says so and changes nothing. A temporary copy asked to
// remove a folder that is not the registered one refuses too.
TEST_F(Uninstall, ForeignFolderChangesNothing) {
  const std::wstring foreign = L"C:\\Foreign\\" + kProgram + L"\\";
  Installation in = Install(layout::kEnglish, kInstall + TL_PROGRAM_EXE_NAME,
                            L"\"" + kInstall + layout::kUninstallExe + L"\"");
  CopyProduct(foreign);
  const std::wstring tail_en =
      L"\n\nThe uninstaller removes only the registered installation. Nothing has been changed.";
  const std::wstring tail_ru =
      L"\n\nПрограмма удаления удаляет только зарегистрированную установку. Ничего не изменено.";
  enum class Entry { kOurs, kNone, kNumber };
  struct Case {
    const wchar_t* name;
    int language;
    Entry entry;
    std::wstring folder;  // whose uninstaller runs
    bool as_copy;         // started as a temporary copy asked to remove `folder`
    std::wstring text;
  } cases[] = {
      {L"foreign-en", layout::kEnglish, Entry::kOurs, foreign, false,
       L"This folder does not hold the installation of " + kProgram +
           L" that Windows has registered:\n" + WithoutSlash(foreign) +
           L"\n\nThe registered installation is in this folder:\n" + WithoutSlash(kInstall) +
           tail_en},
      {L"no-entry-ru", layout::kRussian, Entry::kNone, kInstall, false,
       L"В этой папке нет установки " + kProgram + L", зарегистрированной в Windows:\n" +
           WithoutSlash(kInstall) + L"\n\nВ списке установленных программ нет записи о " +
           kProgram + L"." + tail_ru},
      {L"unreadable-entry-en", layout::kEnglish, Entry::kNumber, kInstall, false,
       L"This folder does not hold the installation of " + kProgram +
           L" that Windows has registered:\n" + WithoutSlash(kInstall) + L"\n\nThe entry for " +
           kProgram + L" in the list of installed programs could not be read." + tail_en},
      {L"foreign-copy-ru", layout::kRussian, Entry::kOurs, foreign, true,
       L"В этой папке нет установки " + kProgram + L", зарегистрированной в Windows:\n" +
           WithoutSlash(foreign) + L"\n\nЗарегистрированная установка находится в папке:\n" +
           WithoutSlash(kInstall) + tail_ru},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WritePrivateProfileStringW(layout::kSettingsSection, layout::kLanguageKey,
                               std::to_wstring(c.language).c_str(), in.settings_file.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, layout::UninstallKey().c_str());
    if (c.entry == Entry::kOurs) {
      WriteUninstallString(L"\"" + kInstall + layout::kUninstallExe + L"\"");
    } else if (c.entry == Entry::kNumber) {
      WriteUninstallString(L"");
      HKEY key;
      ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, layout::UninstallKey().c_str(), 0, KEY_WRITE, &key),
                ERROR_SUCCESS);
      DWORD number = 1;
      RegSetValueExW(key, L"UninstallString", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                     sizeof(number));
      RegCloseKey(key);
    }
    std::wstring program = c.folder + layout::kUninstallExe;
    std::wstring args;
    if (c.as_copy) {
      wchar_t temp[MAX_PATH + 1];
      GetTempPathW(MAX_PATH + 1, temp);
      std::wstring copy_folder = std::wstring(temp) + L"TLUninstall-test\\";
      CreateDirectoryW(copy_folder.c_str(), nullptr);
      ASSERT_TRUE(CopyFileW(program.c_str(), (copy_folder + layout::kUninstallExe).c_str(), FALSE));
      program = copy_folder + layout::kUninstallExe;
      // Process id 0: no uninstaller to wait for.
      args = L"/remove \"" + WithoutSlash(c.folder) + L"\" /after 0";
    }
    std::set<std::wstring> before = MachineState({kInstall, foreign});

    Process uninstaller = tldriver::Launch(program, args, c.folder);
    ASSERT_TRUE(uninstaller.handle);
    HWND box = tldriver::WaitForMessageBox(uninstaller.pid, kWait);
    ASSERT_TRUE(box) << "nothing said";
    EXPECT_EQ(tldriver::MessageBoxText(box), c.text);
    EXPECT_EQ(tldriver::Text(box), kProgram);
    Screenshot(box, c.name);
    tldriver::Click(tldriver::MessageBoxButton(box, IDOK));
    EXPECT_EQ(tldriver::WaitExit(uninstaller, kWait), 1u);
    tldriver::Close(uninstaller);

    EXPECT_EQ(MachineState({kInstall, foreign}), before);
    if (!c.as_copy) EXPECT_TRUE(TemporaryCopies().empty());
  }
}

// The viewer runs: the copy asks to close it before it removes anything.
// Cancel leaves everything as it was (the entry too, so the user can come
// back); closing the viewer and trying again removes the installation.
TEST_F(Uninstall, RunningViewerIsClosedFirst) {
  Installation in = Install(layout::kRussian, kInstall + TL_PROGRAM_EXE_NAME,
                            L"\"" + kInstall + layout::kUninstallExe + L"\"");
  Process viewer = tldriver::Launch(kInstall + TL_PROGRAM_EXE_NAME, L"", kInstall);
  ASSERT_TRUE(viewer.handle);
  HWND window = tldriver::WaitForWindow(viewer.pid, L"", kProgram + L" " + TL_PROGRAM_VERSION, kWait);
  ASSERT_TRUE(window);
  std::set<std::wstring> before = MachineState({kInstall});
  const std::wstring question = L"Вы действительно хотите удалить " + kProgram + L" и все его компоненты?";
  const std::wstring running = L"Программа " + kProgram + L" сейчас работает:\n" + kInstall +
                               TL_PROGRAM_EXE_NAME +
                               L"\n\nЗакройте её и повторите попытку или отмените удаление. "
                               L"Пока ничего не удалено.";

  RunUninstaller(question, IDYES, L"ru-running");
  AnswerCopy(running, L"ru-running", IDCANCEL);
  EXPECT_EQ(MachineState({kInstall}), before);
  EXPECT_EQ(tldriver::WaitExit(viewer, 0), static_cast<DWORD>(STILL_ACTIVE));

  RunUninstaller(question, IDYES, L"ru-running-again");
  AnswerCopy(running, L"ru-running-again", IDRETRY, false);
  // Retry while the viewer still runs asks again; then it is closed.
  HWND box = tldriver::WaitForMessageBox(0, kWait);
  ASSERT_TRUE(box);
  EXPECT_EQ(tldriver::MessageBoxText(box), running);
  tldriver::PostClose(window);
  EXPECT_EQ(tldriver::WaitExit(viewer, kWait), 0u);
  tldriver::Close(viewer);
  AnswerCopy(running, L"ru-running-closed", IDRETRY, false);
  FinishRemoval(L"Программа " + kProgram + L" удалена с компьютера.", L"ru-running");

  EXPECT_FALSE(Exists(kInstall));
  EXPECT_FALSE(Exists(in.group));
  EXPECT_FALSE(Exists(in.desktop_link));
  EXPECT_EQ(ReadUninstallString(), L"(none)");
  EXPECT_FALSE(Exists(in.settings_file));
}

// A file stays in use: everything else goes, but the uninstaller, its
// Start-menu link, the uninstall entry and the settings stay, and the
// report says what remains; once the file is free, running the uninstaller
// again removes the rest.
TEST_F(Uninstall, LockedFileKeepsTheUninstallerForAnotherTry) {
  Installation in = Install(layout::kEnglish, kInstall + TL_PROGRAM_EXE_NAME,
                            L"\"" + kInstall + layout::kUninstallExe + L"\"");
  const std::wstring locked = kInstall + L"Language\\English.txt";
  HANDLE held = CreateFileW(locked.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::wstring question = L"Are you sure you want to completely remove " + kProgram +
                                L" and all of its components?";

  RunUninstaller(question, IDYES, L"en-locked");
  FinishRemoval(kProgram + L" could not be removed completely.\n\n"
                           L"These items could not be removed:\n" + locked +
                    L"\n\nThe uninstaller and its entry in the list of installed programs were "
                    L"kept. Close the programs that use these files and run the uninstaller again.",
                L"en-locked");
  EXPECT_EQ(Tree(kInstall),
            (std::set<std::wstring>{L"Language\\", L"Language\\English.txt", layout::kUninstallExe}));
  EXPECT_EQ(Tree(in.group), (std::set<std::wstring>{layout::kUninstallLinkName}));
  EXPECT_FALSE(Exists(in.desktop_link));
  EXPECT_FALSE(Exists(in.quick_link));
  EXPECT_EQ(ReadUninstallString(), L"\"" + kInstall + layout::kUninstallExe + L"\"");
  EXPECT_TRUE(Exists(in.settings_file));

  CloseHandle(held);
  RunUninstaller(question, IDYES, L"en-locked-again");
  FinishRemoval(kProgram + L" has been removed from your computer.", L"en-locked-again");
  EXPECT_FALSE(Exists(L"C:\\Program Files\\Telvoria"));
  EXPECT_FALSE(Exists(in.group));
  EXPECT_EQ(ReadUninstallString(), L"(none)");
  EXPECT_FALSE(Exists(in.settings_file));
}

// Two copies: the registered one (no links of its own) and another whose
// Start-menu and desktop links carry the same names. Uninstalling the
// registered copy leaves the other's links and files; a quick-launch link
// that cannot be read is left and reported, never counted as removed.
TEST_F(Uninstall, TwoCopiesLeaveTheOtherCopysLinks) {
  const std::wstring other = L"C:\\Apps\\" + kProgram + L"\\";
  Installation in = Install(layout::kEnglish, L"", L"\"" + kInstall + layout::kUninstallExe + L"\"",
                            false);
  CopyProduct(other);
  MakeGroupLinks(other);
  MakeLink(in.desktop_link, other + TL_PROGRAM_EXE_NAME);
  WriteText(in.quick_link, "not a link");
  std::set<std::wstring> others_before = MachineState({other});
  others_before.erase(L"UninstallString=\"" + kInstall + layout::kUninstallExe + L"\"");
  others_before.erase(in.settings_file);

  RunUninstaller(L"Are you sure you want to completely remove " + kProgram +
                     L" and all of its components?",
                 IDYES, L"en-two-copies");
  FinishRemoval(kProgram + L" could not be removed completely.\n\n"
                           L"These links were left because they could not be read:\n" +
                    in.quick_link,
                L"en-two-copies");

  EXPECT_FALSE(Exists(kInstall));
  EXPECT_FALSE(Exists(L"C:\\Program Files\\Telvoria"));
  EXPECT_EQ(ReadUninstallString(), L"(none)");
  EXPECT_FALSE(Exists(in.settings_file));
  std::set<std::wstring> others_after = MachineState({other});
  others_after.erase(L"UninstallString=(none)");
  EXPECT_EQ(others_after, others_before);
  EXPECT_EQ(Tree(in.group).size(), 3u);
  EXPECT_EQ(LinkTarget(in.desktop_link), other + TL_PROGRAM_EXE_NAME);
}

// The Start-menu programs folder cannot be looked up (the user's shell
// folder names a folder that does not exist): the group is not checked, so
// the report says so instead of "removed"; the rest goes.
TEST_F(Uninstall, UnknownStartMenuIsReported) {
  Installation in = Install(layout::kEnglish, kInstall + TL_PROGRAM_EXE_NAME,
                            L"\"" + kInstall + layout::kUninstallExe + L"\"");
  std::set<std::wstring> group_before = Tree(in.group);
  const wchar_t* shell_folders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, shell_folders, 0, KEY_READ | KEY_WRITE, &key), ERROR_SUCCESS);
  wchar_t saved[MAX_PATH * 2] = {};
  DWORD saved_size = sizeof(saved), saved_type = 0;
  ASSERT_EQ(RegQueryValueExW(key, L"Programs", nullptr, &saved_type, reinterpret_cast<BYTE*>(saved),
                             &saved_size),
            ERROR_SUCCESS);
  const std::wstring nowhere = L"C:\\Nowhere\\Programs";
  RegSetValueExW(key, L"Programs", 0, REG_SZ, reinterpret_cast<const BYTE*>(nowhere.c_str()),
                 static_cast<DWORD>((nowhere.size() + 1) * sizeof(wchar_t)));

  RunUninstaller(L"Are you sure you want to completely remove " + kProgram +
                     L" and all of its components?",
                 IDYES, L"en-unknown-start-menu");
  FinishRemoval(kProgram + L" could not be removed completely.\n\n"
                           L"These folders could not be looked up, so what the installation put "
                           L"there was not checked:\nStart menu programs",
                L"en-unknown-start-menu");
  RegSetValueExW(key, L"Programs", 0, saved_type, reinterpret_cast<const BYTE*>(saved), saved_size);
  RegCloseKey(key);

  EXPECT_FALSE(Exists(L"C:\\Nowhere"));
  EXPECT_EQ(Tree(in.group), group_before);
  EXPECT_FALSE(Exists(kInstall));
  EXPECT_FALSE(Exists(in.desktop_link));
  EXPECT_FALSE(Exists(in.quick_link));
  EXPECT_EQ(ReadUninstallString(), L"(none)");
  EXPECT_FALSE(Exists(in.settings_file));
}
