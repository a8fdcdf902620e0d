/*
 * Drives one installation run through the unzip engine and a journal of changes. WriteArchive
 * creates a private folder, persists the journal there and writes the archive. CreateBaseFolder
 * follows, then Extract, which streams that archive to disk. The engine's callbacks feed progress,
 * journaling of each file and error collection back into the run. When the engine signals its end,
 * links and the uninstall entry are created. WriteSettingsFile removes the archive and writes the
 * language setting. Complete commits the journal, or RollBack undoes it. failure_ holds the kind
 * of failure and failure_detail_ or problems_ its detail, which FailureReason and FailureReport
 * turn into text.
 */
#include "InstallRun.h"

#include <shlobj.h>

#include <cwchar>
#include <stdexcept>

#include "BuildSettings.h"
#include "InstallLayout.h"
#include "RunTrace.h"
#include "SystemAccount.h"
#include "ShellIntegration.h"
#include "SystemHelpers.h"
#include "TextConvert.h"

namespace install {

// The identity comes entirely from the build-setting macros.
ProductIdentity BuiltInIdentity() {
  return {TL_PROGRAM_NAME,    TL_PROGRAM_NAME_WITH_TL, TL_PROGRAM_EXE_NAME,
          TL_PROGRAM_VERSION, TL_FOLDER_ICON,          TL_FOLDER_ICON_INDEX};
}

InstallRun::InstallRun(tl::unzip::TUnZip& engine, ProductIdentity identity)
    : engine_(engine), identity_(std::move(identity)) {
  // The callbacks installed here capture this, so the engine must not raise them after the run is
  // gone.
  ConfigureEngine();
}

// Any language value other than kRussian gives English.
bool InstallRun::Russian() const { return options_.language == layout::kRussian; }

void InstallRun::ConfigureEngine() {
  using namespace tl::unzip;
  // Only the whole-archive percentage is used; the per-file value is ignored.
  engine_.OnProgress = [this](TZipCommon&, uint8_t, uint8_t by_archive) {
    EngineProgress(by_archive);
  };
  // The elapsed-time event is taken as the end of extraction, and EngineEnded runs integration
  // from inside it.
  engine_.OnElapsedTime = [this](TZipCommon&, float) { EngineEnded(); };
  engine_.OnBegin = [this](TZipCommon&, const std::string& file_name, int, bool& extract) {
    EngineBegin(file_name, extract);
  };
  // Errors are collected so that a run with damaged or missing files ends
  // in the failure state instead of "Install complete".
  engine_.OnError = [this](TZipCommon&, const std::string& file_name, const std::string& ext_msg,
                           const std::string&, int code) {
    // A write failure names the archive first and the file second.
    const bool file_second = file_name.empty() && ext_msg.find('\\') != std::string::npos;
    // "Required event not assigned" names the question the engine had
    // nobody to ask; the question says what went wrong.
    if (code == 25281 && ext_msg.rfind("OnLimitedUser", 0) == 0) {
      // Its probe could not write into the extraction's folder.
      EngineError(ui::WideToUtf8(options_.base_folder), 25279);
      return;
    }
    if (code == 25281 && ext_msg == "OnGetPassword") code = 25276;  // no password fits
    EngineError(file_second ? ext_msg : file_name, code);
  };
  // Applied once per run: no OEM character translation, automatic CPU choice, the default seed
  // keys and the build's payload password.
  engine_.TranslateOemChar = false;
  engine_.CpuType = cptAuto;
  engine_.SeedDataKeys.SetKeys(kDefaultDataKeys[0], kDefaultDataKeys[1], kDefaultDataKeys[2]);
  engine_.SeedHeaderKeys.SetKeys(kDefaultHeaderKeys[0], kDefaultHeaderKeys[1],
                                 kDefaultHeaderKeys[2]);
  engine_.Passwords = {TL_PAYLOAD_PASSWORD_UTF8};
}

// The journal's originals folder is set before Persist, so copies of replaced files land in the
// private folder. Any exception becomes Failure::Archive, with its message kept as the detail.
bool InstallRun::WriteArchive(const std::wstring& temp_root) {
  try {
    private_folder_.Create(temp_root);
    journal_.SetOriginalsFolder(private_folder_.Path());
    // On disk before anything changes: a run that dies is undone by the
    // next one.
    if (!journal_.Persist(private_folder_.Path() + layout::kRunJournalFile,
                          options_.installation_folder))
      throw std::runtime_error("Cannot write the run's journal.");
    Done(L"Private folder: " + private_folder_.Path());
    archive_.Write(private_folder_.Path(), L"SOURCE1");
    TraceMark("archive-written");
    return true;
  } catch (const std::exception& e) {
    failure_ = Failure::Archive;
    failure_detail_ = e.what();
    return false;
  }
}

bool InstallRun::CreateBaseFolder() {
  const std::wstring& base = options_.base_folder;
  // The base folder is recorded in the journal before any part of it is created, so rollback can
  // remove folders this run made.
  journal_.BeforeCreatingFolders(base);
  if (app::CreateFolderPath(base)) return true;
  failure_ = Failure::Folder;
  failure_detail_ = ui::WideToUtf8(base);
  return false;
}

bool InstallRun::Extract(const std::string& mask) {
  // The mask is added to the engine's file list before extraction starts.
  engine_.FileSpecList().push_back(mask);
  try {
    engine_.SetExtractDir(ui::WideToUtf8(options_.base_folder));
    TraceMark("extraction-started");
    extracting_ = true;
    // Ended clears extracting_ on every exit from the try block, exceptions included, so
    // RequestCancel signals the engine only while extraction is running.
    struct Ended {
      bool& flag;
      ~Ended() { flag = false; }
    } ended{extracting_};
    // Straight from the file we wrote and still hold: nothing is opened
    // again by name, so nothing another process put there could be read
    // instead.
    engine_.ExtractStreamToDisk(archive_.Stream());
  } catch (const std::exception& e) {
    // The archive's identification may raise (the engine's EFOpenError):
    // the same failure as an archive that does not open.
    if (failure_ == Failure::None) {
      failure_ = Failure::Extraction;
      failure_detail_ = e.what();
    }
  }
  // Pacing may have held back the last percentage, so it is reported here.
  FlushProgress();
  // A cancelled run returns false even when failure_ is still None.
  if (cancel_requested_) return false;
  // extraction_ended_ is set only by EngineEnded. If the engine returned without that event and
  // nothing else failed, the archive is treated as one that did not open.
  if (!extraction_ended_ && failure_ == Failure::None) {
    failure_ = Failure::Extraction;
    failure_detail_ = "The archive could not be opened.";
  }
  return failure_ == Failure::None;
}

void InstallRun::EngineProgress(uint8_t by_archive) {
  progress_latest_ = by_archive;
  // Reports at most once per ui::kFrameMs, and only when the percentage changed.
  if (progress_latest_ != progress_reported_ && progress_pacer_.Due(ui::kFrameMs)) FlushProgress();
}

void InstallRun::FlushProgress() {
  // Skips the report when nothing changed, so the final flush never repeats a value already sent.
  if (progress_latest_ == progress_reported_) return;
  progress_reported_ = progress_latest_;
  if (OnProgress) OnProgress(static_cast<uint8_t>(progress_latest_));
}

void InstallRun::EngineBegin(const std::string& file_name, bool& extract) {
  const std::wstring path = ui::Utf8ToWide(file_name);
  // The engine calls this before each entry. A name ending in a backslash is a folder and is only
  // journaled.
  if (!path.empty() && path.back() == L'\\') {
    journal_.BeforeCreatingFolders(path);
    return;
  }
  // For a file, its parent folder is recorded first: "C:\App\doc\a.pdf" records "C:\App\doc\". A
  // name with no backslash records an empty string.
  journal_.BeforeCreatingFolders(path.substr(0, path.find_last_of(L'\\') + 1));
  // Checked before the journal acts on the file; the result only decides whether a "Replaced:"
  // line is logged.
  const bool replaces = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (!journal_.BeforeWritingFile(path)) {
    // Its original could not be kept (another program holds it): the file
    // is left as it is and the run fails.
    const DWORD error = GetLastError();
    if (failure_ == Failure::None) failure_ = Failure::Extraction;
    // The problem carries code 0 and the system error, with ERROR_ACCESS_DENIED used when no error
    // was set, so the report line always has a cause.
    problems_.push_back({path, 0, error ? error : ERROR_ACCESS_DENIED});
    extract = false;
    return;
  }
  // Recorded before the engine writes the file; ExtractedBytes later sums whatever of these paths
  // exists.
  extracted_.push_back(path);
  if (replaces) Done(L"Replaced: " + path);
}

void InstallRun::EngineError(const std::string& file_name, int code) {
  // The cancel itself is reported as an error too; it is no failure.
  if (cancel_requested_) return;
  if (failure_ == Failure::None) failure_ = Failure::Extraction;
  problems_.push_back({ui::Utf8ToWide(file_name), code, 0});
}

// Sets extraction_ended_ even for a cancelled run, so Extract does not then report an archive that
// could not be opened.
void InstallRun::EngineEnded() {
  TraceMark("extraction-ended");
  FlushProgress();
  extraction_ended_ = true;
  if (cancel_requested_) return;
  // The engine ending with Count at zero means nothing was extracted, and that is a failure too.
  if (failure_ == Failure::None && engine_.Count == 0) {
    failure_ = Failure::Extraction;
    failure_detail_ = "No file was extracted.";
  }
  if (failure_ != Failure::None) return;
  Done(L"Extracted " + ui::DecimalText(engine_.Count) + L" files (" +
       ui::DecimalText(ExtractedBytes()) + L" bytes) into " + options_.base_folder);
  Integrate();
  // OnIntegrated fires only if integration also left failure_ at None.
  if (failure_ == Failure::None && OnIntegrated) OnIntegrated();
}

// OnStepDone fires after each of the three link steps, whether or not that step was enabled, so a
// progress display sees a fixed count. The quick-launch link is never made for all users. An
// exception from any step stops the remaining steps and becomes Failure::Integration.
void InstallRun::Integrate() {
  auto step = [this] {
    if (OnStepDone) OnStepDone();
  };
  try {
    if (options_.start_menu_group) StartMenuGroup();
    step();
    TraceMark("start-menu-group");
    if (options_.desktop_link) DesktopLink();
    step();
    TraceMark("desktop-link");
    if (options_.quick_launch_link && !options_.all_users) QuickLaunchLink();
    step();
    UninstallEntry();
  } catch (const std::exception& e) {
    failure_ = Failure::Integration;
    failure_detail_ = e.what();
  }
}

// Sums the current on-disk sizes of the recorded paths, joining the high and low halves into 64
// bits. Paths that no longer exist are skipped.
uint64_t InstallRun::ExtractedBytes() const {
  uint64_t total = 0;
  for (const std::wstring& path : extracted_) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
      total += (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }
  return total;
}

// Turns a journal refusal into an exception carrying the system message, which fails the
// surrounding step.
void InstallRun::KeepOriginal(const std::wstring& path) {
  if (!journal_.BeforeWritingFile(path))
    throw std::runtime_error("Cannot keep a copy of \"" + ui::WideToUtf8(path) + "\": " +
                             app::SystemMessage(GetLastError()));
}

void InstallRun::SaveLink(const std::wstring& target, const std::wstring& folder,
                          const std::wstring& name, const std::wstring& description) {
  const std::wstring saved = CreateShellLink(target, folder + name, L"", description);
  // An empty result from CreateShellLink means no link was made: nothing is journaled or logged,
  // and no error is raised.
  if (saved.empty()) return;
  journal_.CreatedFile(saved);
  Done(L"Link created: " + saved);
}

void InstallRun::SkipStep(const std::wstring& russian, const std::wstring& english) {
  // The user sees the message in the chosen language; the log always gets the English text.
  skipped_.push_back(Russian() ? russian : english);
  Done(L"Skipped: " + english);
}

void InstallRun::StartMenuGroup() {
  std::wstring programs = ShellFolderPath(
      options_.owner, options_.all_users ? CSIDL_COMMON_PROGRAMS : CSIDL_PROGRAMS);
  // An unknown programs folder leaves the group empty, and that raises below rather than creating
  // the group anywhere else.
  std::wstring group = programs.empty() ? std::wstring() : programs + L"\\" + identity_.program_name;
  // An existing group folder is reused; the journal records a folder creation only when the group
  // is missing.
  if (GetFileAttributesW(group.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (!group.empty()) journal_.BeforeCreatingFolders(group);
    if (group.empty() || !CreateDirectoryW(group.c_str(), nullptr))
      throw std::runtime_error("Unable to create directory \"" + ui::WideToUtf8(group) + "\"");
  }
  const std::wstring& name = identity_.program_name;
  for (const std::wstring& link : {layout::ProgramLinkName(), layout::WebSiteLinkName(),
                                   std::wstring(layout::kUninstallLinkName)}) {
    // Each old link's original is kept before it is deleted, so rollback can restore it and
    // SaveLink writes a fresh one.
    KeepOriginal(group + L"\\" + link);
    DeleteIfExists(group + L"\\" + link);
  }
  const std::wstring& folder = options_.installation_folder;
  group += L"\\";
  SaveLink(folder + identity_.exe_name, group, name, identity_.program_name_with_tl);
  SaveLink(folder + layout::WebSiteFileName(), group, name + L" WebSite", name + L" WebSite");
  SaveLink(folder + layout::kUninstallExe, group, L"Uninstall",
           L"Uninstall " + identity_.program_name_with_tl);
}

void InstallRun::DesktopLink() {
  std::wstring desktop = ShellFolderPath(
      options_.owner, options_.all_users ? CSIDL_COMMON_DESKTOPDIRECTORY : CSIDL_DESKTOP);
  if (desktop.empty()) {
    // Never the drive's root in its place.
    SkipStep(L"Ярлык на рабочем столе не создан: папка рабочего стола не найдена.",
             L"The desktop shortcut was not created: the desktop folder could not be found.");
    return;
  }
  desktop += L"\\";
  KeepOriginal(desktop + layout::ProgramLinkName());
  DeleteIfExists(desktop + layout::ProgramLinkName());
  SaveLink(options_.installation_folder + identity_.exe_name, desktop, identity_.program_name,
           identity_.program_name_with_tl);
}

void InstallRun::QuickLaunchLink() {
  std::wstring quick_launch;
  app::GetSpecialFolder(2, quick_launch);
  if (quick_launch.empty()) {
    SkipStep(L"Ярлык быстрого запуска не создан: папка данных приложений не найдена.",
             L"The quick-launch shortcut was not created: the application-data folder could "
             L"not be found.");
    return;
  }
  // Appended directly, because the application-data folder is taken to end in a backslash.
  quick_launch += layout::kQuickLaunchFolder;
  const std::wstring& name = identity_.program_name;
  KeepOriginal(quick_launch + layout::ProgramLinkName());
  DeleteIfExists(quick_launch + layout::ProgramLinkName());
  SaveLink(options_.installation_folder + identity_.exe_name, quick_launch, name, name);
}

void InstallRun::UninstallEntry() {
  const std::wstring& folder = options_.installation_folder;
  UninstallValues values;
  values.display_icon = folder + identity_.exe_name;
  values.display_name = identity_.program_name + L" v" + identity_.version;
  // Quoted: an unquoted path with spaces lets Windows try C:\Program.exe.
  values.uninstall_string = L"\"" + folder + layout::kUninstallExe + L"\"";
  values.quiet_uninstall_string = values.uninstall_string + L" /S";
  values.display_version = identity_.version;
  values.publisher = TL_PUBLISHER;
  values.install_location = folder;
  values.url_info_about = TL_URL_INFO_ABOUT;
  // Whole kilobytes, rounded up: what the list of installed programs shows.
  values.estimated_size_kb = static_cast<DWORD>((ExtractedBytes() + 1023) / 1024);
  values.all_users = options_.all_users;
  // The key and its value names are recorded before writing, so rollback can restore or remove
  // what was there.
  journal_.BeforeWritingKey(layout::UninstallKey(), UninstallValueNames());
  WriteUninstallEntry(values);
  Done(L"Uninstall entry written: HKEY_LOCAL_MACHINE\\" + layout::UninstallKey());
}

void InstallRun::WriteSettings() {
  if (options_.all_users && RunsAsLocalSystem()) {
    // The system account's profile is nobody's: no user would ever read it.
    Done(L"Settings file not written: no user sees the system account's profile.");
    return;
  }
  std::wstring settings;
  app::GetSpecialFolder(2, settings);
  if (settings.empty()) {
    SkipStep(L"Файл настроек не записан: папка данных приложений не найдена.",
             L"The settings file was not written: the application-data folder could not be "
             L"found.");
    return;
  }
  settings += layout::kSettingsFolder;
  journal_.BeforeCreatingFolders(settings);
  // The result is not checked; if the folder is missing, the write below fails and throws.
  app::CreateFolderPath(settings);
  settings += layout::kSettingsFile;
  // The original is kept so rollback can restore a previous settings file. The language is stored
  // in decimal, so kEnglish is written as "1".
  KeepOriginal(settings);
  const std::wstring language = ui::DecimalText(options_.language);
  if (!WritePrivateProfileStringW(layout::kSettingsSection, layout::kLanguageKey,
                                  language.c_str(), settings.c_str()))
    throw std::runtime_error("Cannot write the settings file \"" + ui::WideToUtf8(settings) +
                             "\"");
  Done(L"Settings file written: " + settings);
}

bool InstallRun::WriteSettingsFile() {
  // The archive is removed before the settings are written, whether or not the write succeeds.
  archive_.Remove();
  try {
    WriteSettings();
    return true;
  } catch (const std::exception& e) {
    failure_ = Failure::Integration;
    failure_detail_ = e.what();
    return false;
  }
}

void InstallRun::Complete() {
  const std::wstring& folder = options_.installation_folder;
  // Pinning happens only for per-user installs, and a missing pin command is logged, not treated
  // as a failure.
  if (options_.taskbar_pin && !options_.all_users) {
    const bool pinned = InvokeShellVerb(folder, identity_.exe_name, kPinVerbTextId);
    Done(L"Taskbar pin requested for " + folder + identity_.exe_name);
    Done(pinned ? L"Taskbar pin: done."
                : L"Taskbar pin: not made (this system offers no pin command to installers).");
  }
  // The folder icon is set only if the journal could keep the ini file's original; otherwise the
  // icon is skipped silently. The folder's attributes are recorded because that step may change
  // them.
  if (journal_.BeforeWritingFile(folder + layout::kFolderIconIni)) {
    journal_.BeforeChangingAttributes(folder);
    SetFolderIcon(folder, folder + identity_.folder_icon, identity_.folder_icon_index);
  }
  // Complete: from here on nothing is undone, and the originals go.
  journal_.Commit();
  private_folder_.Remove();
  TraceMark("completed");
}

void InstallRun::RequestCancel() {
  // The flag is always set, so EngineError and EngineEnded ignore later results and Extract
  // returns false. The engine itself is signalled only during extraction.
  cancel_requested_ = true;
  if (extracting_) engine_.SetCancel(true);
}

std::vector<std::wstring> InstallRun::RollBack() {
  TraceMark("rollback");
  archive_.Remove();
  // The journal is rolled back before the private folder is removed, because that folder holds the
  // originals it restores. The returned list names what could not be undone.
  std::vector<std::wstring> left = journal_.Rollback();
  private_folder_.Remove();
  return left;
}

std::wstring InstallRun::FailureReason(bool ru) const {
  switch (failure_) {
    case Failure::Archive:
      return ru ? L"Программе установки не удалось записать временный архив."
                : L"Setup could not write its temporary archive.";
    case Failure::Folder:
      return ru ? L"Программе установки не удалось создать папку назначения."
                : L"Setup could not create the destination folder.";
    case Failure::Extraction:
      return (ru ? L"Программе установки не удалось установить файлы " + identity_.program_name +
                       L" в папку\n"
                 : L"Setup could not install the files of " + identity_.program_name +
                       L" into\n") +
             options_.installation_folder;
    // Integration failures and a run with no failure share the generic text below.
    case Failure::Integration:
    case Failure::None:
      break;
  }
  return ru ? L"Программе установки не удалось завершить установку."
            : L"Setup could not finish the installation.";
}

std::wstring InstallRun::FailureReport(bool ru, const std::vector<std::wstring>& not_undone) {
  std::wstring text = FailureReason(ru) + L"\n\n";
  if (!problems_.empty()) {
    // Named below the base folder: the reason names the folder already.
    const std::wstring& base = options_.base_folder;
    // Works on a copy, so problems_ keeps full paths. A file strictly longer than the base folder
    // and starting with it (ignoring case) is shortened: base "C:\Programs\" and
    // "C:\Programs\App\a.dll" give "App\a.dll".
    std::vector<FileProblem> problems = problems_;
    for (FileProblem& p : problems)
      if (p.file.size() > base.size() && _wcsnicmp(p.file.c_str(), base.c_str(), base.size()) == 0)
        p.file.erase(0, base.size());
    text += ProblemLines(problems, ru);
  } else {
    // Without file problems, the stored detail of the first recorded failure is shown instead.
    text += ui::Utf8ToWide(failure_detail_) + L"\n";
  }
  // Said only when true: otherwise what stays is named instead.
  if (not_undone.empty())
    return text + (ru ? L"\nИзменения, внесённые программой установки, отменены."
                      : L"\nThe changes Setup made have been undone.");
  text += ru ? L"\nНе все изменения программы установки удалось отменить. Не удалось удалить "
               L"или восстановить:\n"
             : L"\nNot every change Setup made could be undone. These could not be removed or "
               L"restored:\n";
  // Each item that could not be undone gets its own line.
  for (const std::wstring& item : not_undone) text += item + L"\n";
  return text;
}

}  // namespace install
