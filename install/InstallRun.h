// One installation run, whoever drives it: the wizard's progress page
// (step by step, between its timers) or an unattended run (in one go).
// The steps: the payload's copy in the run's private folder, the base
// folder, the extraction, the shell integration (links and the uninstall
// entry), the settings file, then the pin and the folder icon. Every step
// notes its changes in the run's journal first, so that a run that fails
// or is cancelled puts the machine back as it was.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Pacer.h"
#include "PrivateFolder.h"
#include "RunJournal.h"
#include "RunReport.h"
#include "TemporaryArchive.h"
#include "unzip/unzip.h"

namespace install {

// The product's identity values (the wizard keeps them on its language form).
struct ProductIdentity {
  std::wstring program_name;          // "Telvoria PDF Viewer"
  std::wstring program_name_with_tl;  // "TL PDF Viewer"
  std::wstring exe_name;              // "TL_PDFViewer.exe"
  std::wstring version;               // "4.0"
  std::wstring folder_icon;           // "PDFIcons.dll"
  int folder_icon_index = 0;
};
// The values of the build settings.
ProductIdentity BuiltInIdentity();

struct RunOptions {
  std::wstring base_folder;          // the extraction's folder, ends in '\'
  std::wstring installation_folder;  // base folder + program name + '\'
  int language = 1;                  // layout::kRussian or layout::kEnglish
  bool start_menu_group = true;
  bool desktop_link = true;
  bool quick_launch_link = false;
  bool taskbar_pin = true;
  // The links in the folders every user sees (common Start menu and
  // desktop) instead of the running user's; the per-user steps (quick
  // launch, pin) are left out, and the settings file, which lives in a
  // user's own profile, is written only for a user who logs on.
  bool all_users = false;
  HWND owner = nullptr;  // owner of the shell's folder look-ups
};

class InstallRun {
 public:
  enum class Failure { None, Archive, Folder, Extraction, Integration };

  // `engine` is set up for the payload here; it must outlive the run.
  InstallRun(tl::unzip::TUnZip& engine, ProductIdentity identity);

  void SetOptions(RunOptions options) { options_ = std::move(options); }
  const RunOptions& Options() const { return options_; }
  bool Russian() const;

  // Called after each of the three link steps (the page moves its gauge).
  std::function<void()> OnStepDone;
  // The archive's share done, 0-100, while the extraction runs.
  std::function<void(uint8_t)> OnProgress;
  // The extraction and the integration steps ended well (inside the
  // extraction call, from the engine's elapsed-time event).
  std::function<void()> OnIntegrated;
  // What the run did, one line at a time (the unattended run's log).
  std::function<void(const std::wstring&)> OnDone;

  // The payload's copy in a new private folder below `temp_root`, then the
  // base folder, then the extraction and, when it went well, the
  // integration steps. False when the run failed (see failure()).
  bool WriteArchive(const std::wstring& temp_root);
  bool CreateBaseFolder();
  bool Extract(const std::string& mask);

  // The end of a run: the temporary archive goes, the settings file is
  // written (false when it cannot be: the run failed), then the pin and
  // the folder icon follow and the run is complete; nothing is undone
  // after that.
  bool WriteSettingsFile();
  void Complete();

  // Stops the extraction at its next buffer; the run is then rolled back.
  void RequestCancel();
  bool CancelRequested() const { return cancel_requested_; }
  // Puts the machine back as it was; returns what could not be undone.
  std::vector<std::wstring> RollBack();

  Failure failure() const { return failure_; }
  const std::string& FailureDetail() const { return failure_detail_; }
  // Steps skipped because their folder is unknown, in the run's language.
  const std::vector<std::wstring>& Skipped() const { return skipped_; }
  // The failure in words: the reason alone (one line or two), and the
  // whole report with the files named and whether everything was undone.
  std::wstring FailureReason(bool russian) const;
  std::wstring FailureReport(bool russian, const std::vector<std::wstring>& not_undone);

  // Total size of the files the extraction wrote, in bytes.
  uint64_t ExtractedBytes() const;

  // The shell integration steps.
  void StartMenuGroup();
  void DesktopLink();
  void QuickLaunchLink();
  void UninstallEntry();

 private:
  void ConfigureEngine();
  void Integrate();
  void EngineBegin(const std::string& file_name, bool& extract);
  void EngineError(const std::string& file_name, int code);
  void EngineEnded();
  void EngineProgress(uint8_t by_archive);
  void FlushProgress();
  void KeepOriginal(const std::wstring& path);
  void SaveLink(const std::wstring& target, const std::wstring& folder, const std::wstring& name,
                const std::wstring& description);
  void SkipStep(const std::wstring& russian, const std::wstring& english);
  void WriteSettings();
  void Done(const std::wstring& line) {
    if (OnDone) OnDone(line);
  }

  tl::unzip::TUnZip& engine_;
  ProductIdentity identity_;
  RunOptions options_;
  PrivateFolder private_folder_;
  TemporaryArchive archive_;
  RunJournal journal_;
  bool extracting_ = false;
  bool cancel_requested_ = false;
  bool extraction_ended_ = false;
  // The engine reports after every block it decodes; OnProgress hears of a
  // new value at most once a frame (the gauge sets its text and asks for a
  // repaint at every change, about a millisecond each under Wine, where
  // the screen shows a frame's last value only anyway), and of the last
  // value always.
  int progress_latest_ = -1;
  int progress_reported_ = -1;
  ui::Pacer progress_pacer_;
  Failure failure_ = Failure::None;
  std::string failure_detail_;
  std::vector<FileProblem> problems_;
  std::vector<std::wstring> skipped_;
  std::vector<std::wstring> extracted_;  // files the engine was let write
};

// Shell32's string that names the taskbar-pin verb.
inline constexpr int kPinVerbTextId = 5386;

}  // namespace install
