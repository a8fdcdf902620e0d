// Installer entry: with arguments the unattended installation
// (SilentSetup.h); without, end running copies of the product, create the
// language form (the main form) and the wizard host, run the message loop.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "Application.h"
#include "BuildSettings.h"
#include "LanguageForm.h"
#include "LogoForm.h"
#include "Recovery.h"
#include "SetupArguments.h"
#include "SetupExitCodes.h"
#include "SilentSetup.h"
#include "SingleRun.h"
#include "SystemHelpers.h"
#include "TextConvert.h"
#include "platform/platform.h"
#include "platform/windows/system_api.h"

namespace {

// An installer runs elevated, often from a downloads folder where anyone can
// drop a DLL with a system DLL's name. Load DLLs from System32 only. Both
// calls are looked up at run time: Windows XP lacks the first, and the
// second came with XP's first service pack.
void RestrictDllSearchToSystem32() {
  if (auto set_dirs = tl::sysapi::SetDefaultDllDirectories()) {
    set_dirs(LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  // Also drops the current folder from the search where the above is missing.
  if (auto set_dir = tl::sysapi::SetDllDirectoryW()) set_dir(L"");
}

constexpr wchar_t kProductExe[] = TL_PROGRAM_EXE_NAME;

// The extractor pumps our message loop while it works, and shows its
// messages in our message boxes (a drive that cannot be read asks Retry or
// Cancel under the application's title).
//
// It offers to pump after every block it decodes, hundreds of times a
// second. Under Wine looking at the queue that often cost more than the
// deciphering itself (an empty look about a tenth of a millisecond, a
// repaint of the gauge about one), so the queue is looked at once a frame:
// clicks and keys are still answered at once.
void BindExtractorToTheMessageLoop() {
  tl::platform::SetHostHooks(
      {[] { ui::Application::Instance().ProcessMessagesAtMostEvery(ui::kFrameMs); },
       [](const std::string& text) {
         MessageBoxW(nullptr, ui::Utf8ToWide(text).c_str(), L"Error",
                     MB_OK | MB_ICONERROR | MB_TASKMODAL);
       },
       [](const std::string& text) {
         return MessageBoxW(nullptr, ui::Utf8ToWide(text).c_str(), ui::Application::Instance().Title().c_str(),
                            MB_RETRYCANCEL | MB_ICONERROR | MB_TASKMODAL) == IDRETRY;
       }});
}

// Russian when the user's interface language is Russian, else English:
// nobody has chosen a language yet.
bool SystemLanguageIsRussian() { return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN; }

void SayAnotherRunIsGoing() {
  MessageBoxW(nullptr,
              SystemLanguageIsRussian()
                  ? L"Сейчас уже идёт установка или удаление " TL_PROGRAM_NAME
                    L".\nДождитесь её окончания и запустите программу установки снова."
                  : L"Another installation or removal of " TL_PROGRAM_NAME
                    L" is running.\nWait until it has ended, then start Setup again.",
              L"Setup", MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

// An earlier run that died is undone first; the user hears of it, since
// files may have gone that were there a moment ago.
void UndoInterruptedRuns() {
  std::wstring temp;
  app::GetSpecialFolder(33, temp);
  const std::wstring text =
      install::RecoverInterruptedRuns(temp).Message(SystemLanguageIsRussian());
  if (!text.empty())
    MessageBoxW(nullptr, text.c_str(), L"Setup", MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

}  // namespace

// The arguments after the program's name, split by the system's rules.
std::vector<std::wstring> Arguments() {
  int count = 0;
  wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> args;
  for (int i = 1; list && i < count; ++i) args.emplace_back(list[i]);
  if (list) LocalFree(list);
  return args;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  RestrictDllSearchToSystem32();
  // With arguments: the unattended installation, or a word on what is
  // wrong with them; nothing on the machine changes before they are known
  // to be right.
  // Switches that change nothing (/NORESTART) leave the wizard to run.
  const std::vector<std::wstring> args = Arguments();
  if (!args.empty() && !app::ParseSetupArguments(args, GetCommandLineW()).Wizard())
    return app::RunWithArguments(args, GetCommandLineW());
  // Held until the process ends.
  install::SingleRun single_run;
  if (!single_run.Held()) {
    SayAnotherRunIsGoing();
    return install::kSetupAnotherRun;
  }
  UndoInterruptedRuns();
  app::KillProcessByExeName(kProductExe);

  ui::Application& application = ui::Application::Instance();
  application.Initialize(instance);
  BindExtractorToTheMessageLoop();
  ui::RunHandler([&] { wizard::LanguageForm = application.CreateForm<wizard::TLanguageForm>(); });
  ui::RunHandler([&] { wizard::LogoForm = application.CreateForm<wizard::TLogoForm>(); });
  application.Run();
  // The outcome the wizard reached: installed, refused, failed or
  // cancelled, before or during the run (deployment scripts read it).
  return install::Outcome();
}
