/*
 * Holds the run's options and the helpers the wizard tests share: Linux paths mapped onto Wine's
 * Z: drive, a fresh copy of the installer started from a temporary folder, and small reads of the
 * installer's windows. Each query to another process goes through SendMessageTimeoutW with
 * SMTO_ABORTIFHUNG and a 5 s limit, so a hung installer gives the preset 0 instead of blocking the
 * test. Top-level searches walk EnumWindows with a small record passed through LPARAM. g_installer
 * has to be set before StartInstaller copies it.
 */
#include "WizardTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace wiztest {

std::wstring g_installer;
std::wstring g_winver;
std::wstring g_language = L"en";

std::wstring FromLinuxPath(const std::string& path) {
  std::wstring w = L"Z:";
  // Each byte is widened through unsigned char, so bytes above 0x7F are not sign-extended;
  // "/tmp/a" becomes "Z:\tmp\a".
  for (char c : path) w += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
  return w;
}

namespace {
std::wstring EnvDir(const char* name) {
  const char* v = std::getenv(name);
  // An unset variable falls back to ".", which becomes ".\" below; w is never empty, so back() is
  // always valid.
  std::wstring w = v ? FromLinuxPath(v) : L".";
  if (w.back() != L'\\') w += L'\\';
  return w;
}
}  // namespace

std::wstring SourceDir() { return EnvDir("TL_SOURCE_DIR"); }
std::wstring BuildDir() { return EnvDir("TL_BUILD_DIR"); }

std::string ReadFileBytes(const std::wstring& path) {
  // Sharing reads and writes lets the test read a file the installer still has open; a file that
  // cannot be opened reads as empty, the same as an empty file.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(f, buffer, sizeof(buffer), &got, nullptr) && got) bytes.append(buffer, got);
  CloseHandle(f);
  return bytes;
}

tldriver::Process StartInstaller(std::wstring* folder, const std::function<void()>& before_launch) {
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  // The folder is kept apart only by the tick count, and CopyFileW with FALSE overwrites an
  // existing copy.
  std::wstring dir = std::wstring(temp) + L"tlwizard-" + std::to_wstring(GetTickCount()) + L"\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  std::wstring exe = dir + L"TelvoriaSetup.exe";
  CopyFileW(g_installer.c_str(), exe.c_str(), FALSE);
  if (!g_winver.empty()) {
    // Wine's per-application key is looked up by the executable's name, which is why the copy
    // always gets the same name. The size counts the terminating null in bytes: "win7" gives (4 +
    // 1) * 2 = 10.
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\TelvoriaSetup.exe",
                    L"Version", REG_SZ, g_winver.c_str(),
                    static_cast<DWORD>((g_winver.size() + 1) * sizeof(wchar_t)));
  }
  if (folder) *folder = dir;
  // Runs after the copy and the registry value and before the launch, so whatever it sets is in
  // place when the installer starts.
  if (before_launch) before_launch();
  return tldriver::Launch(exe, L"", dir);
}

HWND Child(HWND form, int id) { return form ? tldriver::FindChildById(form, id) : nullptr; }

namespace {
struct TopSearch {
  DWORD pid;
  const std::wstring* cls;
  HWND found;
};
BOOL CALLBACK FindTopProc(HWND hwnd, LPARAM lp) {
  auto* s = reinterpret_cast<TopSearch*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  // Hidden windows match as well; returning FALSE stops the walk at the first match, and found
  // stays null when nothing matches.
  if (pid == s->pid && tldriver::ClassOf(hwnd) == *s->cls) {
    s->found = hwnd;
    return FALSE;
  }
  return TRUE;
}
}  // namespace

HWND FindTop(DWORD pid, const std::wstring& cls) {
  TopSearch s{pid, &cls, nullptr};
  EnumWindows(FindTopProc, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

HWND Page(HWND host, const std::wstring& cls) { return tldriver::FindChild(host, cls, L""); }

bool Checked(HWND check_box) {
  DWORD_PTR r = 0;
  SendMessageTimeoutW(check_box, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &r);
  // If the send fails, r stays 0 and the box reads as unchecked.
  return r == BST_CHECKED;
}

std::vector<std::wstring> ComboItems(HWND combo) {
  std::vector<std::wstring> items;
  DWORD_PTR count = 0;
  // A failed count leaves 0, which gives an empty list.
  SendMessageTimeoutW(combo, CB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 5000, &count);
  for (int i = 0; i < static_cast<int>(count); ++i) {
    wchar_t text[256] = {};
    DWORD_PTR r = 0;
    SendMessageTimeoutW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        5000, &r);
    items.push_back(text);
  }
  return items;
}

int ComboSelection(HWND combo) {
  DWORD_PTR r = 0;
  SendMessageTimeoutW(combo, CB_GETCURSEL, 0, 0, SMTO_ABORTIFHUNG, 5000, &r);
  // CB_ERR (-1) when nothing is selected; a failed send leaves 0, which reads as the first item.
  return static_cast<int>(r);
}

HWND FocusOf(HWND top) {
  GUITHREADINFO info{sizeof(info)};
  // The focus is taken from the GUI thread that owns `top`, so it may be any window of that
  // thread; null when the query fails.
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(top, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

std::vector<std::wstring> Lines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  std::wstring line;
  for (wchar_t c : text) {
    if (c == L'\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  // "a\nb\n" gives {"a", "b"}, while "a\n\nb" keeps its empty middle line: {"a", "", "b"}.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void Screenshot(HWND window, const std::wstring& name) {
  std::wstring dir = EnvDir("TL_SCREENS_DIR");
  // Fails harmlessly when the folder already exists.
  CreateDirectoryW(dir.c_str(), nullptr);
  Sleep(150);  // let the last paint reach the screen
  tldriver::SaveScreenshot(window, dir + name + L".png");
}

HWND WaitBox(DWORD pid, DWORD timeout_ms) { return tldriver::WaitForMessageBox(pid, timeout_ms); }

void Answer(HWND box, int id) {
  HWND button = tldriver::MessageBoxButton(box, id);
  if (button) tldriver::Click(button);
  // Waits even when no button was found, so an unanswered box costs the full 10 s.
  tldriver::WaitGone(box, 10000);
}

namespace {
BOOL CALLBACK CloseNotepad(HWND hwnd, LPARAM) {
  // Only posts the close and does not wait; any process's Notepad window is hit, and TRUE keeps
  // the walk going.
  if (tldriver::ClassOf(hwnd) == L"Notepad") PostMessageW(hwnd, WM_CLOSE, 0, 0);
  return TRUE;
}
}  // namespace

void CloseNotepads() { EnumWindows(CloseNotepad, 0); }

}  // namespace wiztest
