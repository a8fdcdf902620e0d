// Test program for the installer's system helpers and start-up, run under
// Wine. Options (after GoogleTest's own):
//   --dummy-viewer=PATH    the stand-in product executable
//   --resource-copy=PATH   the file the TESTBLOB resource was built from (Linux path)
//   --installer=PATH       the installer executable
//   --expect-os=NAME       the Windows name Wine is set to report
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"

extern std::wstring g_dummy_viewer;
extern std::wstring g_installer;
extern std::wstring g_resource_copy;
extern std::string g_expected_os;

namespace {
bool Option(const std::wstring& arg, const wchar_t* name, std::wstring& value) {
  std::wstring prefix = std::wstring(L"--") + name + L"=";
  if (arg.rfind(prefix, 0) != 0) return false;
  value = arg.substr(prefix.size());
  return true;
}

std::wstring AsWindowsPath(const std::wstring& path) {
  return !path.empty() && path[0] == L'/'
             ? testsupport::FromLinuxPath(std::string(path.begin(), path.end()))
             : path;
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    std::wstring arg = argv[i], value;
    if (Option(arg, L"dummy-viewer", value)) g_dummy_viewer = AsWindowsPath(value);
    if (Option(arg, L"installer", value)) g_installer = AsWindowsPath(value);
    if (Option(arg, L"resource-copy", value)) g_resource_copy = AsWindowsPath(value);
    if (Option(arg, L"expect-os", value)) g_expected_os.assign(value.begin(), value.end());
  }
  return RUN_ALL_TESTS();
}
