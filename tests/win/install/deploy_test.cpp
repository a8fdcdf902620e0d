// The installer as deployment tools run it: the switches their templates
// add (other installers' spellings among them), the exit codes scripts
// read, the log, and installations for all users of the machine.
#include <gtest/gtest.h>

#include <shlobj.h>

#include "Driver.h"
#include "InstallChecks.h"
#include "InstallState.h"
#include "SilentRuns.h"
#include "WizardTestSupport.h"

using namespace insttest;

namespace {

std::wstring CommonGroup() {
  return ShellFolder(CSIDL_COMMON_PROGRAMS) + L"\\Telvoria PDF Viewer\\";
}
std::wstring CommonDesktopLink() {
  return ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\" + kLinkName;
}

// The sample product's program, started from a folder of its own: a copy
// of the product that runs while the installer is started.
tldriver::Process StartViewerCopy(HWND& window) {
  const std::wstring folder = FreshFolder(L"tlviewer");
  const std::wstring exe = folder + L"TL_PDFViewer.exe";
  EXPECT_TRUE(CopyFileW((wiztest::BuildDir() + L"payload\\bin\\TL_PDFViewer.exe").c_str(),
                        exe.c_str(), FALSE));
  tldriver::Process viewer = tldriver::Launch(exe, L"", folder);
  EXPECT_TRUE(tldriver::WaitUntil(
      [&] { return (window = FindWindowByCaption(L"Telvoria PDF Viewer 4.0")) != nullptr; },
      20000))
      << "the product did not start";
  return viewer;
}

// The progress window of /SILENT: found while the run goes, asked to close
// (it must not), its style read.
struct ProgressWindowSeen {
  bool found = false;
  bool close_box = false;
};

Ended RunSilentWatchingProgress(const std::wstring& args, ProgressWindowSeen& seen) {
  const std::wstring exe = Installer();
  Ended ended;
  tldriver::Process p = tldriver::Launch(exe, args, exe.substr(0, exe.rfind(L'\\') + 1));
  if (!p.handle) return ended;
  for (DWORD waited = 0; waited < 120000; waited += 10) {
    for (HWND w : tldriver::TopWindows(p.pid)) {
      ended.window = true;
      if (tldriver::ClassOf(w) != L"TSilentProgressForm" || !IsWindowVisible(w)) continue;
      if (!seen.found) {
        seen.found = true;
        seen.close_box = (GetWindowLongW(w, GWL_STYLE) & WS_SYSMENU) != 0;
        wiztest::Screenshot(w, L"silent-progress");
        // As the close box, Alt+F4 or End task would ask.
        PostMessageW(w, WM_CLOSE, 0, 0);
        PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
    }
    if (AnyMessageBox()) ended.window = true;
    if (WaitForSingleObject(p.handle, 10) == WAIT_OBJECT_0) break;
  }
  ended.exit_code = tldriver::WaitExit(p, 0);
  tldriver::Close(p);
  return ended;
}

}  // namespace

// Command lines with their exit codes and the machine each leaves: an
// installation where one is expected (then removed again), else the
// machine as it was.
TEST(Deploy, CommandLinesWithExitCodesAndMachineStates) {
  const std::wstring apps = L"C:\\Apps\\";
  MakeFolders(WithoutTrailingSlash(apps));
  struct Case {
    const wchar_t* args;
    DWORD exit_code;
    const wchar_t* base;     // where the product is installed; nullptr: nowhere
    bool product_runs;       // a copy of the product runs meanwhile
    bool progress_window;    // /SILENT's window, which no close request ends
    const wchar_t* in_log;
  };
  const Case cases[] = {
      {L"/VERYSILENT /SUPPRESSMSGBOXES /NORESTART", 0, L"C:\\Program Files\\Telvoria\\", false,
       false, L"Mode: unattended, no window"},
      {L"/SUPPRESSMSGBOXES", 0, L"C:\\Program Files\\Telvoria\\", false, false,
       L"Shortcuts for: the current user"},
      {L"/SILENT /NORESTART", 0, L"C:\\Program Files\\Telvoria\\", false, true,
       L"Mode: unattended, the progress shown (/SILENT)"},
      {L"/S \"/DIR=C:\\Apps\\Telvoria PDF Viewer\"", 0, L"C:\\Apps\\", false, false,
       L"Installation folder: C:\\Apps\\Telvoria PDF Viewer\\\r\n"},
      {L"/VERYSILENT /DIR=C:\\Apps\\Viewer", 2, nullptr, false, false,
       L"Folder refused: the installation folder must be named \"Telvoria PDF Viewer\""},
      {L"/S /NOCLOSEAPPLICATIONS", 9, nullptr, true, false,
       L"Refused: Telvoria PDF Viewer is running and /NOCLOSEAPPLICATIONS was given"},
      {L"/S /CLOSEAPPLICATIONS", 0, L"C:\\Program Files\\Telvoria\\", true, false,
       L"Exit code 0 ("},
      {L"/S /NOCLOSEAPPLICATIONS", 0, L"C:\\Program Files\\Telvoria\\", false, false,
       L"Exit code 0 ("},
      {L"/S /ALLUSERS /CURRENTUSER", 2, nullptr, false, false,
       L"/ALLUSERS and /CURRENTUSER cannot be given together"},
  };
  const std::wstring quick_launch = QuickLaunchLink();
  MakeFolders(quick_launch.substr(0, quick_launch.rfind(L'\\')));
  const MachineState before = ReadMachineState({apps});
  const std::wstring log = TemporaryFolder() + L"deploy.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.args));
    DeleteFileW(log.c_str());
    HWND viewer_window = nullptr;
    tldriver::Process viewer;
    if (c.product_runs) viewer = StartViewerCopy(viewer_window);
    const std::wstring args = std::wstring(c.args) + L" \"/LOG=" + log + L"\"";
    ProgressWindowSeen seen;
    const Ended ended = c.progress_window ? RunSilentWatchingProgress(args, seen)
                                          : InstallSilently(args, !c.product_runs);
    EXPECT_EQ(ended.exit_code, c.exit_code);
    EXPECT_EQ(ended.window, c.progress_window) << "a window appeared, or none did";
    if (c.progress_window) {
      EXPECT_TRUE(seen.found) << "no progress window";
      EXPECT_FALSE(seen.close_box) << "the progress window has a close box";
    }
    const std::wstring text = ReadLog(log);
    ExpectInLog(text, c.in_log);
    ExpectInLog(text, L"Exit code " + std::to_wstring(c.exit_code) + L" (");
    if (c.product_runs) {
      // Ended by the run, or left running by /NOCLOSEAPPLICATIONS.
      const DWORD code = tldriver::WaitExit(viewer, c.exit_code == 0 ? 20000 : 0);
      EXPECT_EQ(code == STILL_ACTIVE, c.exit_code != 0);
      if (code == STILL_ACTIVE) {
        tldriver::PostClose(viewer_window);
        tldriver::WaitExit(viewer, 20000);
      }
      tldriver::Close(viewer);
    }
    if (c.base) {
      const std::wstring folder = std::wstring(c.base) + L"Telvoria PDF Viewer\\";
      ExpectPayloadInstalled(PayloadArchive(), c.base);
      ExpectStartMenuGroup(folder);
      ExpectLink(DesktopLink(), folder + L"TL_PDFViewer.exe", L"TL PDF Viewer", folder);
      ExpectUninstallEntry(folder);
      ExpectInLog(text, L"Private folder: " + TemporaryFolder() + L"TelvoriaSetup-");
      EXPECT_EQ(UninstallSilently(folder).exit_code, 0u);
    }
    EXPECT_EQ(ReadMachineState({apps}), before);
    EXPECT_TRUE(LeftoverTemporaryFolders().empty());
  }
}

// /LOG alone writes a new dated file into the temporary folder; /LOG=+file
// adds to what the file holds.
TEST(Deploy, LogInTheTemporaryFolderOrAppended) {
  const std::wstring dated = TemporaryFolder() + L"Telvoria Setup Log ";
  EXPECT_EQ(InstallSilently(L"/S /LOG /NOSUCHSWITCH").exit_code, 2u);
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((dated + L"*.txt").c_str(), &found);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << "no dated log in the temporary folder";
  FindClose(h);
  SYSTEMTIME t;
  GetLocalTime(&t);
  wchar_t name[64];
  wsprintfW(name, L"Telvoria Setup Log %04u-%02u-%02u #001.txt", t.wYear, t.wMonth, t.wDay);
  EXPECT_EQ(std::wstring(found.cFileName), name);
  ExpectInLog(ReadLog(TemporaryFolder() + found.cFileName),
              L"Wrong command line: Unknown argument: /NOSUCHSWITCH");
  // The next run takes the next number.
  EXPECT_EQ(InstallSilently(L"/S /LOG /NOSUCHSWITCH").exit_code, 2u);
  name[wcslen(name) - 5] = L'2';
  EXPECT_TRUE(Exists(TemporaryFolder() + name)) << Narrow(name);

  const std::wstring log = TemporaryFolder() + L"appended.log";
  WriteFileBytes(log, "an earlier line\r\n");
  EXPECT_EQ(InstallSilently(L"/S \"/LOG=+" + log + L"\" /NOSUCHSWITCH").exit_code, 2u);
  EXPECT_EQ(InstallSilently(L"/S \"/LOG=+" + log + L"\" /LANG=xx").exit_code, 2u);
  const std::wstring text = ReadLog(log);
  EXPECT_EQ(text.rfind(L"an earlier line\r\n", 0), 0u) << Narrow(text);
  ExpectInLog(text, L"Unknown argument: /NOSUCHSWITCH");
  ExpectInLog(text, L"/LANG= takes ru or en");
  EXPECT_NE(text.find(L"Exit code 2 ("), text.rfind(L"Exit code 2 (")) << "one run's lines only";
}

// An update names the files it replaced, and the log says whether the pin
// took (Wine offers no pin command).
TEST(Deploy, LogNamesReplacedFilesAndThePin) {
  MakeEarlierInstallation();
  const std::wstring log = TemporaryFolder() + L"update.log";
  ASSERT_EQ(InstallSilently(L"/S /LOG=" + log).exit_code, 0u);
  const std::wstring text = ReadLog(log);
  ExpectInLog(text, L"Replaced: " + kExe + L"\r\n");
  ExpectInLog(text, L"Private folder: " + TemporaryFolder() + L"TelvoriaSetup-");
  ExpectInLog(text, L"Taskbar pin: not made");
  ExpectInLog(text, L"Exit code 0 (");
  EXPECT_EQ(text.find(L"Replaced: " + kFolder + L"Uninstall.exe"), std::wstring::npos)
      << "a file the earlier installation did not have is named as replaced";
}

namespace {

// Another user's profile, as far as the shell's folders go: the running
// user's Start menu and desktop point elsewhere while it lives.
class OtherUsersShellFolders {
 public:
  OtherUsersShellFolders() {
    const std::wstring profile = FreshFolder(L"tlotheruser");
    for (const wchar_t* name : {L"Programs", L"Desktop"}) {
      Saved saved{name};
      saved.had = Read(name, saved.value);
      const std::wstring folder = profile + name;
      MakeFolders(folder);
      Write(name, folder);
      saved_.push_back(saved);
    }
  }
  ~OtherUsersShellFolders() {
    for (const Saved& s : saved_) {
      if (s.had)
        Write(s.name, s.value);
      else
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, s.name);
    }
  }

 private:
  static constexpr const wchar_t* kKey =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  struct Saved {
    const wchar_t* name;
    bool had = false;
    std::wstring value;
  };
  static bool Read(const wchar_t* name, std::wstring& value) {
    wchar_t data[1024] = {};
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ |
                                                        RRF_NOEXPAND,
                     nullptr, data, &size) != ERROR_SUCCESS)
      return false;
    value = data;
    return true;
  }
  static void Write(const wchar_t* name, const std::wstring& value) {
    RegSetKeyValueW(HKEY_CURRENT_USER, kKey, name, REG_EXPAND_SZ, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  std::vector<Saved> saved_;
};

}  // namespace

// /ALLUSERS: the Start-menu group and the desktop link go to the folders
// every user sees, nothing to the running user's profile but the settings
// file, no pin; the entry says so. Another user's uninstaller removes them,
// and the machine is as before.
TEST(Deploy, AllUsersLinksInTheCommonFoldersRemovedByAnotherUser) {
  ASSERT_FALSE(ShellFolder(CSIDL_COMMON_PROGRAMS).empty());
  ASSERT_FALSE(ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY).empty());
  ASSERT_NE(ShellFolder(CSIDL_COMMON_PROGRAMS), ShellFolder(CSIDL_PROGRAMS));
  const MachineState before = ReadMachineState();
  const std::wstring log = TemporaryFolder() + L"allusers.log";
  const Ended installed = InstallSilently(L"/VERYSILENT /ALLUSERS /LOG=" + log);
  EXPECT_EQ(installed.exit_code, 0u);
  EXPECT_FALSE(installed.window);
  ExpectPayloadInstalled();
  ExpectLink(CommonGroup() + kLinkName, kExe, L"TL PDF Viewer");
  ExpectLink(CommonGroup() + L"Uninstall.lnk", kFolder + L"Uninstall.exe",
             L"Uninstall TL PDF Viewer");
  ExpectLink(CommonDesktopLink(), kExe, L"TL PDF Viewer");
  EXPECT_FALSE(Exists(StartMenuGroup()));
  EXPECT_FALSE(Exists(DesktopLink()));
  EXPECT_FALSE(Exists(QuickLaunchLink()));
  ExpectUninstallEntry(kFolder);
  DWORD all_users = 0;
  EXPECT_TRUE(ReadMachineNumber(kUninstallKey, L"AllUsers", all_users));
  EXPECT_EQ(all_users, 1u);
  const std::wstring text = ReadLog(log);
  ExpectInLog(text, L"Shortcuts for: all users\r\n");
  ExpectInLog(text, L"taskbar pin: no");
  EXPECT_EQ(text.find(L"Taskbar pin requested"), std::wstring::npos);

  {
    OtherUsersShellFolders other_user;
    ASSERT_NE(ShellFolder(CSIDL_PROGRAMS).find(L"tlotheruser"), std::wstring::npos)
        << "the user's Start menu did not move: " << Narrow(ShellFolder(CSIDL_PROGRAMS));
    EXPECT_EQ(UninstallSilently(kFolder).exit_code, 0u);
    EXPECT_FALSE(Exists(CommonGroup()));
    EXPECT_FALSE(Exists(CommonDesktopLink()));
  }
  EXPECT_EQ(ReadMachineState(), before);
}
