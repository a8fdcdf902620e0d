// The installation run driven from outside, as a user would: the wizard's
// pages, Install, the completion state, then everything the run left on the
// machine read back for real (files against the payload archive, links
// through IShellLinkW, the uninstall key, the settings file), the launch of
// the product and its removal by the uninstaller. Failure paths end with a
// clear message and no false completion. Screenshots go to build/screens/.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "InstallChecks.h"
#include "InstallState.h"
#include "WizardWalk.h"

using namespace wiztest;
using namespace insttest;

namespace {

bool Russian() { return g_language == L"ru"; }
bool WindowsXP() { return g_winver == L"winxp"; }
const Texts& Language() { return Russian() ? kRussian : kEnglish; }
std::wstring ShotName(const std::wstring& what) {
  return L"install-" + g_language + L"-" + (g_winver.empty() ? L"win7" : g_winver) + L"-" + what;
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
  // A failed run: one clear message in the chosen language, then Exit only
  // and no completion line. The message's text is returned.
  std::wstring ExpectFailureState(const std::wstring& reason_en, const std::wstring& reason_ru,
                                   const std::wstring& shot = L"failure-message") {
    HWND box = WaitBox(w.process.pid, 60000);
    EXPECT_TRUE(box) << "no failure message";
    if (!box) return {};
    const std::wstring text = tldriver::MessageBoxText(box);
    EXPECT_NE(text.find(Russian() ? reason_ru : reason_en), std::wstring::npos)
        << Narrow(text);
    EXPECT_EQ(Text(box), Russian() ? L"Ошибка" : L"Error");
    EXPECT_NE(text.find(Russian() ? L"Изменения, внесённые программой установки, отменены."
                                  : L"The changes Setup made have been undone."),
              std::wstring::npos);
    Screenshot(box, ShotName(shot));
    Answer(box, IDOK);
    EXPECT_TRUE(WaitEnd());
    Screenshot(w.host, ShotName(L"failed"));
    EXPECT_EQ(Text(Child(p, ids::Text3)),
              Russian() ? L"Установка не выполнена" : L"Installation failed");
    // The page itself keeps saying what went wrong.
    HWND failure = Child(p, ids::FailureText);
    EXPECT_TRUE(Visible(failure));
    EXPECT_NE(Text(failure).find(Russian() ? reason_ru : reason_en), std::wstring::npos)
        << Narrow(Text(failure));
    EXPECT_FALSE(tldriver::Enabled(Child(p, ids::IPhoneButton2)));
    EXPECT_FALSE(Visible(Child(p, ids::Image1)));
    // No gauge near its end under "Installation failed".
    EXPECT_FALSE(Visible(Child(p, ids::ProgressBar1)));
    EXPECT_TRUE(LeftoverTemporaryFolders().empty());
    return text;
  }
  void ExitAfterFailure() {
    Click(Child(p, ids::IPhoneButton1));
    EXPECT_EQ(tldriver::WaitExit(w.process, 15000), 1u) << "failed, undone";
  }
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
    EXPECT_FALSE(Visible(Child(p, ids::ProgressBar1)));
    EXPECT_FALSE(MachineKeyExists(kUninstallKey));
    EXPECT_FALSE(Exists(SettingsFile()));
    EXPECT_TRUE(LeftoverTemporaryFolders().empty());
    Click(Child(p, ids::IPhoneButton1));
    EXPECT_EQ(tldriver::WaitExit(w.process, 15000), 1u) << "failed, undone";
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
  ExpectStartMenuGroup(kFolder);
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
  ExpectUninstallEntry(kFolder);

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
  ASSERT_NO_FATAL_FAILURE(UsePayload(BuildDir() + L"payload\\Setup_files-wrongpassword.zip"));
  InstallRun r;
  ASSERT_NO_FATAL_FAILURE(r.ToFolderPage());
  ASSERT_NO_FATAL_FAILURE(r.Install(false));
  r.ExpectFailure(L"Setup could not install the files of Telvoria PDF Viewer",
                  L"Программе установки не удалось установить файлы Telvoria PDF Viewer");
}

namespace {


std::wstring TemporaryFolderPath() {
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  return temp;
}

// The run under way: its private folder exists. A close request posted now
// is taken at the extraction's first buffer (writing the payload's copy
// takes no messages).
std::wstring WaitForRunFolder() {
  std::wstring folder;
  WaitUntil(
      [&] {
        for (const std::wstring& name : LeftoverTemporaryFolders())
          if (name.rfind(L"TelvoriaSetup-", 0) == 0) folder = TemporaryFolderPath() + name + L"\\";
        return !folder.empty();
      },
      30000);
  return folder;
}

// While the run holds the payload's copy, this process (another one) can
// neither read, change, replace nor remove it, and the folder's access
// list names only the Administrators group and the system.
void ExpectPayloadCopyOutOfReach(const std::wstring& folder) {
  const std::wstring archive = folder + L"Setup_files.zip";
  EXPECT_TRUE(Exists(archive));
  for (DWORD access : std::initializer_list<DWORD>{GENERIC_READ, GENERIC_WRITE, DELETE}) {
    HANDLE h = CreateFileW(archive.c_str(), access,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    const DWORD error = GetLastError();
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "opened for " << access;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    else EXPECT_TRUE(error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) << error;
  }
  EXPECT_FALSE(DeleteFileW(archive.c_str()));
  const std::wstring planted = TemporaryFolderPath() + L"planted.zip";
  WriteFileBytes(planted, "PK\x05\x06 planted");
  EXPECT_FALSE(MoveFileExW(planted.c_str(), archive.c_str(), MOVEFILE_REPLACE_EXISTING));
  DeleteFileW(planted.c_str());

  if (FileSystemKeepsAccessLists())
    EXPECT_EQ(DaclText(folder), L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)");
  else
    std::printf("note: this file system keeps no access lists; the folder's was not read back\n");
}

}  // namespace

// An integration step that throws (the settings file cannot be written: a
// folder stands in its place) after the files, links and uninstall entry
// are in place: everything of the run goes, the earlier installation's
// files, link and entry come back as they were.
TEST(Install, FailedStepPutsTheMachineBack) {
  MakeEarlierInstallation();
  MakeFolders(SettingsFile());
  const MachineState before = ReadMachineState();
  InstallRun r;
  ASSERT_NO_FATAL_FAILURE(r.ToFolderPage());
  ASSERT_NO_FATAL_FAILURE(r.Install(false));
  r.ExpectFailureState(L"Setup could not finish the installation.",
                       L"Программе установки не удалось завершить установку.");
  EXPECT_EQ(ReadMachineState(), before);
  EXPECT_EQ(ReadBytes(kExe), "old version");
  EXPECT_EQ(ReadLink(DesktopLink()).target, L"C:\\windows\\notepad.exe");
  EXPECT_FALSE(Exists(StartMenuGroup()));
  r.ExitAfterFailure();
}

// A file of the earlier installation held by another program: it is left
// alone, the failure names it in plain words, and every other file the run
// replaced gets its original bytes back.
TEST(Install, LockedFileFailsAndPutsTheMachineBack) {
  MakeEarlierInstallation();
  const MachineState before = ReadMachineState();
  HANDLE lock = CreateFileW((kFolder + L"assoc.exe").c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  InstallRun r;
  ASSERT_NO_FATAL_FAILURE(r.ToFolderPage());
  ASSERT_NO_FATAL_FAILURE(r.Install(false));
  const std::wstring text =
      r.ExpectFailureState(L"Setup could not install the files of Telvoria PDF Viewer",
                           L"Программе установки не удалось установить файлы Telvoria PDF Viewer");
  EXPECT_NE(text.find(Russian()
                          ? L"Telvoria PDF Viewer\\assoc.exe: файл открыт другой программой"
                          : L"Telvoria PDF Viewer\\assoc.exe: another program has the file open"),
            std::wstring::npos)
      << Narrow(text);
  CloseHandle(lock);
  EXPECT_EQ(ReadMachineState(), before);
  r.ExitAfterFailure();
}

// The taskbar button's Close mid-extraction asks; while the question is
// open the payload's copy is out of reach of other processes; Yes stops
// the extraction, puts the machine back and ends the installer.
TEST(Install, CancelDuringExtractionPutsTheMachineBack) {
  MakeEarlierInstallation();
  const MachineState before = ReadMachineState();
  ASSERT_NO_FATAL_FAILURE(UsePayload(LargePayloadArchive()));
  InstallRun r;
  ASSERT_NO_FATAL_FAILURE(r.ToFolderPage());
  ASSERT_NO_FATAL_FAILURE(r.Install(false));
  const std::wstring run_folder = WaitForRunFolder();
  ASSERT_FALSE(run_folder.empty()) << "the run did not start";
  HWND app = FindTop(r.w.process.pid, L"TApplication");
  ASSERT_TRUE(app);
  PostMessageW(app, WM_SYSCOMMAND, SC_CLOSE, 0);
  HWND box = WaitBox(r.w.process.pid, 60000);
  ASSERT_TRUE(box) << "the taskbar's Close asked nothing";
  EXPECT_EQ(tldriver::MessageBoxText(box), Language().question);
  EXPECT_EQ(Text(box), Russian() ? L"Подтверждение" : L"Confirm");
  Screenshot(nullptr, ShotName(L"cancel-question"));
  EXPECT_NE(Text(Child(r.p, ids::ProgressBar1)), L"100%") << "the question came after the run";
  ExpectPayloadCopyOutOfReach(run_folder);
  Answer(box, IDYES);
  EXPECT_EQ(tldriver::WaitExit(r.w.process, 60000), 8u) << "cancelled during the run";
  EXPECT_EQ(ReadMachineState(), before);
  EXPECT_EQ(ReadBytes(kExe), "old version");
  EXPECT_TRUE(LeftoverTemporaryFolders().empty());
}

// No resumes the run, which completes with every file; the Russian
// question reads right under a locale without Cyrillic. After completion
// End task (WM_CLOSE to the application window) asks as well.
TEST(Install, CancelQuestionNoResumesTheRun) {
  ASSERT_NO_FATAL_FAILURE(UsePayload(LargePayloadArchive()));
  InstallRun r;
  ASSERT_NO_FATAL_FAILURE(r.ToFolderPage());
  ASSERT_NO_FATAL_FAILURE(r.Install(false));
  ASSERT_FALSE(WaitForRunFolder().empty()) << "the run did not start";
  PostMessageW(r.w.host, WM_SYSCOMMAND, SC_CLOSE, 0);
  HWND box = WaitBox(r.w.process.pid, 60000);
  ASSERT_TRUE(box);
  EXPECT_EQ(tldriver::MessageBoxText(box), Language().question) << "ANSI code page " << GetACP();
  Screenshot(nullptr, ShotName(L"cancel-question"));
  Answer(box, IDNO);
  ASSERT_TRUE(r.WaitEnd()) << "the run did not go on";
  r.ExpectCompleted();
  ExpectPayloadInstalled(LargePayloadArchive());
  EXPECT_TRUE(LeftoverTemporaryFolders().empty());
  HWND app = FindTop(r.w.process.pid, L"TApplication");
  ASSERT_TRUE(app);
  PostMessageW(app, WM_CLOSE, 0, 0);
  box = WaitBox(r.w.process.pid, 20000);
  ASSERT_TRUE(box) << "End task asked nothing";
  EXPECT_EQ(tldriver::MessageBoxText(box), Language().question);
  Answer(box, IDYES);
  EXPECT_EQ(tldriver::WaitExit(r.w.process, 15000), 0u);
  // A completed installation stays.
  ExpectPayloadInstalled(LargePayloadArchive());
  EXPECT_TRUE(MachineKeyExists(kUninstallKey));
}

// A user whose application-data folder the system cannot name: the
// settings file and the quick-launch link are skipped with a report, and
// nothing lands in the drive's root in their place.
TEST(Install, UnknownApplicationDataFolderIsSkippedWithAReport) {
  const wchar_t* kUserShellFolders =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  const wchar_t* kShellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  const std::wstring missing = L"Q:\\No such drive\\AppData";
  for (const wchar_t* key : {kUserShellFolders, kShellFolders})
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppData", REG_SZ, missing.c_str(),
                              static_cast<DWORD>((missing.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  wchar_t probe[MAX_PATH] = {};
  if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, probe)) &&
      probe[0])
    GTEST_SKIP() << "the system still names the application-data folder: " << Narrow(probe);
  InstallRun r;
  ASSERT_NO_FATAL_FAILURE(r.ToFolderPage());
  ASSERT_NO_FATAL_FAILURE(r.Install(false));
  HWND box = WaitBox(r.w.process.pid, 60000);
  ASSERT_TRUE(box) << "no report of the skipped steps";
  const std::wstring text = tldriver::MessageBoxText(box);
  EXPECT_NE(text.find(Russian() ? L"Файл настроек не записан" : L"The settings file was not written"),
            std::wstring::npos)
      << Narrow(text);
  if (WindowsXP())
    EXPECT_NE(text.find(Russian() ? L"Ярлык быстрого запуска не создан"
                                  : L"The quick-launch shortcut was not created"),
              std::wstring::npos)
        << Narrow(text);
  Screenshot(box, ShotName(L"skipped-steps"));
  Answer(box, IDOK);
  ASSERT_TRUE(r.WaitEnd());
  r.ExpectCompleted();
  ExpectPayloadInstalled();
  for (const wchar_t* root : {L"C:\\Telvoria", L"C:\\Microsoft", L"\\Telvoria", L"\\Microsoft"})
    EXPECT_FALSE(Exists(root)) << Narrow(root);
}

// The folder page proposes the folder the product is installed in; Install
// with another folder, or with one too long for the product's paths, says
// why on the page and changes nothing.
TEST(Install, FolderPageProposesTheInstalledFolderAndRefusesOthers) {
  const std::wstring installed = L"C:\\Apps\\Telvoria PDF Viewer\\";
  MakeFolders(WithoutTrailingSlash(installed));
  ASSERT_TRUE(CopyFileW((BuildDir() + L"payload\\bin\\Uninstall.exe").c_str(),
                        (installed + L"Uninstall.exe").c_str(), FALSE));
  const std::wstring location = installed;
  RegSetKeyValueW(HKEY_LOCAL_MACHINE, kUninstallKey.c_str(), L"InstallLocation", REG_SZ,
                  location.c_str(), static_cast<DWORD>((location.size() + 1) * sizeof(wchar_t)));
  const std::wstring other = L"C:\\Other";
  MakeFolders(other);
  std::wstring long_folder = L"C:\\tllong";
  while (long_folder.size() < 200) long_folder += L"\\" + std::wstring(50, L'x');
  MakeFolders(long_folder);
  const MachineState before = ReadMachineState({L"C:\\Apps\\", L"C:\\Other\\"});

  InstallRun r;
  ASSERT_NO_FATAL_FAILURE(r.ToFolderPage());
  HWND edit = Child(r.w.folder_page, ids::spDirectoryEdit);
  EXPECT_EQ(Text(edit), installed);
  struct Case {
    std::wstring chosen;
    const wchar_t* english;
    const wchar_t* russian;
  };
  const Case cases[] = {
      {other, L"Telvoria PDF Viewer is already installed in \"C:\\Apps\\Telvoria PDF Viewer\\\"",
       L"Telvoria PDF Viewer уже установлен в папку «C:\\Apps\\Telvoria PDF Viewer\\»"},
      {long_folder, L"The folder's path is too long", L"Путь к папке слишком длинный"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.chosen));
    ASSERT_NO_FATAL_FAILURE(SelectFolderInDialog(r.w, Language(), c.chosen, false));
    EXPECT_EQ(Text(edit), c.chosen + L"\\Telvoria PDF Viewer\\");
    Click(Child(r.w.folder_page, ids::IPhoneButton2));
    HWND box = WaitBox(r.w.process.pid, 20000);
    ASSERT_TRUE(box) << "Install said nothing";
    const std::wstring text = tldriver::MessageBoxText(box);
    EXPECT_NE(text.find(Russian() ? c.russian : c.english), std::wstring::npos) << Narrow(text);
    Screenshot(box, ShotName(L"folder-refused"));
    Answer(box, IDOK);
    Sleep(300);
    EXPECT_TRUE(Visible(r.w.folder_box));
    EXPECT_FALSE(Visible(r.w.progress_box));
    EXPECT_TRUE(LeftoverTemporaryFolders().empty());
  }
  r.w.CancelAndQuit(r.w.folder_page);
  EXPECT_EQ(ReadMachineState({L"C:\\Apps\\", L"C:\\Other\\"}), before);
}
