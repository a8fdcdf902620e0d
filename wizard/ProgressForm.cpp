#include "ProgressForm.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>

#include "Application.h"
#include "ComponentIds.h"
#include "Dialogs.h"
#include "FolderForm.h"
#include "InstallLayout.h"
#include "LanguageForm.h"
#include "RunTrace.h"
#include "ShellIntegration.h"
#include "SystemHelpers.h"
#include "TextConvert.h"
#include "unzip/messages.h"

namespace wizard {

TProgressForm* ProgressForm = nullptr;

namespace {

constexpr int kPinVerbTextId = 5386;
constexpr size_t kReportedErrors = 5;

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
  // Errors are collected so that a run with damaged or missing files ends
  // in the failure state instead of "Install complete".
  UnZip1.OnError = [this](TZipCommon&, const std::string& file_name, const std::string&,
                          const std::string&, int code) {
    if (failure_ == Failure::None) failure_ = Failure::Extraction;
    if (std::count(failure_detail_.begin(), failure_detail_.end(), '\n') < kReportedErrors)
      failure_detail_ += std::string(MessageText(code)) + " " + file_name + "\n";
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
  install::TraceMark("run-started");
  std::wstring temp;
  app::GetSpecialFolder(33, temp);
  try {
    archive_.Write(temp, L"SOURCE1");
    install::TraceMark("archive-written");
  } catch (const std::exception& e) {
    ShowFailure(Failure::Archive, e.what());
    return;
  }
  const std::wstring base = BaseFolder();
  UnZip1.SetArchiveFile(ui::WideToUtf8(archive_.Path()));
  UnZip1.FileSpecList().push_back(ui::WideToUtf8(Edit4->Text()));
  UnZip1.SetExtractDir(ui::WideToUtf8(base));
  if (!app::CreateFolderPath(base)) {
    ShowFailure(Failure::Folder, ui::WideToUtf8(base));
    return;
  }
  install::TraceMark("extraction-started");
  UnZip1.Extract();
  // Closing the installer during the run ends it here.
  if (ui::Application::Instance().Terminated()) return;
  if (!extraction_ended_ && failure_ == Failure::None) {
    failure_ = Failure::Extraction;
    failure_detail_ = "The archive could not be opened.";
  }
  if (failure_ != Failure::None) ShowFailure(failure_, failure_detail_);
}

void TProgressForm::UnZip1Progress(uint8_t, uint8_t by_archive) {
  ProgressBar1->SetProgress(by_archive);
}

void TProgressForm::UnZip1ElapsedTime() {
  install::TraceMark("extraction-ended");
  extraction_ended_ = true;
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

void TProgressForm::Register_Pusk() {
  std::wstring programs = install::ShellFolderPath(Handle(), CSIDL_PROGRAMS);
  std::wstring group = programs.empty() ? std::wstring() : programs + L"\\" + LanguageForm->ProgramName;
  if (GetFileAttributesW(group.c_str()) == INVALID_FILE_ATTRIBUTES &&
      (group.empty() || !CreateDirectoryW(group.c_str(), nullptr)))
    throw std::runtime_error("Unable to create directory \"" + ui::WideToUtf8(group) + "\"");
  const std::wstring& name = LanguageForm->ProgramName;
  for (const std::wstring& link : {install::layout::ProgramLinkName(),
                                   install::layout::WebSiteLinkName(),
                                   std::wstring(install::layout::kUninstallLinkName)})
    install::DeleteIfExists(group + L"\\" + link);
  const std::wstring folder = InstallationFolder();
  install::CreateShellLink(folder + LanguageForm->ProgramExeName, group + L"\\" + name, L"",
                           LanguageForm->ProgramNamewithTL);
  install::CreateShellLink(folder + install::layout::WebSiteFileName(),
                           group + L"\\" + name + L" WebSite", L"", name + L" WebSite");
  install::CreateShellLink(folder + install::layout::kUninstallExe, group + L"\\Uninstall", L"",
                           L"Uninstall " + LanguageForm->ProgramNamewithTL);
}

void TProgressForm::Register_Desktop() {
  std::wstring desktop = install::ShellFolderPath(Handle(), CSIDL_DESKTOP);
  const std::wstring& name = LanguageForm->ProgramName;
  install::DeleteIfExists(desktop + L"\\" + install::layout::ProgramLinkName());
  install::CreateShellLink(InstallationFolder() + LanguageForm->ProgramExeName,
                           desktop + L"\\" + name, L"", LanguageForm->ProgramNamewithTL);
}

void TProgressForm::QuickLaunchLink() {
  std::wstring quick_launch;
  app::GetSpecialFolder(2, quick_launch);
  quick_launch += install::layout::kQuickLaunchFolder;
  const std::wstring& name = LanguageForm->ProgramName;
  install::DeleteIfExists(quick_launch + install::layout::ProgramLinkName());
  install::CreateShellLink(InstallationFolder() + LanguageForm->ProgramExeName,
                           quick_launch + name, L"", name);
}

void TProgressForm::EndTimerTimer() {
  install::TraceMark("pause-ended");
  UpdateWindow(ProgressBar1->Handle());
  EndTimer.SetEnabled(false);
  archive_.Remove();
  const std::wstring folder = InstallationFolder();
  try {
    std::wstring settings;
    app::GetSpecialFolder(2, settings);
    settings += install::layout::kSettingsFolder;
    app::CreateFolderPath(settings);
    settings += install::layout::kSettingsFile;
    const std::wstring language =
        std::to_wstring(LanguageForm->spLanguageComboBox->ItemIndex());
    if (!WritePrivateProfileStringW(install::layout::kSettingsSection,
                                    install::layout::kLanguageKey, language.c_str(),
                                    settings.c_str()))
      throw std::runtime_error("Cannot write the settings file \"" + ui::WideToUtf8(settings) +
                               "\"");
  } catch (const std::exception& e) {
    ShowFailure(Failure::Integration, e.what());
    return;
  }
  Text3->Show();
  if (FolderForm->CheckBox5->Checked() && FolderForm->CheckBox5->Visible())
    install::InvokeShellVerb(folder, LanguageForm->ProgramExeName, kPinVerbTextId);
  ProgressBar1->SetProgress(ProgressBar1->MaxValue());
  install::SetFolderIcon(folder, folder + LanguageForm->FolderIcon,
                         LanguageForm->FolderIconIndex);
  Image1->Show();
  IPhoneButton1->SetEnabled(true);
  IPhoneButton2->SetEnabled(true);
  install::TraceMark("completed");
}

void TProgressForm::ShowFailure(Failure kind, const std::string& detail) {
  failure_ = kind;
  archive_.Remove();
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
  AdvWiiProgressBar1->Hide();
  Text3->SetText(ru ? L"Установка не выполнена" : L"Installation failed");
  Text3->Show();
  IPhoneButton2->SetEnabled(false);
  IPhoneButton1->SetEnabled(true);
  IPhoneButton1->SetFocus();
  install::TraceMark("failed");
  ui::ErrorBox(Handle(), reason + L"\n\n" + ui::Utf8ToWide(detail));
}

void TProgressForm::IPhoneButton2Click() {
  const std::wstring folder = InstallationFolder();
  const std::wstring program = folder + LanguageForm->ProgramExeName;
  ShellExecuteW(Handle(), L"open", program.c_str(), nullptr, folder.c_str(), SW_SHOWNORMAL);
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
