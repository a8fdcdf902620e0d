#include "SilentSetup.h"

#include <windows.h>
#include <objbase.h>
#include <tlhelp32.h>

#include <functional>
#include <memory>
#include <string>

#include "AdminCheck.h"
#include "Application.h"
#include "BuildSettings.h"
#include "HandleOwner.h"
#include "HelperRules.h"
#include "InstallFolder.h"
#include "InstallLayout.h"
#include "InstallRun.h"
#include "ProgressWindow.h"
#include "Recovery.h"
#include "SetupArguments.h"
#include "ShellIntegration.h"
#include "SingleRun.h"
#include "SystemAccount.h"
#include "SystemHelpers.h"
#include "TextConvert.h"
#include "WizardRules.h"
#include "platform/platform.h"

namespace app {

namespace {

namespace layout = install::layout;

// The unattended run's only voice: a UTF-8 text file, one line per step,
// lines ending in CR LF. Without /LOG= it says nothing.
class SetupLog {
 public:
  ~SetupLog() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }
  // False when the file cannot be created (the error code stays set).
  // `append`: an existing file keeps its lines and gets the new ones after
  // them; else it starts empty.
  bool Open(const std::wstring& path, bool append) {
    file_ = CreateFileW(path.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ,
                        nullptr, append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    return file_ != INVALID_HANDLE_VALUE;
  }
  // A new file "Telvoria Setup Log <date> #<n>.txt" in `folder` (ending in
  // '\'), the first number not taken; its name in `path`.
  bool OpenDated(const std::wstring& folder, std::wstring& path) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    for (unsigned n = 1; n <= 999; ++n) {
      wchar_t name[64];
      wsprintfW(name, L"Telvoria Setup Log %04u-%02u-%02u #%03u.txt", t.wYear, t.wMonth, t.wDay,
                n);
      path = folder + name;
      file_ = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file_ != INVALID_HANDLE_VALUE) return true;
      if (GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    return false;
  }
  void Line(const std::wstring& text) {
    if (file_ == INVALID_HANDLE_VALUE) return;
    std::wstring lines;
    for (wchar_t c : text) {
      if (c == L'\n') lines += L'\r';
      lines += c;
    }
    const std::string bytes = ui::WideToUtf8(lines + L"\r\n");
    DWORD written = 0;
    WriteFile(file_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

std::wstring Now() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  wchar_t text[32];
  wsprintfW(text, L"%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
            t.wMinute, t.wSecond);
  return text;
}

int Finish(SetupLog& log, int code, const std::wstring& what) {
  log.Line(what);
  log.Line(L"Exit code " + ui::DecimalText(code) + L" (" + Now() + L")");
  return code;
}

// Russian when the user's interface language is Russian, else English.
int SystemLanguage() {
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN ? layout::kRussian
                                                                    : layout::kEnglish;
}

// The engine's messages go to the log; its Retry/Cancel questions (a
// drive that cannot be read) get Cancel: nobody is there to answer. With
// a progress window the message queue is looked at while it works.
void BindExtractorToTheLog(SetupLog& log, bool progress_window) {
  std::function<void()> pump = [] {};
  if (progress_window)
    pump = [] { ui::Application::Instance().ProcessMessagesAtMostEvery(ui::kFrameMs); };
  tl::platform::SetHostHooks({pump,
                              [&log](const std::string& text) {
                                log.Line(L"Extractor: " + ui::Utf8ToWide(text));
                              },
                              [&log](const std::string& text) {
                                log.Line(L"Extractor (answered Cancel): " +
                                         ui::Utf8ToWide(text));
                                return false;
                              }});
}

// Whether a copy of the product runs (what ending running copies would end).
bool ProductRuns() {
  ui::unique_handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry))
    if (ExeNameMatches(entry.szExeFile, TL_PROGRAM_EXE_NAME)) return true;
  return false;
}

int InstallSilently(const SetupArguments& args, SetupLog& log) {
  const std::wstring os_name = GetOSName();
  if (wizard::IsUnsupportedOS(os_name))
    return Finish(log, kSetupOldWindows, L"Refused: " + os_name + L" is not supported.");
  if (!IsAdministrator())
    return Finish(log, kSetupNotAdministrator,
                  L"Refused: the installation needs administrator rights.");

  std::wstring temp;
  GetSpecialFolder(33, temp);
  // What an earlier run that died left is undone before this run begins.
  for (const std::wstring& line : install::RecoverInterruptedRuns(temp).LogLines()) log.Line(line);

  const bool windows_xp = os_name == L"Windows XP";
  install::RunOptions options;
  options.language = args.language >= 0 ? args.language : SystemLanguage();
  wizard::FolderValues folders;
  // An installed product is updated where it is.
  const std::wstring registered = install::RegisteredInstallationFolder();
  if (!args.installation_folder.empty()) {
    // The product's files lie below a folder of its name in the payload:
    // the folder /DIR= names must carry that name.
    const std::wstring folder = args.installation_folder + L"\\";
    if (!wizard::InstalledFolders(folder, TL_PROGRAM_NAME, folders))
      return Finish(log, kSetupBadArguments,
                    L"Folder refused: the installation folder must be named \"" TL_PROGRAM_NAME
                    L"\" (as in /DIR=\"C:\\Apps\\" TL_PROGRAM_NAME L"\"); /D= names the folder "
                    L"it goes into instead: " + folder);
  } else if (args.folder.empty() &&
             !wizard::InstalledFolders(registered, TL_PROGRAM_NAME, folders)) {
    std::wstring program_files;
    GetSpecialFolder(3, program_files);
    // Unknown: the root of the current drive, as the folder page proposes.
    if (program_files.empty()) program_files = L"\\";
    folders = wizard::DefaultFolders(program_files, TL_PROGRAM_NAME);
  } else if (!args.folder.empty()) {
    folders = wizard::ChosenFolders(args.folder, TL_PROGRAM_NAME);
  }
  options.base_folder = folders.base;
  options.installation_folder = folders.installation;
  // The folder page's options: the quick-launch link on Windows XP, the
  // taskbar pin elsewhere.
  options.start_menu_group = args.start_menu_group;
  options.desktop_link = args.desktop_link;
  // Run as the system account (a management agent), the links go where
  // users see them; per-user steps have no user then.
  const bool system_account = install::RunsAsLocalSystem();
  options.all_users = args.scope == LinkScope::AllUsers ||
                      (args.scope == LinkScope::Default && system_account);
  options.quick_launch_link = windows_xp && args.quick_launch_link && !options.all_users;
  options.taskbar_pin = !windows_xp && args.taskbar_pin && !options.all_users;

  auto yes = [](bool on) { return on ? L"yes" : L"no"; };
  log.Line(L"Windows: " + (os_name.empty() ? std::wstring(L"(a version without a name here)")
                                            : os_name));
  log.Line(std::wstring(L"Language: ") +
           (options.language == layout::kRussian ? L"Russian" : L"English"));
  log.Line(L"Installation folder: " + options.installation_folder);
  log.Line(std::wstring(L"Shortcuts for: ") +
           (options.all_users ? L"all users" : L"the current user") +
           (system_account ? L" (running as the system account)" : L""));
  log.Line(std::wstring(L"Start-menu group: ") + yes(options.start_menu_group) +
           L"; desktop shortcut: " + yes(options.desktop_link) + L"; quick-launch shortcut: " +
           yes(options.quick_launch_link) + L"; taskbar pin: " + yes(options.taskbar_pin));

  // Refused before anything changes, as a command line that cannot be
  // followed: /D= names the folder, or names none while the product is
  // installed where it cannot go.
  std::wstring refusal = install::BaseFolderProblem(options.base_folder, false);
  if (refusal.empty())
    refusal = install::OtherInstallationProblem(options.installation_folder, registered, false);
  if (!refusal.empty()) return Finish(log, kSetupBadArguments, L"Folder refused: " + refusal);

  if (!args.close_applications && ProductRuns())
    return Finish(log, kSetupProductRunning,
                  L"Refused: " TL_PROGRAM_NAME L" is running and /NOCLOSEAPPLICATIONS was given; "
                  L"nothing was done.");
  KillProcessByExeName(TL_PROGRAM_EXE_NAME);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::unique_ptr<ProgressWindow> window;
  if (args.progress_window) window = std::make_unique<ProgressWindow>(options.language);
  BindExtractorToTheLog(log, window != nullptr);
  install::PrepareShellLinks();

  tl::unzip::TUnZip engine;
  install::InstallRun run(engine, install::BuiltInIdentity());
  run.SetOptions(options);
  run.OnDone = [&log](const std::wstring& line) { log.Line(line); };
  if (window) run.OnProgress = [&window](uint8_t percent) { window->SetProgress(percent); };
  const bool installed = run.WriteArchive(temp) && run.CreateBaseFolder() &&
                         run.Extract("*.*") && run.WriteSettingsFile();
  if (!installed) {
    const std::vector<std::wstring> left = run.RollBack();
    log.Line(L"Failed: " + run.FailureReport(false, left));
    return Finish(log, left.empty() ? kSetupFailed : kSetupFailedNotUndone,
                  left.empty() ? L"Nothing of the run is left on the machine."
                               : L"Not everything could be undone (listed above).");
  }
  run.Complete();
  return Finish(log, kSetupInstalled, L"Installed into " + options.installation_folder);
}

}  // namespace

int RunWithArguments(const std::vector<std::wstring>& args, const std::wstring& command_line) {
  const SetupArguments parsed = ParseSetupArguments(args, command_line);
  SetupLog log;
  std::wstring log_path = parsed.log_file;
  bool log_opened = true;
  if (parsed.log_in_temp) {
    std::wstring temp;
    GetSpecialFolder(33, temp);
    log_opened = log.OpenDated(temp, log_path);
  } else if (!parsed.log_file.empty()) {
    log_opened = log.Open(parsed.log_file, parsed.log_append);
  }
  if (!log_opened) {
    const std::wstring text = L"The log file cannot be created: " + log_path + L"\n" +
                              ui::Utf8ToWide(SystemMessage(GetLastError()));
    if (!parsed.silent) MessageBoxW(nullptr, text.c_str(), L"Setup", MB_OK | MB_ICONERROR);
    return kSetupBadArguments;
  }
  log.Line(std::wstring(TL_PROGRAM_NAME) + L" " + TL_PROGRAM_VERSION + L" setup, " + Now());
  log.Line(L"Command line: " + command_line);
  if (!parsed.error.empty()) {
    if (!parsed.silent) {
      const std::wstring text = parsed.error + L"\n\n" + SetupUsageText();
      MessageBoxW(nullptr, text.c_str(), L"Setup", MB_OK | MB_ICONERROR);
    }
    return Finish(log, kSetupBadArguments, L"Wrong command line: " + parsed.error);
  }
  if (!parsed.silent) {
    // Only /? is left: the switches.
    MessageBoxW(nullptr, SetupUsageText().c_str(), L"Setup", MB_OK | MB_ICONINFORMATION);
    return kSetupInstalled;
  }
  log.Line(parsed.progress_window ? L"Mode: unattended, the progress shown (/SILENT)"
                                  : L"Mode: unattended, no window");
  // Held until the run ends.
  install::SingleRun single_run;
  if (!single_run.Held())
    return Finish(log, kSetupAnotherRun,
                  L"Refused: another installation or removal of " TL_PROGRAM_NAME
                  L" is running; nothing was done.");
  return InstallSilently(parsed, log);
}

}  // namespace app
