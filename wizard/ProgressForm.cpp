#include "ProgressForm.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cwchar>
#include <stdexcept>

#include "Application.h"
#include "ComponentIds.h"
#include "Dialogs.h"
#include "FolderForm.h"
#include "InstallLayout.h"
#include "LanguageForm.h"
#include "LogoForm.h"
#include "RunTrace.h"
#include "ShellIntegration.h"
#include "SystemHelpers.h"
#include "TextConvert.h"
#include "unzip/messages.h"

namespace wizard {

TProgressForm* ProgressForm = nullptr;

namespace {

constexpr int kPinVerbTextId = 5386;

}  // namespace

TProgressForm::TProgressForm(HWND container)
    : ui::Form(L"TProgressForm", L"",
               ui::FormStyle{0, 0, 712, 476, false, ui::skin::kBar, container}) {}

void TProgressForm::OnCreate() {
  HWND form = Handle();
  Edit4 = std::make_unique<ui::Edit>(form, ids::Edit4, ui::Bounds{0, 0, 40, 21}, true);
  Edit4->SetText(L"*.*");
  Edit4->Hide();
  sPanel1 = std::make_unique<ui::Panel>(form, ids::sPanel1, ui::Bounds{29, 24, 654, 369});
  HWND panel = sPanel1->Handle();
  AdvWiiProgressBar1 = std::make_unique<ui::BusyIndicator>(
      panel, ids::AdvWiiProgressBar1, ui::Bounds{266, 40, 121, 113}, ui::skin::kPanel,
      15650560, 4);
  Image1 = std::make_unique<ui::Picture>(panel, ids::Image1, ui::Bounds{244, 18, 173, 173},
                                         L"COMPLETE", ui::skin::kPanel);
  Image1->Hide();
  ProgressBar1 = std::make_unique<ui::Gauge>(panel, ids::ProgressBar1,
                                             ui::Bounds{95, 231, 463, 30}, 103, L"%");
  Text3 = std::make_unique<ui::ShadowLabel>(panel, ids::Text3, ui::Bounds{90, 271, 472, 26}, L"",
                                            DT_CENTER | DT_VCENTER | DT_SINGLELINE, ui::skin::kText,
                                            ui::SkinFont(L"Verdana", 11));
  Text3->Hide();
  FailureText = std::make_unique<ui::ShadowLabel>(
      panel, ids::FailureText, ui::Bounds{40, 305, 574, 58}, L"", DT_CENTER | DT_WORDBREAK,
      ui::skin::kText, ui::SkinFont(L"Verdana", 9));
  FailureText->Hide();
  sPanel2 = std::make_unique<ui::Panel>(form, ids::sPanel2, ui::Bounds{248, 399, 456, 77},
                                        ui::skin::kBar);
  IPhoneButton2 = std::make_unique<ui::ImageButton>(sPanel2->Handle(), ids::IPhoneButton2,
                                                    ui::Bounds{79, 14, 207, 57}, L"",
                                                    &LanguageForm->sAlphaImageList1, 7, true);
  IPhoneButton1 = std::make_unique<ui::ImageButton>(sPanel2->Handle(), ids::IPhoneButton1,
                                                    ui::Bounds{296, 14, 139, 57}, L"",
                                                    &LanguageForm->sAlphaImageList1, 2, true);
  IPhoneButton1->SetEnabled(false);
  IPhoneButton2->SetEnabled(false);
  IPhoneButton1->OnClick = [this] { IPhoneButton1Click(); };
  IPhoneButton2->OnClick = [this] { IPhoneButton2Click(); };
  SysTimer.OnTimer = [this] { SysTimerTimer(); };
  EndTimer.OnTimer = [this] { EndTimerTimer(); };
  ProgressBar1->OnPainted = [] { install::TraceMark("gauge-painted"); };
  ConfigureUnZip();
  // While the user reads the wizard's pages, not at the end of the run.
  install::PrepareShellLinks();
}

void TProgressForm::ConfigureUnZip() {
  using namespace tl::unzip;
  UnZip1.OnProgress = [this](TZipCommon&, uint8_t by_file, uint8_t by_archive) {
    UnZip1Progress(by_file, by_archive);
  };
  UnZip1.OnElapsedTime = [this](TZipCommon&, float) { UnZip1ElapsedTime(); };
  UnZip1.OnBegin = [this](TZipCommon&, const std::string& file_name, int, bool& extract) {
    UnZip1Begin(file_name, extract);
  };
  // Errors are collected so that a run with damaged or missing files ends
  // in the failure state instead of "Install complete".
  UnZip1.OnError = [this](TZipCommon&, const std::string& file_name, const std::string& ext_msg,
                          const std::string&, int code) {
    // A write failure names the archive first and the file second.
    const bool file_second = file_name.empty() && ext_msg.find('\\') != std::string::npos;
    NoteEngineError(file_second ? ext_msg : file_name, code);
  };
  UnZip1.TranslateOemChar = false;
  UnZip1.CpuType = cptAuto;
  UnZip1.SeedDataKeys.SetKeys(kDefaultDataKeys[0], kDefaultDataKeys[1], kDefaultDataKeys[2]);
  UnZip1.SeedHeaderKeys.SetKeys(kDefaultHeaderKeys[0], kDefaultHeaderKeys[1],
                                kDefaultHeaderKeys[2]);
  UnZip1.Passwords = {TL_PAYLOAD_PASSWORD_UTF8};
}

std::wstring TProgressForm::InstallationFolder() const {
  return FolderForm->spDirectoryEdit->Text();
}

std::wstring TProgressForm::BaseFolder() const { return FolderForm->DirectoryLabel->Text(); }

bool TProgressForm::Russian() const {
  return LanguageForm->spLanguageComboBox->ItemIndex() == install::layout::kRussian;
}

void TProgressForm::SysTimerTimer() {
  // The run starts once.
  SysTimer.SetEnabled(false);
  state_ = RunState::Running;
  install::TraceMark("run-started");
  std::wstring temp;
  app::GetSpecialFolder(33, temp);
  try {
    private_folder_.Create(temp);
    journal_.SetOriginalsFolder(private_folder_.Path());
    archive_.Write(private_folder_.Path(), L"SOURCE1");
    install::TraceMark("archive-written");
  } catch (const std::exception& e) {
    ShowFailure(Failure::Archive, e.what());
    return;
  }
  const std::wstring base = BaseFolder();
  UnZip1.FileSpecList().push_back(ui::WideToUtf8(Edit4->Text()));
  journal_.BeforeCreatingFolders(base);
  if (!app::CreateFolderPath(base)) {
    ShowFailure(Failure::Folder, ui::WideToUtf8(base));
    return;
  }
  try {
    UnZip1.SetExtractDir(ui::WideToUtf8(base));
    Extract();
  } catch (const std::exception& e) {
    // The archive's identification may raise (the engine's EFOpenError):
    // the same failure as an archive that does not open.
    if (failure_ == Failure::None) {
      failure_ = Failure::Extraction;
      failure_detail_ = e.what();
    }
  }
  if (cancel_requested_ || ui::Application::Instance().Terminated()) {
    EndCancelled();
    return;
  }
  if (!extraction_ended_ && failure_ == Failure::None) {
    failure_ = Failure::Extraction;
    failure_detail_ = "The archive could not be opened.";
  }
  if (failure_ != Failure::None) {
    ShowFailure(failure_, failure_detail_);
    return;
  }
  state_ = RunState::Pausing;
}

void TProgressForm::Extract() {
  install::TraceMark("extraction-started");
  extracting_ = true;
  struct Ended {
    bool& flag;
    ~Ended() { flag = false; }
  } ended{extracting_};
  // Straight from the file we wrote and still hold: nothing is opened again
  // by name, so nothing another process put there could be read instead.
  UnZip1.ExtractStreamToDisk(archive_.Stream());
}

void TProgressForm::UnZip1Begin(const std::string& file_name, bool& extract) {
  const std::wstring path = ui::Utf8ToWide(file_name);
  if (!path.empty() && path.back() == L'\\') {
    journal_.BeforeCreatingFolders(path);
    return;
  }
  journal_.BeforeCreatingFolders(path.substr(0, path.find_last_of(L'\\') + 1));
  if (!journal_.BeforeWritingFile(path)) {
    // Its original could not be kept (another program holds it): the file
    // is left as it is and the run fails.
    const DWORD error = GetLastError();
    if (failure_ == Failure::None) failure_ = Failure::Extraction;
    problems_.push_back({ui::Utf8ToWide(file_name), 0, error ? error : ERROR_ACCESS_DENIED});
    extract = false;
  }
}

void TProgressForm::NoteEngineError(const std::string& file_name, int code) {
  // The cancel itself is reported as an error too; it is no failure.
  if (cancel_requested_) return;
  if (failure_ == Failure::None) failure_ = Failure::Extraction;
  problems_.push_back({ui::Utf8ToWide(file_name), code, 0});
}

void TProgressForm::UnZip1Progress(uint8_t, uint8_t by_archive) {
  ProgressBar1->SetProgress(by_archive);
}

void TProgressForm::UnZip1ElapsedTime() {
  install::TraceMark("extraction-ended");
  extraction_ended_ = true;
  if (cancel_requested_) return;
  const std::wstring folder = InstallationFolder();
  if (failure_ == Failure::None && UnZip1.Count == 0) {
    failure_ = Failure::Extraction;
    failure_detail_ = "No file was extracted.";
  }
  if (failure_ != Failure::None) return;
  try {
    if (FolderForm->CheckBox2->Checked()) Register_Pusk();
    GaugeStep();
    install::TraceMark("start-menu-group");
    if (FolderForm->CheckBox1->Checked()) Register_Desktop();
    GaugeStep();
    install::TraceMark("desktop-link");
    if (FolderForm->CheckBox3->Checked()) QuickLaunchLink();
    GaugeStep();
    const std::wstring display_name =
        LanguageForm->ProgramName + L" v" + LanguageForm->ProgramVersion;
    journal_.BeforeWritingKey(install::layout::UninstallKey(),
                              {L"DisplayIcon", L"DisplayName", L"UninstallString"});
    // Quoted: an unquoted path with spaces lets Windows try C:\Program.exe.
    install::WriteUninstallEntry(folder + LanguageForm->ProgramExeName, display_name,
                                 L"\"" + folder + install::layout::kUninstallExe + L"\"");
  } catch (const std::exception& e) {
    failure_ = Failure::Integration;
    failure_detail_ = e.what();
    return;
  }
  AdvWiiProgressBar1->SetTop(-1000);
  AdvWiiProgressBar1->Hide();
  EndTimer.SetEnabled(true);
  install::TraceMark("pause-started");
}

void TProgressForm::GaugeStep() {
  if (ProgressBar1->Progress() < ProgressBar1->MaxValue() - 1)
    ProgressBar1->SetProgress(ProgressBar1->Progress() + 1);
  UpdateWindow(ProgressBar1->Handle());
}

void TProgressForm::KeepOriginal(const std::wstring& path) {
  if (!journal_.BeforeWritingFile(path))
    throw std::runtime_error("Cannot keep a copy of \"" + ui::WideToUtf8(path) + "\": " +
                             app::SystemMessage(GetLastError()));
}

void TProgressForm::SaveLink(const std::wstring& target, const std::wstring& folder,
                             const std::wstring& name, const std::wstring& description) {
  const std::wstring saved = install::CreateShellLink(target, folder + name, L"", description);
  if (!saved.empty()) journal_.CreatedFile(saved);
}

void TProgressForm::SkipStep(const std::wstring& russian, const std::wstring& english) {
  skipped_.push_back(Russian() ? russian : english);
}

void TProgressForm::Register_Pusk() {
  std::wstring programs = install::ShellFolderPath(Handle(), CSIDL_PROGRAMS);
  std::wstring group = programs.empty() ? std::wstring() : programs + L"\\" + LanguageForm->ProgramName;
  if (GetFileAttributesW(group.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (!group.empty()) journal_.BeforeCreatingFolders(group);
    if (group.empty() || !CreateDirectoryW(group.c_str(), nullptr))
      throw std::runtime_error("Unable to create directory \"" + ui::WideToUtf8(group) + "\"");
  }
  const std::wstring& name = LanguageForm->ProgramName;
  for (const std::wstring& link : {install::layout::ProgramLinkName(),
                                   install::layout::WebSiteLinkName(),
                                   std::wstring(install::layout::kUninstallLinkName)}) {
    KeepOriginal(group + L"\\" + link);
    install::DeleteIfExists(group + L"\\" + link);
  }
  const std::wstring folder = InstallationFolder();
  group += L"\\";
  SaveLink(folder + LanguageForm->ProgramExeName, group, name, LanguageForm->ProgramNamewithTL);
  SaveLink(folder + install::layout::WebSiteFileName(), group, name + L" WebSite",
           name + L" WebSite");
  SaveLink(folder + install::layout::kUninstallExe, group, L"Uninstall",
           L"Uninstall " + LanguageForm->ProgramNamewithTL);
}

void TProgressForm::Register_Desktop() {
  std::wstring desktop = install::ShellFolderPath(Handle(), CSIDL_DESKTOP);
  if (desktop.empty()) {
    // Never the drive's root in its place.
    SkipStep(L"Ярлык на рабочем столе не создан: папка рабочего стола не найдена.",
             L"The desktop shortcut was not created: the desktop folder could not be found.");
    return;
  }
  desktop += L"\\";
  KeepOriginal(desktop + install::layout::ProgramLinkName());
  install::DeleteIfExists(desktop + install::layout::ProgramLinkName());
  SaveLink(InstallationFolder() + LanguageForm->ProgramExeName, desktop,
           LanguageForm->ProgramName, LanguageForm->ProgramNamewithTL);
}

void TProgressForm::QuickLaunchLink() {
  std::wstring quick_launch;
  app::GetSpecialFolder(2, quick_launch);
  if (quick_launch.empty()) {
    SkipStep(L"Ярлык быстрого запуска не создан: папка данных приложений не найдена.",
             L"The quick-launch shortcut was not created: the application-data folder could "
             L"not be found.");
    return;
  }
  quick_launch += install::layout::kQuickLaunchFolder;
  const std::wstring& name = LanguageForm->ProgramName;
  KeepOriginal(quick_launch + install::layout::ProgramLinkName());
  install::DeleteIfExists(quick_launch + install::layout::ProgramLinkName());
  SaveLink(InstallationFolder() + LanguageForm->ProgramExeName, quick_launch, name, name);
}

void TProgressForm::WriteSettings() {
  std::wstring settings;
  app::GetSpecialFolder(2, settings);
  if (settings.empty()) {
    SkipStep(L"Файл настроек не записан: папка данных приложений не найдена.",
             L"The settings file was not written: the application-data folder could not be "
             L"found.");
    return;
  }
  settings += install::layout::kSettingsFolder;
  journal_.BeforeCreatingFolders(settings);
  app::CreateFolderPath(settings);
  settings += install::layout::kSettingsFile;
  KeepOriginal(settings);
  const std::wstring language = std::to_wstring(LanguageForm->spLanguageComboBox->ItemIndex());
  if (!WritePrivateProfileStringW(install::layout::kSettingsSection, install::layout::kLanguageKey,
                                  language.c_str(), settings.c_str()))
    throw std::runtime_error("Cannot write the settings file \"" + ui::WideToUtf8(settings) +
                             "\"");
}

void TProgressForm::EndTimerTimer() {
  // The cancel question is open: its answer decides, and the timer comes
  // back in a second.
  if (LogoForm->Asking()) return;
  install::TraceMark("pause-ended");
  UpdateWindow(ProgressBar1->Handle());
  EndTimer.SetEnabled(false);
  archive_.Remove();
  const std::wstring folder = InstallationFolder();
  try {
    WriteSettings();
  } catch (const std::exception& e) {
    ShowFailure(Failure::Integration, e.what());
    return;
  }
  Text3->Show();
  if (FolderForm->CheckBox5->Checked() && FolderForm->CheckBox5->Visible())
    install::InvokeShellVerb(folder, LanguageForm->ProgramExeName, kPinVerbTextId);
  ProgressBar1->SetProgress(ProgressBar1->MaxValue());
  if (journal_.BeforeWritingFile(folder + install::layout::kFolderIconIni)) {
    journal_.BeforeChangingAttributes(folder);
    install::SetFolderIcon(folder, folder + LanguageForm->FolderIcon,
                           LanguageForm->FolderIconIndex);
  }
  Image1->Show();
  IPhoneButton1->SetEnabled(true);
  IPhoneButton2->SetEnabled(true);
  IPhoneButton2->SetFocus();  // Enter launches, Tab reaches Exit
  // Complete: from here on nothing is undone, and the originals go.
  state_ = RunState::Complete;
  journal_.Commit();
  private_folder_.Remove();
  install::TraceMark("completed");
  if (!skipped_.empty()) {
    std::wstring text;
    for (const std::wstring& line : skipped_) text += line + L"\n";
    wchar_t caption[256] = {};
    GetWindowTextW(LogoForm->Handle(), caption, 256);
    ui::WarningBox(Handle(), text, caption);
  }
}

std::vector<std::wstring> TProgressForm::RollBack() {
  install::TraceMark("rollback");
  archive_.Remove();
  std::vector<std::wstring> left = journal_.Rollback();
  private_folder_.Remove();
  return left;
}

bool TProgressForm::CancelRun() {
  switch (state_) {
    case RunState::Running:
      // Inside the run's tick: the extraction stops at its next buffer and
      // the tick rolls back when it returns.
      cancel_requested_ = true;
      if (extracting_) UnZip1.SetCancel(true);
      return true;
    case RunState::Pausing:
      cancel_requested_ = true;
      EndCancelled();
      return true;
    default:
      return false;
  }
}

void TProgressForm::EndCancelled() {
  state_ = RunState::Cancelled;
  EndTimer.SetEnabled(false);
  const std::vector<std::wstring> left = RollBack();
  install::TraceMark("cancelled");
  if (!left.empty()) {
    std::wstring text = Russian() ? L"Не удалось удалить или восстановить:\n"
                                  : L"These could not be removed or restored:\n";
    for (const std::wstring& item : left) text += item + L"\n";
    ui::ErrorBox(Handle(), text, LanguageForm->ErrorTitle);
  }
  LogoForm->Close();
}

void TProgressForm::ShowFailure(Failure kind, const std::string& detail) {
  failure_ = kind;
  state_ = RunState::Failed;
  EndTimer.SetEnabled(false);
  const std::vector<std::wstring> left = RollBack();
  const bool ru = Russian();
  const std::wstring name = LanguageForm->ProgramName;
  std::wstring reason;
  switch (kind) {
    case Failure::Archive:
      reason = ru ? L"Программе установки не удалось записать временный архив."
                  : L"Setup could not write its temporary archive.";
      break;
    case Failure::Folder:
      reason = ru ? L"Программе установки не удалось создать папку назначения."
                  : L"Setup could not create the destination folder.";
      break;
    case Failure::Extraction:
      reason = (ru ? L"Программе установки не удалось установить файлы " + name + L" в папку\n"
                   : L"Setup could not install the files of " + name + L" into\n") +
               InstallationFolder();
      break;
    case Failure::Integration:
    case Failure::None:
      reason = ru ? L"Программе установки не удалось завершить установку."
                  : L"Setup could not finish the installation.";
      break;
  }
  const std::wstring undone = ru ? L"Изменения, внесённые программой установки, отменены."
                                 : L"The changes Setup made have been undone.";
  std::wstring text = reason + L"\n\n";
  if (!problems_.empty()) {
    // Named below the base folder: the reason names the folder already.
    const std::wstring base = BaseFolder();
    for (install::FileProblem& p : problems_)
      if (p.file.size() > base.size() && _wcsnicmp(p.file.c_str(), base.c_str(), base.size()) == 0)
        p.file.erase(0, base.size());
    text += install::ProblemLines(problems_, ru);
  } else {
    text += ui::Utf8ToWide(detail) + L"\n";
  }
  text += L"\n" + undone;
  if (!left.empty()) {
    text += ru ? L"\nНе удалось удалить или восстановить:\n"
               : L"\nThese could not be removed or restored:\n";
    for (const std::wstring& item : left) text += item + L"\n";
  }
  AdvWiiProgressBar1->Hide();
  Text3->SetText(ru ? L"Установка не выполнена" : L"Installation failed");
  Text3->Show();
  // The page keeps saying it once the box is gone.
  FailureText->SetText(reason + L"\n" + (left.empty() ? undone : std::wstring(
      ru ? L"Не всё удалось отменить (см. сообщение)." : L"Not everything could be undone (see the message).")));
  FailureText->Show();
  IPhoneButton2->SetEnabled(false);
  IPhoneButton1->SetEnabled(true);
  IPhoneButton1->SetFocus();
  install::TraceMark("failed");
  ui::ErrorBox(Handle(), text, LanguageForm->ErrorTitle);
}

void TProgressForm::IPhoneButton2Click() {
  const std::wstring folder = InstallationFolder();
  const std::wstring program = folder + LanguageForm->ProgramExeName;
  // SW_SHOW (5): the program opens as it last was, maximised included.
  ShellExecuteW(Handle(), L"open", program.c_str(), nullptr, folder.c_str(), SW_SHOW);
  Hide();
  app::Delay(200);
  ui::Application::Instance().Terminate();
}

void TProgressForm::IPhoneButton1Click() {
  Hide();
  app::Delay(200);
  ui::Application::Instance().Terminate();
}

void TProgressForm::FormClose() { ui::Application::Instance().Terminate(); }

}  // namespace wizard
