// Installer entry: end running copies of the product, create the language
// form (the main form) and the wizard host, run the message loop.
#include <windows.h>

#include "Application.h"
#include "BuildSettings.h"
#include "LanguageForm.h"
#include "LogoForm.h"
#include "SystemHelpers.h"
#include "TextConvert.h"
#include "platform/platform.h"

namespace {

// An installer runs elevated, often from a downloads folder where anyone can
// drop a DLL with a system DLL's name. Load DLLs from System32 only. The call
// is looked up at run time: Windows XP does not have it.
void RestrictDllSearchToSystem32() {
  using SetDirsFn = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto set_dirs = reinterpret_cast<SetDirsFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (set_dirs) set_dirs(LOAD_LIBRARY_SEARCH_SYSTEM32);
  SetDllDirectoryW(L"");  // also drops the current folder where the above is missing
}

constexpr wchar_t kProductExe[] = TL_PROGRAM_EXE_NAME;

// The extractor pumps our message loop while it works, and shows its
// messages in our message boxes (a drive that cannot be read asks Retry or
// Cancel under the application's title).
void BindExtractorToTheMessageLoop() {
  tl::platform::SetHostHooks(
      {[] { ui::Application::Instance().ProcessMessages(); },
       [](const std::string& text) {
         MessageBoxW(nullptr, ui::Utf8ToWide(text).c_str(), L"Error",
                     MB_OK | MB_ICONERROR | MB_TASKMODAL);
       },
       [](const std::string& text) {
         return MessageBoxW(nullptr, ui::Utf8ToWide(text).c_str(), ui::Application::Instance().Title().c_str(),
                            MB_RETRYCANCEL | MB_ICONERROR | MB_TASKMODAL) == IDRETRY;
       }});
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  RestrictDllSearchToSystem32();
  app::KillProcessByExeName(kProductExe);

  ui::Application& application = ui::Application::Instance();
  application.Initialize(instance);
  BindExtractorToTheMessageLoop();
  ui::RunHandler([&] { wizard::LanguageForm = application.CreateForm<wizard::TLanguageForm>(); });
  ui::RunHandler([&] { wizard::LogoForm = application.CreateForm<wizard::TLogoForm>(); });
  application.Run();
  return 0;
}
