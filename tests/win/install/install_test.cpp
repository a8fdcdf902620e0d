// The installation run driven from outside, as a user would: the wizard's
// pages, Install, the completion state, then everything the run left on the
// machine read back for real (files against the payload archive, links
// through IShellLinkW, the uninstall key, the settings file), the launch of
// the product and its removal by the uninstaller. Failure paths end with a
// clear message and no false completion. Screenshots go to build/screens/.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>

#include "InstallChecks.h"
#include "WizardWalk.h"

using namespace wiztest;
using namespace insttest;

namespace {

const std::wstring kBase = L"C:\\Program Files\\Telvoria\\";
const std::wstring kFolder = kBase + L"Telvoria PDF Viewer\\";
const std::wstring kExe = kFolder + L"TL_PDFViewer.exe";
const std::wstring kUninstallKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Telvoria PDF Viewer";
const std::wstring kLinkName = L"Telvoria PDF Viewer.lnk";

bool Russian() { return g_language == L"ru"; }
bool WindowsXP() { return g_winver == L"winxp"; }
const Texts& Language() { return Russian() ? kRussian : kEnglish; }
std::wstring ShotName(const std::wstring& what) {
  return L"install-" + g_language + L"-" + (g_winver.empty() ? L"win7" : g_winver) + L"-" + what;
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
std::wstring PayloadArchive() { return BuildDir() + L"payload\\Setup_files.zip"; }

std::wstring WithoutTrailingSlash(std::wstring s) {
  while (!s.empty() && s.back() == L'\\') s.pop_back();
  return s;
}

void ExpectLink(const std::wstring& lnk, const std::wstring& target,
                const std::wstring& description) {
  LinkInfo link = ReadLink(lnk);
  ASSERT_TRUE(link.loaded) << "no link " << std::string(lnk.begin(), lnk.end());
  EXPECT_EQ(link.target, target);
  EXPECT_EQ(WithoutTrailingSlash(link.working_folder), WithoutTrailingSlash(kFolder));
  EXPECT_EQ(link.description, description);
  EXPECT_EQ(link.arguments, L"");
}

// Every payload entry below the base folder, files with their CRC-32.
void ExpectPayloadInstalled() {
  std::vector<PayloadEntry> entries = ReadZipDirectory(PayloadArchive());
  ASSERT_GE(entries.size(), 10u) << "payload archive not readable";
  for (const PayloadEntry& e : entries) {
    const std::wstring path = kBase + e.name;
    SCOPED_TRACE(std::string(e.name.begin(), e.name.end()));
    if (e.folder) {
      EXPECT_TRUE(Exists(path));
      continue;
    }
    uint32_t crc = 0;
    ASSERT_TRUE(FileCrc32(path, crc)) << "not installed";
    EXPECT_EQ(crc, e.crc32);
  }
}

// Creates a link the way an earlier installation (or anyone) would.
void MakeLink(const std::wstring& lnk, const std::wstring& target) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* link = nullptr;
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IShellLinkW, reinterpret_cast<void**>(&link))));
  IPersistFile* file = nullptr;
  link->SetPath(target.c_str());
  link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  ASSERT_TRUE(SUCCEEDED(file->Save(lnk.c_str(), TRUE)));
  file->Release();
  link->Release();
}

void MakeFolders(const std::wstring& path) {
  for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
    CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  CreateDirectoryW(path.c_str(), nullptr);
}

// The installer walked to its folder page, Install pressed, and the run
// watched to its end.
struct InstallRun {
  Wizard w;
  HWND p = nullptr;

  void ToFolderPage() {
    ASSERT_NO_FATAL_FAILURE(w.Start());
    ASSERT_NO_FATAL_FAILURE(
        w.ChooseAndWaitForWelcome(Russian() ? 0 : 1, Language(), false, false));
    ASSERT_NO_FATAL_FAILURE(w.Press(w.welcome, ids::IPhoneButton2, w.licence_box));
    ASSERT_NO_FATAL_FAILURE(w.Press(w.licence, ids::IPhoneButton2, w.folder_box));
    p = w.progress;
  }
  void Uncheck(int id) {
    HWND box = Child(w.folder_page, id);
    if (!Visible(box) || !Checked(box)) return;
    Click(box);
    ASSERT_TRUE(WaitUntil([&] { return !Checked(box); }, 5000));
  }
  void Install(bool screenshot) {
    Click(Child(w.folder_page, ids::IPhoneButton2));
    ASSERT_TRUE(WaitUntil([&] { return Visible(w.progress_box); }, 10000));
    if (screenshot) Screenshot(w.host, ShotName(L"running"));
  }
  // The run's end: Exit enabled (after completion or failure).
  bool WaitEnd() {
    return WaitUntil([&] { return tldriver::Enabled(Child(p, ids::IPhoneButton1)); }, 60000);
  }
  void ExpectCompleted() {
    EXPECT_TRUE(Visible(Child(p, ids::Text3)));
    EXPECT_EQ(Text(Child(p, ids::Text3)), Language().progress_done);
    EXPECT_EQ(Text(Child(p, ids::ProgressBar1)), L"100%");
    EXPECT_TRUE(Visible(Child(p, ids::Image1)));
    EXPECT_FALSE(Visible(Child(p, ids::AdvWiiProgressBar1)));
    EXPECT_TRUE(tldriver::Enabled(Child(p, ids::IPhoneButton2)));
  }
  // A failed run: one clear message, then Exit only and no completion line.
  void ExpectFailure(const std::wstring& reason_en, const std::wstring& reason_ru) {
    HWND box = WaitBox(w.process.pid, 60000);
    ASSERT_TRUE(box) << "no failure message";
    const std::wstring text = tldriver::MessageBoxText(box);
    EXPECT_NE(text.find(Russian() ? reason_ru : reason_en), std::wstring::npos)
        << std::string(text.begin(), text.end());
    Screenshot(box, ShotName(L"failure-message"));
    Answer(box, IDOK);
    ASSERT_TRUE(WaitEnd());
    Screenshot(w.host, ShotName(L"failed"));
    EXPECT_EQ(Text(Child(p, ids::Text3)),
              Russian() ? L"Установка не выполнена" : L"Installation failed");
    EXPECT_FALSE(tldriver::Enabled(Child(p, ids::IPhoneButton2)));
    EXPECT_FALSE(Visible(Child(p, ids::Image1)));
    EXPECT_FALSE(MachineKeyExists(kUninstallKey));
    EXPECT_FALSE(Exists(SettingsFile()));
    EXPECT_TRUE(LeftoverTemporaryFolders().empty());
    Click(Child(p, ids::IPhoneButton1));
    EXPECT_EQ(tldriver::WaitExit(w.process, 15000), 0u);
  }
};

// Runs the uninstaller the way the list of installed programs does and
// answers its question with Yes and its report with OK.
void Uninstall(const std::wstring& command) {
  std::wstring exe = command;
  exe.erase(std::remove(exe.begin(), exe.end(), L'"'), exe.end());
  tldriver::Process uninstaller = tldriver::Launch(exe, L"", kFolder);
  ASSERT_TRUE(uninstaller.handle);
  HWND question = WaitBox(uninstaller.pid, 20000);
  ASSERT_TRUE(question) << "the uninstaller asked nothing";
  const std::wstring text = tldriver::MessageBoxText(question);
  EXPECT_NE(text.find(L"Telvoria PDF Viewer"), std::wstring::npos);
  Screenshot(question, ShotName(L"uninstall-question"));
  Answer(question, IDYES);
  // The work is done by a copy of the uninstaller outside the folder.
  HWND report = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (HWND w : tldriver::TopWindows(0))
          if (tldriver::ClassOf(w) == L"#32770" && w != question) report = w;
        return report != nullptr;
      },
      60000))
      << "the uninstaller reported nothing";
  Answer(report, IDOK);
  tldriver::Close(uninstaller);
}

BOOL CALLBACK TakeLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR found) {
  *reinterpret_cast<WORD*>(found) = language;
  return FALSE;
}

// The language under which a module holds a raw-data resource, so that an
// update replaces it instead of adding a second one.
WORD ResourceLanguage(const std::wstring& module, const wchar_t* name) {
  WORD language = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
  HMODULE m = LoadLibraryExW(module.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!m) return language;
  EnumResourceLanguagesW(m, RT_RCDATA, name, TakeLanguage, reinterpret_cast<LONG_PTR>(&language));
  FreeLibrary(m);
  return language;
}

}  // namespace

TEST(Install, CompleteRunThenLaunchAndUninstall) {
  // Windows has this folder (the installer never creates it): with it in
  // place, Windows 7 must still get no quick-launch link.
  const std::wstring quick_launch = QuickLaunchLink();
  MakeFolders(quick_launch.substr(0, quick_launch.rfind(L'\\')));
  InstallRun r;
  ASSERT_NO_FATAL_FAILURE(r.ToFolderPage());
  HWND quick = Child(r.w.folder_page, ids::CheckBox3), pin = Child(r.w.folder_page, ids::CheckBox5);
  EXPECT_EQ(Visible(quick), WindowsXP());
  EXPECT_EQ(Visible(pin), !WindowsXP());
  ASSERT_NO_FATAL_FAILURE(r.Install(true));
  ASSERT_TRUE(r.WaitEnd()) << "the run did not end";
  Screenshot(r.w.host, ShotName(L"complete"));
  r.ExpectCompleted();

  ExpectPayloadInstalled();
  // Start-menu group: exactly the three links.
  std::vector<std::wstring> links = LinksIn(StartMenuGroup());
  std::sort(links.begin(), links.end());
  EXPECT_EQ(links, (std::vector<std::wstring>{L"Telvoria PDF Viewer WebSite.lnk", kLinkName,
                                              L"Uninstall.lnk"}));
  ExpectLink(StartMenuGroup() + L"\\" + kLinkName, kExe, L"TL PDF Viewer");
  ExpectLink(StartMenuGroup() + L"\\Telvoria PDF Viewer WebSite.lnk",
             kFolder + L"Telvoria PDF Viewer WebSite.url", L"Telvoria PDF Viewer WebSite");
  ExpectLink(StartMenuGroup() + L"\\Uninstall.lnk", kFolder + L"Uninstall.exe",
             L"Uninstall TL PDF Viewer");
  ExpectLink(DesktopLink(), kExe, L"TL PDF Viewer");
  if (WindowsXP())
    ExpectLink(QuickLaunchLink(), kExe, L"Telvoria PDF Viewer");
  else
    EXPECT_FALSE(Exists(QuickLaunchLink()));

  std::wstring icon, name, uninstall;
  EXPECT_TRUE(ReadMachineString(kUninstallKey, L"DisplayIcon", icon));
  EXPECT_TRUE(ReadMachineString(kUninstallKey, L"DisplayName", name));
  EXPECT_TRUE(ReadMachineString(kUninstallKey, L"UninstallString", uninstall));
  EXPECT_EQ(icon, kExe);
  EXPECT_EQ(name, L"Telvoria PDF Viewer v4.0");
  EXPECT_EQ(uninstall, L"\"" + kFolder + L"Uninstall.exe\"");

  EXPECT_EQ(GetPrivateProfileIntW(L"main", L"lang", -1, SettingsFile().c_str()),
            Russian() ? 0 : 1);
  EXPECT_NE(ReadBytes(SettingsFile()).find("[main]"), std::string::npos);
  EXPECT_TRUE(LeftoverTemporaryFolders().empty());
  EXPECT_NE(ReadBytes(kFolder + L"desktop.ini").find("PDFIcons.dll"), std::string::npos);

  // Launch starts the product and ends the installer.
  Click(Child(r.p, ids::IPhoneButton2));
  EXPECT_EQ(tldriver::WaitExit(r.w.process, 15000), 0u);
  HWND viewer = nullptr;
  EXPECT_TRUE(WaitUntil([&] { return (viewer = FindWindowByCaption(L"Telvoria PDF Viewer 4.0")); },
                        20000))
      << "the product did not start";
  if (viewer) {
    tldriver::PostClose(viewer);
    WaitUntil([&] { return !IsWindow(viewer); }, 10000);
  }

  // The uninstaller leaves nothing of the product behind.
  ASSERT_NO_FATAL_FAILURE(Uninstall(uninstall));
  EXPECT_TRUE(WaitUntil([] { return !Exists(kFolder); }, 30000)) << "installation folder stays";
  EXPECT_FALSE(Exists(WithoutTrailingSlash(kBase))) << "the emptied Telvoria folder stays";
  for (const PayloadEntry& e : ReadZipDirectory(PayloadArchive()))
    EXPECT_FALSE(Exists(kBase + e.name)) << std::string(e.name.begin(), e.name.end());
  EXPECT_FALSE(Exists(StartMenuGroup()));
  EXPECT_FALSE(Exists(DesktopLink()));
  EXPECT_FALSE(Exists(QuickLaunchLink()));
  EXPECT_FALSE(MachineKeyExists(kUninstallKey));
  EXPECT_FALSE(Exists(SettingsFile()));
}

TEST(Install, EveryOptionUnchecked) {
  InstallRun r;
  ASSERT_NO_FATAL_FAILURE(r.ToFolderPage());
  for (int id : {ids::CheckBox1, ids::CheckBox2, ids::CheckBox3, ids::CheckBox5})
    ASSERT_NO_FATAL_FAILURE(r.Uncheck(id));
  ASSERT_NO_FATAL_FAILURE(r.Install(false));
  // After the extraction (100 of 103) the three integration steps stop at
  // 102 for the one-second pause: 99%; then the end sets 103, 100%.
  EXPECT_TRUE(WaitUntil([&] { return Text(Child(r.p, ids::ProgressBar1)) == L"99%"; }, 30000));
  ASSERT_TRUE(r.WaitEnd());
  r.ExpectCompleted();
  ExpectPayloadInstalled();
  EXPECT_FALSE(Exists(StartMenuGroup()));
  EXPECT_FALSE(Exists(DesktopLink()));
  EXPECT_FALSE(Exists(QuickLaunchLink()));
  std::wstring name;
  EXPECT_TRUE(ReadMachineString(kUninstallKey, L"DisplayName", name));
  EXPECT_EQ(GetPrivateProfileIntW(L"main", L"lang", -1, SettingsFile().c_str()),
            Russian() ? 0 : 1);
  EXPECT_TRUE(Exists(kFolder + L"desktop.ini"));
}

TEST(Install, ReplacesAnEarlierInstallationWithoutAsking) {
  MakeFolders(WithoutTrailingSlash(kFolder));
  {
    HANDLE f = CreateFileW(kExe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(f, "old version", 11, &written, nullptr);
    CloseHandle(f);
  }
  MakeLink(DesktopLink(), L"C:\\windows\\notepad.exe");
  InstallRun r;
  ASSERT_NO_FATAL_FAILURE(r.ToFolderPage());
  ASSERT_NO_FATAL_FAILURE(r.Install(false));
  ASSERT_TRUE(r.WaitEnd());
  r.ExpectCompleted();
  EXPECT_EQ(WaitBox(r.w.process.pid, 0), nullptr) << "no question on overwriting";
  ExpectPayloadInstalled();
  ExpectLink(DesktopLink(), kExe, L"TL PDF Viewer");
  EXPECT_FALSE(Exists(ShellFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Telvoria PDF Viewer(1).lnk"));
}

TEST(Install, FolderThatCannotBeCreatedFailsClearly) {
  // A file where the installation folder belongs.
  MakeFolders(WithoutTrailingSlash(kBase));
  HANDLE f = CreateFileW(WithoutTrailingSlash(kFolder).c_str(), GENERIC_WRITE, 0, nullptr,
                         CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  InstallRun r;
  ASSERT_NO_FATAL_FAILURE(r.ToFolderPage());
  ASSERT_NO_FATAL_FAILURE(r.Install(false));
  r.ExpectFailure(L"Setup could not install the files of Telvoria PDF Viewer",
                  L"Программе установки не удалось установить файлы Telvoria PDF Viewer");
  EXPECT_FALSE(Exists(DesktopLink()));
}

TEST(Install, PayloadThatDoesNotExtractFailsClearly) {
  // The installer with its payload replaced by the same archive under
  // another password.
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring patched = std::wstring(temp) + L"patched-installer.exe";
  ASSERT_TRUE(CopyFileW(g_installer.c_str(), patched.c_str(), FALSE));
  const std::string payload = ReadBytes(BuildDir() + L"payload\\Setup_files-wrongpassword.zip");
  ASSERT_FALSE(payload.empty());
  const WORD language = ResourceLanguage(patched, L"SOURCE1");
  HANDLE update = BeginUpdateResourceW(patched.c_str(), FALSE);
  ASSERT_TRUE(update);
  ASSERT_TRUE(UpdateResourceW(update, RT_RCDATA, L"SOURCE1", language,
                              const_cast<char*>(payload.data()),
                              static_cast<DWORD>(payload.size())));
  ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
  g_installer = patched;
  InstallRun r;
  ASSERT_NO_FATAL_FAILURE(r.ToFolderPage());
  ASSERT_NO_FATAL_FAILURE(r.Install(false));
  r.ExpectFailure(L"Setup could not install the files of Telvoria PDF Viewer",
                  L"Программе установки не удалось установить файлы Telvoria PDF Viewer");
  DeleteFileW(patched.c_str());
}
