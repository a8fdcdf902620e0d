// Tests of the sample product and its uninstaller, run under Wine. Options
// after GoogleTest's:
//   --stage=PATH   the staged top folder of the product (Linux or Windows path)
#include <gtest/gtest.h>

#include <string>

std::wstring g_stage;

int wmain(int argc, wchar_t** argv) {
  testing::InitGoogleTest(&argc, argv);
  const std::wstring prefix = L"--stage=";
  for (int i = 1; i < argc; ++i) {
    std::wstring arg = argv[i];
    if (arg.rfind(prefix, 0) != 0) continue;
    g_stage = arg.substr(prefix.size());
    if (!g_stage.empty() && g_stage[0] == L'/') {
      for (wchar_t& c : g_stage) c = c == L'/' ? L'\\' : c;
      g_stage = L"Z:" + g_stage;
    }
    if (!g_stage.empty() && g_stage.back() != L'\\') g_stage += L'\\';
  }
  return RUN_ALL_TESTS();
}
