// The wizard's Windows tests, run under Wine. Options after GoogleTest's:
//   --installer=PATH   the installer executable (Linux or Windows path)
//   --winver=VERSION   the Windows version Wine reports to the installer
//   --language=ru|en   the language the walk chooses
#include <gtest/gtest.h>

#include "WizardTestSupport.h"

namespace {
bool Option(const std::wstring& arg, const wchar_t* name, std::wstring& value) {
  std::wstring prefix = std::wstring(L"--") + name + L"=";
  if (arg.rfind(prefix, 0) != 0) return false;
  value = arg.substr(prefix.size());
  return true;
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
  // The installer is aware of the screen's density: so are its tests, so
  // that they see its windows in real pixels.
  using SetProcessDpiAwareFn = BOOL(WINAPI*)();
  if (auto aware = reinterpret_cast<SetProcessDpiAwareFn>(reinterpret_cast<void*>(
          GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDPIAware")))) {
    aware();
  }
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    std::wstring arg = argv[i], value;
    if (Option(arg, L"installer", value)) {
      wiztest::g_installer = !value.empty() && value[0] == L'/'
                                 ? wiztest::FromLinuxPath(std::string(value.begin(), value.end()))
                                 : value;
    }
    if (Option(arg, L"winver", value)) wiztest::g_winver = value;
    if (Option(arg, L"language", value)) wiztest::g_language = value;
  }
  return RUN_ALL_TESTS();
}
