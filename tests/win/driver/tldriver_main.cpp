// Command-line front end of the test driver, for scripts:
//   tldriver wait <class> [caption] [timeout-ms]   waits for a window
//   tldriver text <class> <child-id>               prints a child's text
//   tldriver click <class> <child-id>              presses a button
//   tldriver close <class>                         posts WM_CLOSE
//   tldriver shot <png> [class]                    screenshot (screen or window)
// Exit code 0 on success, 1 when the window or control was not found.
#include <cstdio>
#include <cwchar>
#include <string>

#include "Driver.h"

namespace {
HWND Top(const wchar_t* cls, DWORD timeout = 10000) {
  return tldriver::WaitForWindow(0, cls, L"", timeout);
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    fwprintf(stderr, L"usage: tldriver wait|text|click|close|shot ...\n");
    return 2;
  }
  std::wstring cmd = argv[1];
  if (cmd == L"wait" && argc >= 3) {
    DWORD timeout = argc >= 5 ? wcstoul(argv[4], nullptr, 10) : 10000;
    return tldriver::WaitForWindow(0, argv[2], argc >= 4 ? argv[3] : L"", timeout) ? 0 : 1;
  }
  if ((cmd == L"text" || cmd == L"click") && argc >= 4) {
    HWND top = Top(argv[2]);
    HWND child = top ? tldriver::FindChildById(top, _wtoi(argv[3])) : nullptr;
    if (!child) return 1;
    if (cmd == L"text") {
      wprintf(L"%ls\n", tldriver::Text(child).c_str());
    } else {
      tldriver::Click(child);
    }
    return 0;
  }
  if (cmd == L"close" && argc >= 3) {
    HWND top = Top(argv[2]);
    if (!top) return 1;
    tldriver::PostClose(top);
    return 0;
  }
  if (cmd == L"shot" && argc >= 3) {
    HWND top = argc >= 4 ? Top(argv[3]) : nullptr;
    if (argc >= 4 && !top) return 1;
    return tldriver::SaveScreenshot(top, argv[2]) ? 0 : 1;
  }
  fwprintf(stderr, L"tldriver: unknown command or missing arguments\n");
  return 2;
}
