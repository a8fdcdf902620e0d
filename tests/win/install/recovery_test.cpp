// A run that dies is undone by the next one. The run is killed at chosen
// points by a child of this program that runs the installation in-process
// (the installer's own run, with its payload) and ends itself there with
// TerminateProcess, as a deployment tool's timeout would; the next start of
// the real installer, wizard or unattended, or the half-installed folder's
// uninstaller then has to leave the machine as before the run or as a
// clean installation leaves it, with no private folder left. In-process:
// a persisted journal undone, a forged one left alone, the sweep of the
// private folders of earlier runs.
#include <gtest/gtest.h>

#include <objbase.h>
#include <sddl.h>

#include <cstdlib>
#include <map>

#include "Driver.h"
#include "InstallChecks.h"
#include "InstallLayout.h"
#include "InstallRun.h"
#include "InstallState.h"
#include "Recovery.h"
#include "RunJournal.h"
#include "ShellIntegration.h"
#include "SilentRuns.h"
#include "SystemHelpers.h"
#include "WizardTestSupport.h"

using namespace insttest;

namespace {

constexpr UINT kKilled = 0xDEAD;
constexpr wchar_t kKillAtVariable[] = L"TL_TEST_KILL_AT";

// Where the child ends itself.
struct KillPoint {
  const wchar_t* name;
  const char* description;
};
const KillPoint kKillPoints[] = {
    {L"after-first-file", "after the first file, before the second is created"},
    {L"mid-file", "in the middle of a file"},
    {L"after-links", "after the links, before the uninstall entry"},
    {L"after-entry", "after the uninstall entry, before the settings and the folder icon"},
};

[[noreturn]] void Die() {
  TerminateProcess(GetCurrentProcess(), kKilled);
  for (;;) Sleep(1000);
}

// Runs the child to its end; its exit code.
DWORD RunKilledAt(const wchar_t* point) {
  SetEnvironmentVariableW(kKillAtVariable, point);
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  tldriver::Process child = tldriver::Launch(
      self, L"--gtest_filter=KilledRun.DISABLED_Child --gtest_also_run_disabled_tests");
  SetEnvironmentVariableW(kKillAtVariable, nullptr);
  if (!child.handle) return 0;
  const DWORD code = tldriver::WaitExit(child, 300000);
  tldriver::Close(child);
  return code;
}

// The machine state with each link read as what it points to (a link's
// bytes hold its target's times, which differ from one installation to the
// next).
MachineState Comparable(MachineState state) {
  for (auto& [path, bytes] : state) {
    if (path.size() < 4 || _wcsicmp(path.c_str() + path.size() - 4, L".lnk") != 0) continue;
    const LinkInfo link = ReadLink(path);
    bytes = "link to " + Narrow(link.target) + " | " + Narrow(link.description);
  }
  return state;
}

// Payload files on disk whose bytes are not the archive's (a truncated one).
int DamagedPayloadFiles() {
  int damaged = 0;
  for (const PayloadEntry& e : ReadZipDirectory(PayloadArchive())) {
    uint32_t crc = 0;
    if (!e.folder && Exists(kBase + e.name) && (!FileCrc32(kBase + e.name, crc) || crc != e.crc32))
      ++damaged;
  }
  return damaged;
}

// Files the engine was writing when the run died: it writes each under a
// temporary name (".tlz….part") until the file is whole.
int CutOutputFiles() {
  int cut = 0;
  for (const auto& [path, what] : ReadMachineState())
    cut += path.compare(0, kFolder.size(), kFolder) == 0 &&
           path.compare(path.find_last_of(L'\\') + 1, 4, L".tlz") == 0;
  return cut;
}

bool JournalListed() {
  return !install::RunJournal::PendingJournals().empty();
}

// What the killed run must have got to before it died (`earlier`: over an
// earlier installation, which has an uninstall entry of its own).
void ExpectKilledAt(const std::wstring& point, bool earlier = false) {
  EXPECT_TRUE(JournalListed()) << "no journal left";
  EXPECT_FALSE(LeftoverTemporaryFolders().empty()) << "no private folder left";
  EXPECT_TRUE(Exists(kFolder)) << "nothing was installed";
  if (point == L"mid-file") {
    EXPECT_GT(DamagedPayloadFiles() + CutOutputFiles(), 0) << "no file was cut short";
  }
  if (point == L"after-links" || point == L"after-entry") {
    EXPECT_TRUE(Exists(DesktopLink()));
  }
  if (!earlier) {
    EXPECT_EQ(MachineKeyExists(kUninstallKey), point == L"after-entry");
  }
}

void WriteText(const std::wstring& path, const std::string& bytes) { WriteFileBytes(path, bytes); }

}  // namespace

// The child: the installer's run in-process, with the options of an
// unattended run, ended by its own hand at the point TL_TEST_KILL_AT names.
// Run by the tests below only.
TEST(KilledRun, DISABLED_Child) {
  const wchar_t* value = _wgetenv(kKillAtVariable);
  ASSERT_TRUE(value) << "started by hand";
  const std::wstring at = value;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  install::PrepareShellLinks();
  tl::unzip::TUnZip engine;
  install::InstallRun run(engine, install::BuiltInIdentity());
  install::RunOptions options;
  options.base_folder = kBase;
  options.installation_folder = kFolder;
  options.taskbar_pin = false;
  run.SetOptions(options);
  // Wrapped around the run's own handlers.
  auto begin = engine.OnBegin;
  int files = 0;
  engine.OnBegin = [&](tl::unzip::TZipCommon& z, const std::string& name, int n, bool& extract) {
    begin(z, name, n, extract);
    if (at == L"after-first-file" && !name.empty() && name.back() != '\\' && ++files == 2) Die();
  };
  auto progress = engine.OnProgress;
  engine.OnProgress = [&](tl::unzip::TZipCommon& z, uint8_t by_file, uint8_t by_archive) {
    progress(z, by_file, by_archive);
    if (at == L"mid-file" && by_file > 0 && by_file < 100) Die();
  };
  int steps = 0;
  run.OnStepDone = [&] {
    if (at == L"after-links" && ++steps == 3) Die();
  };
  run.OnIntegrated = [&] {
    if (at == L"after-entry") Die();
  };
  std::wstring temp;
  app::GetSpecialFolder(33, temp);
  ASSERT_TRUE(run.WriteArchive(temp) && run.CreateBaseFolder() && run.Extract("*.*") &&
              run.WriteSettingsFile());
  run.Complete();
  FAIL() << "the run was not killed: " << Narrow(at) << " never came";
}

// Killed at each point, then the unattended installer: it undoes the dead
// run first (and says so in its log), then installs; the machine is then
// as a clean installation leaves it, with no private folder left. The quiet
// uninstall brings it back to where it started, for the next point.
TEST(KilledRun, NextSilentRunUndoesItAndInstallsClean) {
  const std::wstring quick_launch = QuickLaunchLink();
  MakeFolders(quick_launch.substr(0, quick_launch.rfind(L'\\')));
  const MachineState before = ReadMachineState();
  ASSERT_EQ(InstallSilently(L"/S").exit_code, 0u);
  const MachineState clean = Comparable(ReadMachineState());
  ASSERT_EQ(UninstallSilently(kFolder).exit_code, 0u);
  ASSERT_EQ(ReadMachineState(), before);

  for (const KillPoint& point : kKillPoints) {
    SCOPED_TRACE(point.description);
    ASSERT_EQ(RunKilledAt(point.name), kKilled);
    ExpectKilledAt(point.name);
    const std::wstring log = TemporaryFolder() + L"after-kill.log";
    const Ended next = InstallSilently(L"/S \"/LOG=" + log + L"\"");
    EXPECT_EQ(next.exit_code, 0u);
    EXPECT_FALSE(next.window);
    const std::wstring text = ReadLog(log);
    ExpectInLog(text, L"Found an installation into " + kFolder +
                          L" that was interrupted; its changes were undone.\r\n");
    ExpectInLog(text, L"Removed 1 temporary folder(s) left by earlier runs.\r\n");
    ExpectInLog(text, L"Exit code 0 (");
    EXPECT_EQ(Comparable(ReadMachineState()), clean);
    EXPECT_TRUE(LeftoverTemporaryFolders().empty());
    EXPECT_FALSE(JournalListed());
    EXPECT_EQ(UninstallSilently(kFolder).exit_code, 0u);
    EXPECT_EQ(ReadMachineState(), before);
  }
}

// Killed over an earlier installation (files replaced, a link of another
// target replaced), then the wizard: before its first window it undoes the
// dead run, byte for byte, and says so.
TEST(KilledRun, NextWizardUndoesItAndSaysSo) {
  MakeEarlierInstallation();
  const MachineState before = ReadMachineState();
  ASSERT_EQ(RunKilledAt(L"after-links"), kKilled);
  ExpectKilledAt(L"after-links", true);
  EXPECT_NE(ReadBytes(kExe), "old version");

  tldriver::Process wizard = wiztest::StartInstaller();
  ASSERT_TRUE(wizard.handle);
  HWND box = tldriver::WaitForMessageBox(wizard.pid, 60000);
  ASSERT_TRUE(box) << "the wizard said nothing of the interrupted run";
  const std::wstring text = tldriver::MessageBoxText(box);
  const bool russian = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN;
  const std::wstring expected =
      russian ? L"Предыдущая установка Telvoria PDF Viewer была прервана. Внесённые ею "
                L"изменения отменены.\n" + kFolder
              : L"An earlier installation of Telvoria PDF Viewer was interrupted. The changes it "
                L"made have been undone.\n" + kFolder;
  EXPECT_EQ(text, expected);
  // Undone before the question is even answered.
  EXPECT_EQ(ReadMachineState(), before);
  EXPECT_EQ(ReadBytes(kExe), "old version");
  EXPECT_TRUE(LeftoverTemporaryFolders().empty());
  EXPECT_FALSE(JournalListed());
  wiztest::Answer(box, IDOK);
  HWND form = tldriver::WaitForWindow(wizard.pid, L"TLanguageForm", L"", 30000);
  EXPECT_TRUE(form) << "the wizard did not go on";
  if (form) tldriver::PostClose(form);
  EXPECT_EQ(tldriver::WaitExit(wizard, 30000), 7u) << "left before the run";
  tldriver::Close(wizard);
}

// The uninstaller of a half-installed folder (there is no uninstall entry
// yet) undoes the dead run from its journal instead of refusing.
TEST(KilledRun, UninstallerOfTheHalfInstalledFolderUndoesIt) {
  const MachineState before = ReadMachineState();
  ASSERT_EQ(RunKilledAt(L"after-links"), kKilled);
  ExpectKilledAt(L"after-links");
  ASSERT_TRUE(Exists(kFolder + L"Uninstall.exe"));
  const Ended removal = RunWatched(kFolder + L"Uninstall.exe", L"/S", kFolder);
  EXPECT_EQ(removal.exit_code, 0u);
  EXPECT_FALSE(removal.window);
  // Its own file and folders go once it has ended, and the run's private
  // folder after them.
  EXPECT_TRUE(tldriver::WaitUntil(
      [] { return !Exists(kFolder) && LeftoverTemporaryFolders().empty(); }, 30000));
  EXPECT_EQ(ReadMachineState(), before);
  EXPECT_TRUE(LeftoverTemporaryFolders().empty());
  EXPECT_FALSE(JournalListed());
}

// In-process: a journal kept on disk by a run that then died (its object
// simply goes, nothing undone) is undone by the next start; its private
// folder goes with it.
TEST(Recovery, PersistedJournalOfADeadRunIsUndone) {
  const std::wstring temp = FreshFolder(L"tlrecovery");
  const std::wstring root = FreshFolder(L"tlrecovered");
  WriteText(root + L"old.txt", "the original");
  const std::wstring key = L"Software\\Telvoria Recovery Test";
  const std::wstring folder = temp + L"TelvoriaSetup-dead\\";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  {
    install::RunJournal journal(folder);
    ASSERT_TRUE(journal.Persist(folder + L"Setup.journal", root));
    WriteText(folder + L"Setup_files.zip", "payload");
    journal.BeforeCreatingFolders(root + L"new\\");
    CreateDirectoryW((root + L"new").c_str(), nullptr);
    ASSERT_TRUE(journal.BeforeWritingFile(root + L"new\\made.txt"));
    WriteText(root + L"new\\made.txt", "cut sh");
    ASSERT_TRUE(journal.BeforeWritingFile(root + L"old.txt"));
    WriteText(root + L"old.txt", "replaced");
    journal.BeforeWritingKey(key, {L"DisplayName"});
    RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"DisplayName", REG_SZ, L"x",
                    2 * sizeof(wchar_t));
    // Noted, then the run died before making the change.
    ASSERT_TRUE(journal.BeforeWritingFile(root + L"never.txt"));
  }
  ASSERT_TRUE(JournalListed());
  const install::RecoveryReport report = install::RecoverInterruptedRuns(temp);
  EXPECT_EQ(report.undone, std::vector<std::wstring>{root});
  EXPECT_TRUE(report.not_undone.empty());
  EXPECT_EQ(report.folders_removed, 1u);
  EXPECT_EQ(ReadBytes(root + L"old.txt"), "the original");
  EXPECT_FALSE(Exists(root + L"new"));
  EXPECT_FALSE(MachineKeyExists(key));
  EXPECT_FALSE(Exists(folder));
  EXPECT_FALSE(JournalListed());
  EXPECT_FALSE(MachineKeyExists(install::layout::kRunJournalsKey));
  // Nothing more to do the next time.
  EXPECT_FALSE(install::RecoverInterruptedRuns(temp).FoundInterruptedRun());
}

// A journal that is not the listed run's (its token differs: someone put
// it there) is not acted upon, and only taken off the list; nor is a file
// that is no journal at all.
TEST(Recovery, ForgedJournalIsLeftAlone) {
  const std::wstring temp = FreshFolder(L"tlrecovery");
  const std::wstring victim = FreshFolder(L"tlvictim");
  WriteText(victim + L"precious.txt", "keep me");
  const std::wstring folder = temp + L"TelvoriaSetup-forged\\";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  {
    install::RunJournal journal(folder);
    ASSERT_TRUE(journal.Persist(folder + L"Setup.journal", victim));
  }
  // Put in its place: a journal of the same form, under another token,
  // that would delete the victim's file.
  const std::wstring other = temp + L"TelvoriaSetup-other\\";
  ASSERT_TRUE(CreateDirectoryW(other.c_str(), nullptr));
  {
    install::RunJournal forged(other);
    ASSERT_TRUE(forged.Persist(other + L"Setup.journal", victim));
    forged.CreatedFile(victim + L"precious.txt");
  }
  install::RunJournal::Unlist(other + L"Setup.journal");
  ASSERT_TRUE(CopyFileW((other + L"Setup.journal").c_str(), (folder + L"Setup.journal").c_str(),
                        FALSE));
  const install::RecoveryReport report = install::RecoverInterruptedRuns(temp);
  EXPECT_EQ(report.unreadable, 1u);
  EXPECT_TRUE(report.undone.empty());
  EXPECT_EQ(ReadBytes(victim + L"precious.txt"), "keep me");
  EXPECT_FALSE(JournalListed());

  const std::wstring third = temp + L"TelvoriaSetup-third\\";
  ASSERT_TRUE(CreateDirectoryW(third.c_str(), nullptr));
  {
    install::RunJournal journal(third);
    ASSERT_TRUE(journal.Persist(third + L"Setup.journal", victim));
  }
  WriteText(third + L"Setup.journal", "N\t" + Narrow(victim) + "precious.txt\r\n");
  EXPECT_EQ(install::RecoverInterruptedRuns(temp).unreadable, 1u);
  EXPECT_EQ(ReadBytes(victim + L"precious.txt"), "keep me");
  EXPECT_FALSE(JournalListed());
}

// The private folders of earlier runs go: only the files a run puts there,
// never a folder holding anything else, never a link to elsewhere.
TEST(Recovery, PrivateFoldersOfEarlierRunsAreRemoved) {
  const std::wstring temp = FreshFolder(L"tlrecovery");
  // Made as the installer makes them: only administrators may enter.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", SDDL_REVISION_1, &descriptor, nullptr));
  SECURITY_ATTRIBUTES security{sizeof(security), descriptor, FALSE};
  const std::wstring stale = temp + L"TelvoriaSetup-0001\\";
  ASSERT_TRUE(CreateDirectoryW(stale.c_str(), &security));
  LocalFree(descriptor);
  WriteText(stale + L"Setup_files.zip", "payload");
  WriteText(stale + L"original-1", "an original");
  SetFileAttributesW((stale + L"original-1").c_str(), FILE_ATTRIBUTE_READONLY);
  const std::wstring foreign = temp + L"TelvoriaSetup-0002\\";
  ASSERT_TRUE(CreateDirectoryW(foreign.c_str(), nullptr));
  WriteText(foreign + L"Setup_files.zip", "payload");
  WriteText(foreign + L"someone's.txt", "not ours");
  const std::wstring other = temp + L"Other-0003\\";
  ASSERT_TRUE(CreateDirectoryW(other.c_str(), nullptr));
  WriteText(other + L"Setup_files.zip", "not ours either");

  const install::RecoveryReport report = install::RecoverInterruptedRuns(temp);
  EXPECT_FALSE(report.FoundInterruptedRun());
  EXPECT_EQ(report.folders_removed, 1u);
  EXPECT_EQ(report.folders_left, 1u);
  EXPECT_FALSE(Exists(stale));
  EXPECT_EQ(ReadBytes(foreign + L"someone's.txt"), "not ours");
  EXPECT_EQ(ReadBytes(other + L"Setup_files.zip"), "not ours either");
  const std::vector<std::wstring> lines = report.LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], L"Removed 1 temporary folder(s) left by earlier runs.");
  EXPECT_EQ(lines[1], L"1 temporary folder(s) hold other files: left.");
}
