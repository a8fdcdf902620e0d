// Two runs at once, in every order: a wizard, an unattended installation
// and the uninstaller each find the one already running and end without
// changing anything; the one running goes on undisturbed. The first run is
// held where it stands for as long as the test needs: a wizard at its
// language form, the uninstaller at its question, an unattended run in the
// middle of a large payload (checked to be still running afterwards).
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include "Driver.h"
#include "InstallChecks.h"
#include "InstallState.h"
#include "SilentRuns.h"
#include "WizardTestSupport.h"

using namespace insttest;

namespace {

bool SystemLanguageIsRussian() { return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN; }

// What a second wizard says before it ends.
void ExpectWizardRefused() {
  std::wstring folder;
  tldriver::Process second = wiztest::StartInstaller(&folder);
  ASSERT_TRUE(second.handle);
  HWND box = tldriver::WaitForMessageBox(second.pid, 30000);
  ASSERT_TRUE(box) << "the second wizard said nothing";
  const std::wstring text = tldriver::MessageBoxText(box);
  EXPECT_NE(text.find(SystemLanguageIsRussian()
                          ? L"Сейчас уже идёт установка или удаление Telvoria PDF Viewer."
                          : L"Another installation or removal of Telvoria PDF Viewer is running."),
            std::wstring::npos)
      << Narrow(text);
  EXPECT_FALSE(tldriver::WaitForWindow(second.pid, L"TLanguageForm", L"", 0))
      << "the second wizard showed its language form";
  wiztest::Answer(box, IDOK);
  EXPECT_EQ(tldriver::WaitExit(second, 30000), 6u) << "another run is going";
  tldriver::Close(second);
}

// A second unattended run: exit code 6, the reason in its log, no window
// (`boxes_elsewhere`: another program shows a message box meanwhile, so
// only the run's own windows are looked for).
void ExpectSilentRefused(bool boxes_elsewhere = false) {
  const std::wstring log = TemporaryFolder() + L"second.log";
  const Ended second = InstallSilently(L"/S \"/LOG=" + log + L"\"", !boxes_elsewhere);
  EXPECT_EQ(second.exit_code, 6u);
  EXPECT_FALSE(second.window) << "a window appeared";
  const std::wstring text = ReadLog(log);
  ExpectInLog(text, L"Refused: another installation or removal of Telvoria PDF Viewer is running; "
                    L"nothing was done.\r\nExit code 6 (");
  EXPECT_EQ(text.find(L"Windows:"), std::wstring::npos) << "the second run went on";
}

// The wizard at its language form: it holds the machine's run.
struct WizardAtLanguageForm {
  tldriver::Process process;
  HWND form = nullptr;
  WizardAtLanguageForm() {
    process = wiztest::StartInstaller();
    form = tldriver::WaitForWindow(process.pid, L"TLanguageForm", L"", 30000);
  }
  // Closing the language form ends the wizard.
  void Quit() {
    tldriver::PostClose(form);
    EXPECT_EQ(tldriver::WaitExit(process, 30000), 7u) << "left before the run";
    tldriver::Close(process);
  }
};

// Stops or resumes every thread of a process: the unattended run is held
// where it stands, its mutex with it.
void SuspendProcess(DWORD pid, bool suspend) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != pid) continue;
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
    if (!thread) continue;
    EXPECT_NE(suspend ? SuspendThread(thread) : ResumeThread(thread), static_cast<DWORD>(-1));
    CloseHandle(thread);
  }
  CloseHandle(snapshot);
}

}  // namespace

// The wizard first, then a second wizard, an unattended installation and
// the quiet uninstall of an installed product: all three refused.
TEST(SingleRun, WizardFirst) {
  ASSERT_EQ(InstallSilently(L"/S").exit_code, 0u);
  const MachineState installed = ReadMachineState();
  WizardAtLanguageForm first;
  ASSERT_TRUE(first.form) << "the first wizard did not start";
  ExpectWizardRefused();
  ExpectSilentRefused();
  const Ended removal = RunWatched(kFolder + L"Uninstall.exe", L"/S", kFolder);
  EXPECT_EQ(removal.exit_code, 6u);
  EXPECT_FALSE(removal.window) << "a window appeared";
  EXPECT_EQ(ReadMachineState(), installed);
  first.Quit();
  // Free again once it has ended.
  EXPECT_EQ(UninstallSilently(kFolder).exit_code, 0u);
}

// The uninstaller first, at its question: a wizard and an unattended
// installation are refused; the uninstaller then still works.
TEST(SingleRun, UninstallerFirst) {
  const MachineState before = ReadMachineState();
  ASSERT_EQ(InstallSilently(L"/S").exit_code, 0u);
  const MachineState installed = ReadMachineState();
  tldriver::Process removal = tldriver::Launch(kFolder + L"Uninstall.exe", L"", kFolder);
  ASSERT_TRUE(removal.handle);
  HWND question = tldriver::WaitForMessageBox(removal.pid, 30000);
  ASSERT_TRUE(question) << "the uninstaller asked nothing";
  ExpectWizardRefused();
  ExpectSilentRefused(true);
  EXPECT_EQ(ReadMachineState(), installed);
  wiztest::Answer(question, IDYES);
  EXPECT_EQ(tldriver::WaitExit(removal, 30000), 0u);
  tldriver::Close(removal);
  // The copy reports the removal.
  HWND report = nullptr;
  ASSERT_TRUE(tldriver::WaitUntil(
      [&] {
        for (HWND w : tldriver::TopWindows(0))
          if (tldriver::ClassOf(w) == L"#32770") report = w;
        return report != nullptr;
      },
      60000))
      << "the removal reported nothing";
  wiztest::Answer(report, IDOK);
  EXPECT_TRUE(tldriver::WaitUntil([&] { return ReadMachineState() == before; }, 30000));
}

// An unattended run first, caught in the middle of a large payload and
// held there: a second unattended run and a wizard are refused, and the
// first, let go, completes.
TEST(SingleRun, SilentFirst) {
  ASSERT_NO_FATAL_FAILURE(UsePayload(LargePayloadArchive()));
  const std::wstring exe = Installer();
  tldriver::Process first = tldriver::Launch(exe, L"/S", exe.substr(0, exe.rfind(L'\\') + 1));
  ASSERT_TRUE(first.handle);
  ASSERT_TRUE(tldriver::WaitUntil(
      [] {
        for (const std::wstring& name : LeftoverTemporaryFolders())
          if (name.rfind(L"TelvoriaSetup-", 0) == 0) return true;
        return false;
      },
      60000))
      << "the first run did not start";
  SuspendProcess(first.pid, true);
  ASSERT_EQ(WaitForSingleObject(first.handle, 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the first run ended before it was held: the test proves nothing";
  ExpectSilentRefused();
  ExpectWizardRefused();
  SuspendProcess(first.pid, false);
  EXPECT_EQ(tldriver::WaitExit(first, 300000), 0u);
  tldriver::Close(first);
  ExpectPayloadInstalled(LargePayloadArchive());
  ExpectUninstallEntry(kFolder);
  EXPECT_TRUE(LeftoverTemporaryFolders().empty());
}
