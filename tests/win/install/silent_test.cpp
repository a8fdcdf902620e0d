// The unattended installation and removal, run as an administrator's
// script would: "TelvoriaSetup.exe /S ..." and the uninstall entry's
// QuietUninstallString, their exit codes and logs, no window at any time,
// and the machine read back before and after.
#include <gtest/gtest.h>

#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cwchar>

#include "Driver.h"
#include "InstallChecks.h"
#include "InstallState.h"
#include "SilentRuns.h"
#include "WizardTestSupport.h"

using namespace insttest;

namespace {

int SystemLanguageValue() {
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN ? 0 : 1;
}

bool WindowsXP() { return wiztest::g_winver == L"winxp"; }

}  // namespace

// /S with nothing else: the default folder and options, the system's
// language; the quiet uninstall then leaves the machine as it was.
TEST(Silent, InstallsWithDefaultsAndUninstallsWithoutATrace) {
  // Windows has this folder; the installer never creates it.
  const std::wstring quick_launch = QuickLaunchLink();
  MakeFolders(quick_launch.substr(0, quick_launch.rfind(L'\\')));
  const MachineState before = ReadMachineState();
  const std::wstring log = TemporaryFolder() + L"silent setup.log";
  const Ended installed = InstallSilently(L"/S \"/LOG=" + log + L"\"");
  EXPECT_EQ(installed.exit_code, 0u);
  EXPECT_FALSE(installed.window) << "a window appeared";

  ExpectPayloadInstalled();
  ExpectStartMenuGroup(kFolder);
  ExpectLink(DesktopLink(), kExe, L"TL PDF Viewer");
  if (WindowsXP())
    ExpectLink(QuickLaunchLink(), kExe, L"Telvoria PDF Viewer");
  else
    EXPECT_FALSE(Exists(QuickLaunchLink()));
  ExpectUninstallEntry(kFolder);
  EXPECT_EQ(GetPrivateProfileIntW(L"main", L"lang", -1, SettingsFile().c_str()),
            SystemLanguageValue());
  EXPECT_TRUE(Exists(kFolder + L"desktop.ini"));
  EXPECT_TRUE(LeftoverTemporaryFolders().empty());

  const std::wstring text = ReadLog(log);
  ExpectInLog(text, L"Installation folder: " + kFolder + L"\r\n");
  ExpectInLog(text, SystemLanguageValue() == 0 ? L"Language: Russian" : L"Language: English");
  ExpectInLog(text, WindowsXP() ? L"quick-launch shortcut: yes; taskbar pin: no"
                                : L"quick-launch shortcut: no; taskbar pin: yes");
  ExpectInLog(text, L"Link created: " + DesktopLink() + L"\r\n");
  ExpectInLog(text, L"Uninstall entry written: HKEY_LOCAL_MACHINE\\" + kUninstallKey);
  ExpectInLog(text, L"Settings file written: " + SettingsFile());
  ExpectInLog(text, L"Installed into " + kFolder + L"\r\nExit code 0 (");

  const Ended removed = UninstallSilently(kFolder);
  EXPECT_EQ(removed.exit_code, 0u);
  EXPECT_FALSE(removed.window) << "a window appeared";
  EXPECT_EQ(ReadMachineState(), before);
  EXPECT_FALSE(MachineKeyExists(kUninstallKey));
}

// /D= with spaces and Cyrillic, unquoted and last; links turned off; the
// system's language (Russian where the test runs under a Russian locale).
TEST(Silent, FolderWithSpacesAndCyrillicAndOptionsOff) {
  const std::wstring base = L"C:\\Мои программы\\Папка с пробелами\\";
  const std::wstring folder = base + L"Telvoria PDF Viewer\\";
  MakeFolders(WithoutTrailingSlash(base));
  const MachineState before = ReadMachineState({base});
  const std::wstring log = TemporaryFolder() + L"журнал установки.log";
  const Ended installed = InstallSilently(L"/S /NODESKTOP /nostartmenu /NOPIN \"/LOG=" + log +
                                          L"\" /D=" + WithoutTrailingSlash(base));
  EXPECT_EQ(installed.exit_code, 0u);
  EXPECT_FALSE(installed.window) << "a window appeared";
  ExpectPayloadInstalled(PayloadArchive(), base);
  EXPECT_FALSE(Exists(kFolder));
  EXPECT_FALSE(Exists(DesktopLink()));
  EXPECT_FALSE(Exists(StartMenuGroup()));
  ExpectUninstallEntry(folder);
  if (SystemLanguageValue() != 0)
    std::printf("note: the system's language is not Russian here (LC_ALL=%s)\n",
                getenv("LC_ALL") ? getenv("LC_ALL") : "");
  EXPECT_EQ(GetPrivateProfileIntW(L"main", L"lang", -1, SettingsFile().c_str()),
            SystemLanguageValue());
  const std::wstring text = ReadLog(log);
  ExpectInLog(text, L"Installation folder: " + folder + L"\r\n");
  ExpectInLog(text, L"Start-menu group: no; desktop shortcut: no");
  ExpectInLog(text, L"taskbar pin: no");
  ExpectInLog(text, L"Exit code 0 (");

  const Ended removed = UninstallSilently(folder);
  EXPECT_EQ(removed.exit_code, 0u);
  EXPECT_FALSE(removed.window);
  // The folder named by /D= is the administrator's: it stays, empty.
  EXPECT_EQ(ReadMachineState({base}), before);
}

// A wrong command line changes nothing: exit code 2, the reason in the log
// and, only without /S, in a message box.
TEST(Silent, WrongArgumentsChangeNothing) {
  struct Case {
    const wchar_t* args;
    bool silent;
    const wchar_t* reason;
  };
  const Case cases[] = {
      {L"/S /FOO", true, L"Unknown argument: /FOO"},
      {L"/S /LANG=xx", true, L"/LANG= takes ru or en, not \"xx\"."},
      {L"/S /D=C:\\Apps /NOPIN", true, L"/D= must be the last argument"},
      {L"/S /D=", true, L"/D= names no folder"},
      {L"/S /D=Apps", true, L"/D= needs a full path"},
      {L"/FOO", false, L"Unknown argument: /FOO"},
      {L"/NODESKTOP", false, L"add /S"},
  };
  const MachineState before = ReadMachineState();
  const std::wstring log = TemporaryFolder() + L"wrong.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.args));
    DeleteFileW(log.c_str());
    const std::wstring exe = Installer();
    tldriver::Process p = tldriver::Launch(exe, L"\"/LOG=" + log + L"\" " + c.args,
                                           exe.substr(0, exe.rfind(L'\\') + 1));
    ASSERT_TRUE(p.handle);
    if (c.silent) {
      for (DWORD waited = 0; waited < 60000; waited += 20) {
        EXPECT_TRUE(tldriver::TopWindows(p.pid).empty()) << "a window appeared";
        if (WaitForSingleObject(p.handle, 20) == WAIT_OBJECT_0) break;
      }
    } else {
      HWND box = tldriver::WaitForMessageBox(p.pid, 30000);
      ASSERT_TRUE(box) << "no message";
      const std::wstring text = tldriver::MessageBoxText(box);
      EXPECT_NE(text.find(c.reason), std::wstring::npos) << Narrow(text);
      EXPECT_NE(text.find(L"/D=<folder>"), std::wstring::npos) << "no word on the switches";
      wiztest::Answer(box, IDOK);
    }
    EXPECT_EQ(tldriver::WaitExit(p, 30000), 2u);
    tldriver::Close(p);
    const std::wstring text = ReadLog(log);
    ExpectInLog(text, L"\r\nWrong command line: ");
    ExpectInLog(text, c.reason);
    ExpectInLog(text, L"Exit code 2 (");
    EXPECT_EQ(ReadMachineState(), before);
    EXPECT_TRUE(LeftoverTemporaryFolders().empty());
  }
}

// A run that fails (the settings file cannot be written: a folder stands
// in its place) puts the earlier installation back, exits with 1 and says
// why in the log.
TEST(Silent, FailedRunPutsTheMachineBack) {
  MakeEarlierInstallation();
  MakeFolders(SettingsFile());
  const MachineState before = ReadMachineState();
  const std::wstring log = TemporaryFolder() + L"failed.log";
  const Ended ended = InstallSilently(L"/S /LANG=ru /LOG=" + log);
  EXPECT_EQ(ended.exit_code, 1u);
  EXPECT_FALSE(ended.window);
  EXPECT_EQ(ReadMachineState(), before);
  EXPECT_EQ(ReadBytes(kExe), "old version");
  EXPECT_TRUE(LeftoverTemporaryFolders().empty());
  const std::wstring text = ReadLog(log);
  ExpectInLog(text, L"Language: Russian");
  ExpectInLog(text, L"Failed: Setup could not finish the installation.");
  ExpectInLog(text, L"pdfviewer.pvr");
  ExpectInLog(text, L"The changes Setup made have been undone.");
  ExpectInLog(text, L"Exit code 1 (");
}

// A Windows version the installer does not support: refused, exit code 3.
TEST(Silent, OldWindowsIsRefused) {
  const MachineState before = ReadMachineState();
  const std::wstring log = TemporaryFolder() + L"refused.log";
  const Ended ended = InstallSilently(L"/S /LOG=" + log);
  EXPECT_EQ(ended.exit_code, 3u);
  EXPECT_FALSE(ended.window);
  EXPECT_EQ(ReadMachineState(), before);
  ExpectInLog(ReadLog(log), L"Refused: Windows 2000 is not supported.");
}

// The uninstaller takes no argument but /S; in a folder that is not the
// registered installation /S refuses with 3. Nothing changes.
TEST(Silent, UninstallerRefusesWrongArgumentsAndForeignFolders) {
  const std::wstring folder = FreshFolder(L"tlforeign");
  const std::wstring exe = folder + L"Uninstall.exe";
  ASSERT_TRUE(CopyFileW((wiztest::BuildDir() + L"payload\\bin\\Uninstall.exe").c_str(),
                        exe.c_str(), FALSE));
  WriteFileBytes(folder + L"TL_PDFViewer.exe", "someone's program");
  const MachineState before = ReadMachineState({folder});
  struct Case {
    const wchar_t* args;
    DWORD exit_code;
  };
  for (const Case& c : {Case{L"/S /X", 2}, Case{L"/X /S", 2}, Case{L"/S", 3}}) {
    SCOPED_TRACE(Narrow(c.args));
    const Ended ended = RunWatched(exe, c.args, folder);
    EXPECT_EQ(ended.exit_code, c.exit_code);
    EXPECT_FALSE(ended.window) << "a window appeared";
    EXPECT_EQ(ReadMachineState({folder}), before);
  }
  tldriver::Process p = tldriver::Launch(exe, L"/X", folder);
  HWND box = tldriver::WaitForMessageBox(p.pid, 30000);
  ASSERT_TRUE(box) << "no message for a wrong argument";
  EXPECT_NE(tldriver::MessageBoxText(box).find(L"Unknown command-line arguments: /X"),
            std::wstring::npos)
      << Narrow(tldriver::MessageBoxText(box));
  wiztest::Answer(box, IDOK);
  EXPECT_EQ(tldriver::WaitExit(p, 30000), 2u);
  tldriver::Close(p);
  EXPECT_EQ(ReadMachineState({folder}), before);
}

// A log that cannot be created is a wrong command line too: nothing is
// done, and with /S no window says so.
TEST(Silent, LogThatCannotBeCreatedChangesNothing) {
  const MachineState before = ReadMachineState();
  const Ended ended = InstallSilently(L"/S \"/LOG=C:\\No such folder\\setup.log\"");
  EXPECT_EQ(ended.exit_code, 2u);
  EXPECT_FALSE(ended.window);
  EXPECT_EQ(ReadMachineState(), before);
}

// The quiet removal while the product runs removes nothing (4); with a
// file of the product held open it removes what it can and keeps the entry
// and the uninstaller for another try (1); the retry then removes the rest.
TEST(Silent, UninstallerLeavesARunningProductAndRetries) {
  const MachineState before = ReadMachineState();
  ASSERT_EQ(InstallSilently(L"/S").exit_code, 0u);
  const MachineState installed = ReadMachineState();

  tldriver::Process viewer = tldriver::Launch(kExe, L"", kFolder);
  ASSERT_TRUE(viewer.handle);
  HWND window = nullptr;
  ASSERT_TRUE(tldriver::WaitUntil(
      [&] { return (window = FindWindowByCaption(L"Telvoria PDF Viewer 4.0")) != nullptr; },
      20000))
      << "the product did not start";
  const std::wstring uninstaller = kFolder + L"Uninstall.exe";
  Ended ended = RunWatched(uninstaller, L"/S", kFolder);
  EXPECT_EQ(ended.exit_code, 4u);
  EXPECT_FALSE(ended.window);
  EXPECT_EQ(ReadMachineState(), installed);
  tldriver::PostClose(window);
  EXPECT_EQ(tldriver::WaitExit(viewer, 20000), 0u);
  tldriver::Close(viewer);

  HANDLE lock = CreateFileW((kFolder + L"assoc.exe").c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  ended = RunWatched(uninstaller, L"/S", kFolder);
  EXPECT_EQ(ended.exit_code, 1u);
  EXPECT_FALSE(ended.window);
  EXPECT_TRUE(Exists(kFolder + L"assoc.exe"));
  EXPECT_FALSE(Exists(kExe));
  EXPECT_TRUE(Exists(uninstaller)) << "the uninstaller is how the user tries again";
  EXPECT_TRUE(MachineKeyExists(kUninstallKey));
  CloseHandle(lock);

  ended = UninstallSilently(kFolder);
  EXPECT_EQ(ended.exit_code, 0u);
  EXPECT_FALSE(ended.window);
  EXPECT_EQ(ReadMachineState(), before);
}

namespace {

// The most characters a base folder (ending in '\') may have: the payload's
// longest path below it, or the folder icon's file, stays within 259.
size_t LongestBaseFolder() {
  size_t longest = std::wstring(L"Telvoria PDF Viewer\\desktop.ini").size();
  for (const PayloadEntry& entry : ReadZipDirectory(PayloadArchive()))
    longest = std::max(longest, entry.name.size());
  return 259 - longest;
}

// A folder below `root` (ending in '\') of exactly `length` characters
// with its trailing '\'.
std::wstring FolderOfLength(const std::wstring& root, size_t length) {
  std::wstring folder = root;
  while (folder.size() + 1 < length) {
    const size_t room = length - folder.size() - 1;
    // Names of at most 60 characters, none shorter than 2.
    const size_t name = room > 62 ? 60 : room;
    folder += std::wstring(name, L'x') + L"\\";
  }
  return folder;
}

}  // namespace

// Folders the product cannot live with are refused before anything
// changes (exit code 2, the reason in the log, no engine message number);
// one at the length limit is installed and removed again.
TEST(Silent, FoldersTheProductCannotLiveWithAreRefused) {
  const std::wstring root = L"C:\\tlfolders\\";
  MakeFolders(WithoutTrailingSlash(root));
  const size_t limit = LongestBaseFolder();
  ASSERT_GT(limit, root.size() + 10);
  const std::wstring at_limit = FolderOfLength(root, limit);
  const std::wstring too_long = FolderOfLength(root, limit + 1);
  ASSERT_EQ(at_limit.size(), limit);
  ASSERT_EQ(too_long.size(), limit + 1);
  struct Case {
    std::wstring folder;  // as /D= gives it
    DWORD exit_code;
    const wchar_t* reason;
  };
  const Case cases[] = {
      {root + L"Dotted.", 2, L"A folder name cannot end in a dot or a space: \"Dotted.\""},
      {root + L"Spaced \\Sub", 2, L"A folder name cannot end in a dot or a space: \"Spaced \""},
      {root + L"Two.\\Sub", 2, L"A folder name cannot end in a dot or a space: \"Two.\""},
      {root + L"CON", 2, L"\"CON\" is a name Windows keeps for a device"},
      {root + L"NUL\\x", 2, L"\"NUL\" is a name Windows keeps for a device"},
      {root + L"com1.txt", 2, L"\"com1.txt\" is a name Windows keeps for a device"},
      {root + L"Lpt9 \\x", 2, L"\"Lpt9 \""},
      {WithoutTrailingSlash(too_long), 2, L"The folder's path is too long"},
      {std::wstring(L"C:\\") + std::wstring(300, L'y') + L"\\" + std::wstring(110, L'z'), 2,
       L"The folder's path is too long"},
      {WithoutTrailingSlash(at_limit), 0, nullptr},
  };
  const MachineState before = ReadMachineState({root});
  const std::wstring log = TemporaryFolder() + L"folders.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.folder) + " (" + std::to_string(c.folder.size()) + " characters)");
    DeleteFileW(log.c_str());
    const Ended ended = InstallSilently(L"\"/LOG=" + log + L"\" /S /D=" + c.folder);
    EXPECT_EQ(ended.exit_code, c.exit_code);
    EXPECT_FALSE(ended.window) << "a window appeared";
    const std::wstring text = ReadLog(log);
    if (c.reason) {
      ExpectInLog(text, L"Folder refused: ");
      ExpectInLog(text, c.reason);
      EXPECT_EQ(ReadMachineState({root}), before);
    } else {
      const std::wstring folder = at_limit + L"Telvoria PDF Viewer\\";
      ExpectPayloadInstalled(PayloadArchive(), at_limit);
      ExpectLink(DesktopLink(), folder + L"TL_PDFViewer.exe", L"TL PDF Viewer", folder);
      ExpectStartMenuGroup(folder);
      EXPECT_TRUE(Exists(folder + L"desktop.ini"));
      const Ended removed = UninstallSilently(folder);
      EXPECT_EQ(removed.exit_code, 0u);
      EXPECT_FALSE(Exists(DesktopLink()));
      EXPECT_FALSE(MachineKeyExists(kUninstallKey));
      // The folders /D= named stay, empty: they are the administrator's.
      EXPECT_TRUE(Exists(at_limit));
      EXPECT_FALSE(Exists(folder));
    }
    // No engine message number without plain words.
    EXPECT_EQ(text.find(L"[252"), std::wstring::npos) << Narrow(text);
    EXPECT_TRUE(LeftoverTemporaryFolders().empty());
  }
}

// One uninstall entry per product: an installed product is updated where
// it is, and /D= naming another folder is refused (2) with the reason.
TEST(Silent, SecondInstallationGoesWhereTheFirstIs) {
  const std::wstring base = L"C:\\Apps\\";
  const std::wstring folder = base + L"Telvoria PDF Viewer\\";
  MakeFolders(WithoutTrailingSlash(base));
  const MachineState before = ReadMachineState({base});
  ASSERT_EQ(InstallSilently(L"/S /D=C:\\Apps").exit_code, 0u);
  ExpectUninstallEntry(folder);

  const std::wstring log = TemporaryFolder() + L"second.log";
  Ended ended = InstallSilently(L"/S \"/LOG=" + log + L"\"");
  EXPECT_EQ(ended.exit_code, 0u);
  ExpectInLog(ReadLog(log), L"Installation folder: " + folder + L"\r\n");
  EXPECT_FALSE(Exists(kFolder));
  ExpectUninstallEntry(folder);
  // Read after the update: its links were made again, and a link keeps its
  // target's times.
  const MachineState installed = ReadMachineState({base});

  ended = InstallSilently(L"/S \"/LOG=" + log + L"\" /D=C:\\Other");
  EXPECT_EQ(ended.exit_code, 2u);
  EXPECT_FALSE(ended.window);
  const std::wstring text = ReadLog(log);
  ExpectInLog(text, L"Folder refused: Telvoria PDF Viewer is already installed in \"" + folder +
                        L"\". Setup updates it there only; to install it into another folder, "
                        L"remove the installed copy first.");
  ExpectInLog(text, L"Exit code 2 (");
  EXPECT_FALSE(Exists(L"C:\\Other\\"));
  const MachineState after = ReadMachineState({base});
  EXPECT_EQ(after, installed) << StateDifference(installed, after);

  EXPECT_EQ(UninstallSilently(folder).exit_code, 0u);
  EXPECT_EQ(ReadMachineState({base}), before);
}

namespace {

// The uninstaller's temporary copies left in the temporary folder.
std::vector<std::wstring> UninstallerCopies() {
  std::vector<std::wstring> found;
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW((TemporaryFolder() + L"TLUninstall-*").c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return found;
  do found.push_back(data.cFileName);
  while (FindNextFileW(h, &data));
  FindClose(h);
  return found;
}

}  // namespace

// The uninstaller's temporary copy goes when its run ends: at once when it
// refused, else with the next run of the uninstaller (not only at the next
// restart, which some machines rarely see).
TEST(Silent, UninstallerLeavesNoTemporaryCopies) {
  ASSERT_EQ(InstallSilently(L"/S").exit_code, 0u);
  ASSERT_TRUE(UninstallerCopies().empty());
  tldriver::Process viewer = tldriver::Launch(kExe, L"", kFolder);
  ASSERT_TRUE(viewer.handle);
  HWND window = nullptr;
  ASSERT_TRUE(tldriver::WaitUntil(
      [&] { return (window = FindWindowByCaption(L"Telvoria PDF Viewer 4.0")) != nullptr; },
      20000));
  // Refused (the product runs): the copy is gone when the run ends.
  const std::wstring uninstaller = kFolder + L"Uninstall.exe";
  EXPECT_EQ(RunWatched(uninstaller, L"/S", kFolder).exit_code, 4u);
  EXPECT_TRUE(UninstallerCopies().empty()) << Narrow(UninstallerCopies().front());
  tldriver::PostClose(window);
  EXPECT_EQ(tldriver::WaitExit(viewer, 20000), 0u);
  tldriver::Close(viewer);

  // Removed: the copy deletes the installation's uninstaller after it has
  // ended, and then ends itself; the next run of an uninstaller (here one
  // that refuses a foreign folder) removes it.
  EXPECT_EQ(UninstallSilently(kFolder).exit_code, 0u);
  ASSERT_TRUE(tldriver::WaitUntil([] { return !AnUninstallerRuns(); }, 30000));
  const std::wstring foreign = FreshFolder(L"tlforeign");
  ASSERT_TRUE(CopyFileW((wiztest::BuildDir() + L"payload\\bin\\Uninstall.exe").c_str(),
                        (foreign + L"Uninstall.exe").c_str(), FALSE));
  EXPECT_EQ(RunWatched(foreign + L"Uninstall.exe", L"/S", foreign).exit_code, 3u);
  EXPECT_TRUE(UninstallerCopies().empty()) << Narrow(UninstallerCopies().front());
}
