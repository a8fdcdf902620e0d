// The product's uninstaller. Started from the installation folder, it makes
// sure that folder is the installation the list of installed programs
// names, asks for confirmation, copies itself into a fresh private folder
// under the user's temporary folder and hands over to that copy: a running
// program cannot delete its own file, and the installation folder cannot go
// while a process runs from it. The copy waits for the original to end,
// waits until none of the product's programs runs, removes what the
// installation left, reports the result and has itself deleted at the next
// restart; every later run of the uninstaller removes such copies at once.
#include <windows.h>
#include <objbase.h>
#include <sddl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BuildSettings.h"
#include "HandleOwner.h"
#include "InstallLayout.h"
#include "Recovery.h"
#include "Registration.h"
#include "Removal.h"
#include "RunningPrograms.h"
#include "SingleRun.h"
#include "SystemPaths.h"
#include "UninstallRules.h"
#include "UninstallTexts.h"

namespace {

namespace layout = install::layout;
using uninstall::CopyRequest;
using uninstall::Language;

// Name prefix of the temporary copy's folder.
constexpr wchar_t kCopyFolderPrefix[] = L"TLUninstall-";
// How long the copy waits for the original uninstaller to end.
constexpr DWORD kParentWaitMs = 60000;

Language ReadLanguage() {
  std::wstring folder = uninstall::SettingsFolder();
  if (folder.empty()) return Language::kEnglish;
  std::wstring file = folder + layout::kSettingsFile;
  return uninstall::LanguageFromSetting(static_cast<int>(GetPrivateProfileIntW(
      layout::kSettingsSection, layout::kLanguageKey, layout::kEnglish, file.c_str())));
}

int Show(const std::wstring& text, UINT type) {
  return MessageBoxW(nullptr, text.c_str(), TL_PROGRAM_NAME, type | MB_SETFOREGROUND);
}

// True when the list of installed programs names `folder`'s uninstaller;
// otherwise says which installation it names and that nothing changes.
bool IsRegisteredInstallation(const std::wstring& folder, Language language) {
  uninstall::RegistrationState state = uninstall::RegistrationOf(folder);
  if (state.registration == uninstall::Registration::kThisFolder) return true;
  Show(uninstall::NotRegisteredText(language, TL_PROGRAM_NAME,
                                    uninstall::WithoutTrailingSlash(folder), state.registration,
                                    state.registered_folder),
       MB_OK | MB_ICONWARNING);
  return false;
}

// ---------------------------------------------------------------------------
// The original: check, ask, copy, hand over.

// A new folder under the user's temporary folder that only administrators
// and the system may write to: the copy runs elevated from it, so nobody
// else may place a file (a DLL) beside it. CreateDirectoryW must create it;
// an existing folder of the same name is never reused.
std::wstring CreatePrivateFolder() {
  wchar_t temp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) return {};
  std::wstring base = uninstall::LongPath(temp);
  if (base.back() != L'\\') base += L'\\';

  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, FALSE};
  ui::unique_any<PSECURITY_DESCRIPTOR, LocalFree> sd;
  if (ConvertStringSecurityDescriptorToSecurityDescriptorW(
          L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", SDDL_REVISION_1, sd.put(), nullptr)) {
    sa.lpSecurityDescriptor = sd.get();
  }
  DWORD stamp = GetTickCount() ^ (GetCurrentProcessId() << 16);
  for (DWORD attempt = 0; attempt < 100; ++attempt) {
    wchar_t name[64];
    wsprintfW(name, L"%s%08lX-%lu", kCopyFolderPrefix, stamp, attempt);
    std::wstring folder = base + name;
    if (CreateDirectoryW(folder.c_str(), &sa)) return folder + L"\\";
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

// The folder of a temporary copy and the copy in it, once it no longer
// runs (the file of a running program cannot be deleted; the folder goes
// only when empty).
void RemoveCopyFolder(const std::wstring& folder) {
  const std::wstring copy = uninstall::WithoutTrailingSlash(folder) + L"\\" + layout::kUninstallExe;
  DeleteFileW(copy.c_str());
  RemoveDirectoryW(uninstall::WithoutTrailingSlash(folder).c_str());
}

// Copies left by earlier runs (each is deleted at the next restart, which
// a machine may not see for months): every run removes those that no
// longer run. Links (junctions) are never followed.
void RemoveOldCopies() {
  wchar_t temp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) return;
  std::wstring base = uninstall::LongPath(temp);
  if (base.back() != L'\\') base += L'\\';
  const std::wstring own = uninstall::FolderOf(uninstall::LongPath(uninstall::ModulePath()));
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((base + kCopyFolderPrefix + L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const DWORD attributes = found.dwFileAttributes;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      continue;
    const std::wstring folder = base + found.cFileName;
    if (!uninstall::SamePath(folder, own)) RemoveCopyFolder(folder);
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

// A copy that has been started: its process and its folder.
struct StartedCopy {
  ui::unique_handle process;
  std::wstring folder;
};

// `result` (silent removal only): an inheritable pipe end the copy gets as
// its standard output, to send its exit code back through. `started`, when
// given, receives the copy's process and folder.
bool StartCopy(const std::wstring& self, const std::wstring& install_folder,
               HANDLE result = nullptr, StartedCopy* started = nullptr) {
  std::wstring folder = CreatePrivateFolder();
  if (folder.empty()) return false;
  std::wstring copy = folder + layout::kUninstallExe;
  if (CopyFileW(self.c_str(), copy.c_str(), TRUE)) {
    std::wstring command = uninstall::CopyCommandLine(
        copy, CopyRequest{install_folder, GetCurrentProcessId(), result != nullptr});
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    if (result) {
      si.dwFlags = STARTF_USESTDHANDLES;
      si.hStdOutput = result;
    }
    PROCESS_INFORMATION pi{};
    // The copy works from its own folder, so that it holds no handle on
    // the installation folder.
    if (CreateProcessW(copy.c_str(), command.data(), nullptr, nullptr, result != nullptr, 0,
                       nullptr, folder.c_str(), &si, &pi)) {
      CloseHandle(pi.hThread);
      if (started) {
        started->process.reset(pi.hProcess);
        started->folder = folder;
      } else {
        CloseHandle(pi.hProcess);
      }
      return true;
    }
    DeleteFileW(copy.c_str());
  }
  RemoveDirectoryW(folder.c_str());
  return false;
}

int AskAndHandOver() {
  Language language = ReadLanguage();
  // Not during an installation or another removal; the copy takes the
  // mutex again for the removal itself.
  install::SingleRun single_run;
  if (!single_run.Held()) {
    Show(uninstall::AnotherRunText(language, TL_PROGRAM_NAME), MB_OK | MB_ICONWARNING);
    return 1;
  }
  std::wstring self = uninstall::ModulePath();
  // The long form: the uninstall entry and the links name the folder so.
  std::wstring folder = self.empty() ? std::wstring() : uninstall::FolderOf(uninstall::LongPath(self));
  // A folder an installation run left half done (it died) has no entry
  // yet, but the run's journal says what to undo.
  if (!folder.empty() && !install::InterruptedRunInto(folder) &&
      !IsRegisteredInstallation(folder, language))
    return 1;
  if (Show(uninstall::QuestionText(language, TL_PROGRAM_NAME), MB_YESNO | MB_ICONQUESTION) !=
      IDYES) {
    return 0;
  }
  single_run.Release();
  if (folder.empty() || !StartCopy(self, folder)) {
    Show(uninstall::StartFailedText(language, TL_PROGRAM_NAME), MB_OK | MB_ICONERROR);
    return 1;
  }
  return 0;
}

// The silent removal, started as "Uninstall.exe /S": no question, no
// window. The copy does the work while this process waits for its
// result, so that whoever started us learns it from our exit code; once
// we have ended, the copy removes this file and its folder too.
int SilentHandOver() {
  std::wstring self = uninstall::ModulePath();
  std::wstring folder = self.empty() ? std::wstring() : uninstall::FolderOf(uninstall::LongPath(self));
  if (folder.empty()) return uninstall::kRemovalNotStarted;
  {
    install::SingleRun single_run;
    if (!single_run.Held()) return uninstall::kRemovalAnotherRun;
  }
  if (uninstall::RegistrationOf(folder).registration != uninstall::Registration::kThisFolder &&
      !install::InterruptedRunInto(folder))
    return uninstall::kRemovalRefused;
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return uninstall::kRemovalNotStarted;
  ui::unique_handle reader(read_end), writer(write_end);
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  StartedCopy copy;
  if (!StartCopy(self, folder, write_end, &copy)) return uninstall::kRemovalNotStarted;
  // Only the copy holds the writing end now: its end breaks the pipe.
  writer.reset();
  DWORD code = 0, read = 0;
  if (!ReadFile(read_end, &code, sizeof code, &read, nullptr) || read != sizeof code)
    code = uninstall::kRemovalIncomplete;
  // A copy that removed the product waits for us to end (our file goes
  // next); any other ends at once, and we remove it.
  if (code != uninstall::kRemoved &&
      WaitForSingleObject(copy.process.get(), kParentWaitMs) == WAIT_OBJECT_0)
    RemoveCopyFolder(copy.folder);
  return static_cast<int>(code);
}

// ---------------------------------------------------------------------------
// The copy: check again, wait for the product's programs, remove, report,
// schedule its own deletion.

// True when this program runs from a folder of our own under the temporary
// folder: only such a copy removes anything without asking, and only such a
// copy schedules its own deletion.
bool RunsAsPrivateCopy() {
  std::wstring self = uninstall::LongPath(uninstall::ModulePath());
  std::wstring folder = uninstall::WithoutTrailingSlash(uninstall::FolderOf(self));
  wchar_t temp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (self.empty() || folder.empty() || n == 0 || n > MAX_PATH) return false;
  std::wstring name = folder.substr(folder.find_last_of(L'\\') + 1);
  return uninstall::SamePath(uninstall::FolderOf(folder), uninstall::LongPath(temp)) &&
         name.rfind(kCopyFolderPrefix, 0) == 0;
}

// The copy cannot delete itself while it runs: the system does it at the
// next restart.
void ScheduleOwnDeletion() {
  std::wstring self = uninstall::ModulePath();
  std::wstring folder = uninstall::WithoutTrailingSlash(uninstall::FolderOf(self));
  MoveFileExW(self.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  MoveFileExW(folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

// Asks the user to close the installation's running programs until none
// runs; false when the user cancels.
bool WaitUntilProductClosed(const std::wstring& folder, Language language) {
  for (;;) {
    std::vector<std::wstring> running = uninstall::ProgramsRunningFrom(folder);
    if (running.empty()) return true;
    if (Show(uninstall::RunningText(language, TL_PROGRAM_NAME, running),
             MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY) {
      return false;
    }
  }
}

// The copy of a silent removal: the original waits for the result, so the
// copy does not wait for it first; the original's own file (and the
// folders holding it) goes once it has ended.
int RemoveSilentlyAsCopy(const CopyRequest& request) {
  int result = uninstall::kRemovalRefused;
  bool removed = false;
  // Held to the end, the original's file and folders included.
  install::SingleRun single_run;
  bool undo_again = false;
  if (!single_run.Held()) {
    result = uninstall::kRemovalAnotherRun;
  } else if (install::InterruptedRunInto(request.folder)) {
    // The original still runs from the folder: its file (and the folders
    // holding it) stays in the journal, and goes once it has ended.
    std::vector<std::wstring> left;
    install::UndoInterruptedRunInto(request.folder, left);
    const std::wstring original = request.folder + layout::kUninstallExe;
    left.erase(std::remove_if(left.begin(), left.end(),
                              [&](const std::wstring& item) {
                                return uninstall::SamePath(item, original) ||
                                       uninstall::SamePath(item.substr(0, original.size()),
                                                           original);
                              }),
               left.end());
    result = left.empty() ? uninstall::kRemoved : uninstall::kRemovalIncomplete;
    undo_again = true;
  } else if (uninstall::RegistrationOf(request.folder).registration ==
             uninstall::Registration::kThisFolder) {
    // The original runs from the folder; no other program of it may.
    std::vector<std::wstring> running = uninstall::ProgramsRunningFrom(request.folder);
    const std::wstring original = request.folder + layout::kUninstallExe;
    running.erase(std::remove_if(running.begin(), running.end(),
                                 [&](const std::wstring& program) {
                                   return uninstall::SamePath(uninstall::LongPath(program),
                                                              original);
                                 }),
                  running.end());
    if (!running.empty()) {
      result = uninstall::kRemovalProductRunning;
    } else {
      HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
      uninstall::Outcome outcome = uninstall::RemoveInstallation(request.folder, true);
      if (SUCCEEDED(com)) CoUninitialize();
      removed = outcome.failed.empty() && outcome.unread.empty() && outcome.unknown.empty() &&
                !outcome.kept_for_retry;
      result = removed ? uninstall::kRemoved : uninstall::kRemovalIncomplete;
    }
  }
  const DWORD code = static_cast<DWORD>(result);
  DWORD written = 0;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out && out != INVALID_HANDLE_VALUE) {
    WriteFile(out, &code, sizeof code, &written, nullptr);
    CloseHandle(out);
  }
  // A copy that removed everything outlives the original, which does not
  // wait for it: the original's own file goes once it has ended. Otherwise
  // the original waits for this copy and then removes it; at the latest,
  // the next restart does.
  if (result == uninstall::kRemoved) {
    ui::unique_handle parent(OpenProcess(SYNCHRONIZE, FALSE, request.parent_pid));
    if (parent) WaitForSingleObject(parent.get(), kParentWaitMs);
    if (removed) uninstall::FinishRemoval(request.folder);
    if (undo_again) {
      std::vector<std::wstring> left;
      install::UndoInterruptedRunInto(request.folder, left);
    }
  }
  ScheduleOwnDeletion();
  return result;
}

int RemoveAsCopy(const CopyRequest& request) {
  if (request.silent) return RemoveSilentlyAsCopy(request);
  {
    ui::unique_handle parent(OpenProcess(SYNCHRONIZE, FALSE, request.parent_pid));
    if (parent) WaitForSingleObject(parent.get(), kParentWaitMs);
  }
  Language language = ReadLanguage();
  int result = 0;
  install::SingleRun single_run;
  if (!single_run.Held()) {
    Show(uninstall::AnotherRunText(language, TL_PROGRAM_NAME), MB_OK | MB_ICONWARNING);
    result = 1;
  } else if (install::InterruptedRunInto(request.folder)) {
    // Half installed: what the run that died did is undone from its journal.
    uninstall::Outcome outcome;
    install::UndoInterruptedRunInto(request.folder, outcome.failed);
    Show(uninstall::ReportText(language, TL_PROGRAM_NAME, outcome),
         MB_OK | (outcome.failed.empty() ? MB_ICONINFORMATION : MB_ICONWARNING));
    result = outcome.failed.empty() ? 0 : 1;
  } else if (!IsRegisteredInstallation(request.folder, language)) {
    // The request names a folder; only the registered installation is removed.
    result = 1;
  } else if (WaitUntilProductClosed(request.folder, language)) {
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    uninstall::Outcome outcome = uninstall::RemoveInstallation(request.folder);
    if (SUCCEEDED(com)) CoUninitialize();
    bool complete =
        outcome.failed.empty() && outcome.unread.empty() && outcome.unknown.empty();
    Show(uninstall::ReportText(language, TL_PROGRAM_NAME, outcome),
         MB_OK | (complete ? MB_ICONINFORMATION : MB_ICONWARNING));
    result = complete ? 0 : 1;
  }
  ScheduleOwnDeletion();
  return result;
}

// No DLL beside the program (the temporary folder, the installation
// folder) is loaded in place of a system one.
void HardenDllSearch() {
  using SetDirs = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto set_dirs = kernel ? reinterpret_cast<SetDirs>(reinterpret_cast<void*>(
                               GetProcAddress(kernel, "SetDefaultDllDirectories")))
                         : nullptr;
  if (set_dirs) set_dirs(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  HardenDllSearch();
  RemoveOldCopies();
  std::vector<std::wstring> args = uninstall::SplitCommandLine(GetCommandLineW());
  if (!args.empty()) args.erase(args.begin());
  std::optional<CopyRequest> request = uninstall::ParseCopyRequest(args);
  if (request && RunsAsPrivateCopy()) return RemoveAsCopy(*request);
  if (args.size() == 1 && uninstall::IsSilentSwitch(args[0])) return SilentHandOver();
  if (!args.empty() && !request) {
    // A wrong command line: with /S among it, no window either.
    if (std::none_of(args.begin(), args.end(), uninstall::IsSilentSwitch))
      Show(uninstall::WrongArgumentsText(ReadLanguage(), args), MB_OK | MB_ICONERROR);
    return uninstall::kRemovalBadArguments;
  }
  return AskAndHandOver();
}
