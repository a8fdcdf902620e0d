// Runs of the installer and the uninstaller from outside (SilentRuns.h).
#include "SilentRuns.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include "Driver.h"
#include "InstallChecks.h"
#include "InstallState.h"
#include "WizardTestSupport.h"

namespace insttest {

std::wstring TemporaryFolder() {
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  return temp;
}

// A message box of any process (the uninstaller's copy is another one).
bool AnyMessageBox() {
  for (HWND w : tldriver::TopWindows(0))
    if (tldriver::ClassOf(w) == L"#32770") return true;
  return false;
}

Ended RunWatched(const std::wstring& exe, const std::wstring& args, const std::wstring& folder,
                 bool others_boxes) {
  Ended ended;
  tldriver::Process p = tldriver::Launch(exe, args, folder);
  if (!p.handle) return ended;
  for (DWORD waited = 0; waited < 120000; waited += 20) {
    if (!tldriver::TopWindows(p.pid).empty() || (others_boxes && AnyMessageBox()))
      ended.window = true;
    if (WaitForSingleObject(p.handle, 20) == WAIT_OBJECT_0) break;
  }
  ended.exit_code = tldriver::WaitExit(p, 0);
  tldriver::Close(p);
  return ended;
}

// The installer under test, copied as a user would download it.
std::wstring Installer() {
  const std::wstring dir = TemporaryFolder() + L"tlsilent-" + std::to_wstring(GetTickCount()) + L"\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  const std::wstring exe = dir + L"TelvoriaSetup.exe";
  CopyFileW(wiztest::g_installer.c_str(), exe.c_str(), FALSE);
  if (!wiztest::g_winver.empty())
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\TelvoriaSetup.exe",
                    L"Version", REG_SZ, wiztest::g_winver.c_str(),
                    static_cast<DWORD>((wiztest::g_winver.size() + 1) * sizeof(wchar_t)));
  return exe;
}

Ended InstallSilently(const std::wstring& args, bool others_boxes) {
  const std::wstring exe = Installer();
  return RunWatched(exe, args, exe.substr(0, exe.rfind(L'\\') + 1), others_boxes);
}

// Runs the entry's QuietUninstallString as the list of installed programs
// would (from the installation folder) and waits until the folder is gone.
Ended UninstallSilently(const std::wstring& folder) {
  std::wstring quiet;
  EXPECT_TRUE(ReadMachineString(kUninstallKey, L"QuietUninstallString", quiet));
  EXPECT_EQ(quiet, L"\"" + folder + L"Uninstall.exe\" /S");
  const size_t close = quiet.find(L'"', 1);
  if (quiet.empty() || quiet[0] != L'"' || close == std::wstring::npos) return {};
  Ended ended = RunWatched(quiet.substr(1, close - 1), quiet.substr(close + 2), folder);
  // The uninstaller's own file goes once it has ended; its copy then
  // removes the folders above that the installer made.
  EXPECT_TRUE(tldriver::WaitUntil([&] { return !Exists(folder) && !AnUninstallerRuns(); }, 30000))
      << "the installation folder stays";
  return ended;
}

bool AnUninstallerRuns() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  bool found = false;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
       more = Process32NextW(snapshot, &entry))
    found = _wcsicmp(entry.szExeFile, L"Uninstall.exe") == 0;
  CloseHandle(snapshot);
  return found;
}

// The log as text; empty (and a failure) when it is no valid UTF-8.
std::wstring ReadLog(const std::wstring& path) {
  const std::string bytes = ReadBytes(path);
  EXPECT_FALSE(bytes.empty()) << "no log at " << Narrow(path);
  if (bytes.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                    static_cast<int>(bytes.size()), nullptr, 0);
  EXPECT_GT(n, 0) << "the log is no UTF-8";
  std::wstring text(n > 0 ? n : 0, L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
  EXPECT_EQ(text.substr(text.size() >= 2 ? text.size() - 2 : 0), L"\r\n");
  return text;
}

void ExpectInLog(const std::wstring& log, const std::wstring& part) {
  EXPECT_NE(log.find(part), std::wstring::npos) << "not in the log: " << Narrow(part) << "\n"
                                                 << Narrow(log);
}

}  // namespace insttest
