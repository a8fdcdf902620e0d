/*
 * Test-driver routines that start and watch processes and find, read and drive their windows.
 * Window searches go through EnumWindows or EnumChildWindows callbacks, which fill a vector passed
 * through the LPARAM; WaitForWindow runs such a search again and again through WaitUntil until
 * something matches or time runs out. Texts are read with timed messages, so a hung window yields
 * an empty string instead of blocking. Input is posted, never sent. Screenshots copy screen pixels
 * with GDI and save them as PNG through GDI+, which is started and shut down around each call.
 */
#include "Driver.h"

// WIN32_LEAN_AND_MEAN leaves out objidl.h, which GDI+ needs.
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <memory>

namespace tldriver {

Process Launch(const std::wstring& exe, const std::wstring& args, const std::wstring& folder) {
  // The program path is quoted as the first word of the command line so that a path with spaces
  // stays one argument.
  std::wstring cmd = L"\"" + exe + L"\"";
  if (!args.empty()) cmd += L" " + args;
  STARTUPINFOW si{sizeof(si)};
  PROCESS_INFORMATION pi{};
  // cmd.data() is passed because CreateProcessW may write into its command-line buffer; an empty
  // folder means the child inherits the current directory.
  if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &si, &pi)) {
    return {};
  }
  // Only the process handle is kept; on failure the returned Process has a null handle and pid 0,
  // which callers test.
  CloseHandle(pi.hThread);
  return {pi.hProcess, pi.dwProcessId};
}

DWORD WaitExit(const Process& p, DWORD timeout_ms) {
  // A timeout and a failed wait both report STILL_ACTIVE; a timeout of 0 checks whether the
  // process has already ended.
  if (WaitForSingleObject(p.handle, timeout_ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(p.handle, &code);
  return code;
}

void Kill(const Process& p) {
  // Exit code 1 tells a forced end apart from the 0 that the tests expect from a normal exit.
  if (p.handle) TerminateProcess(p.handle, 1);
}

void Close(Process& p) {
  if (p.handle) CloseHandle(p.handle);
  // Resetting the Process makes a second Close, or a Kill after Close, do nothing.
  p = {};
}

namespace {
struct TopSearch {
  DWORD pid;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectTop(HWND hwnd, LPARAM lp) {
  auto* s = reinterpret_cast<TopSearch*>(lp);
  DWORD owner = 0;
  GetWindowThreadProcessId(hwnd, &owner);
  // A pid of 0 accepts windows of any process; hidden windows are always skipped, and TRUE keeps
  // the enumeration going.
  if ((s->pid == 0 || owner == s->pid) && IsWindowVisible(hwnd)) s->found.push_back(hwnd);
  return TRUE;
}

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM lp) {
  reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
  return TRUE;
}

bool Matches(HWND hwnd, const std::wstring& class_name, const std::wstring& text) {
  return (class_name.empty() || ClassOf(hwnd) == class_name) && (text.empty() || Text(hwnd) == text);
}
}  // namespace

std::vector<HWND> TopWindows(DWORD pid) {
  TopSearch s{pid, {}};
  EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

HWND WaitForWindow(DWORD pid, const std::wstring& class_name, const std::wstring& caption,
                   DWORD timeout_ms) {
  HWND result = nullptr;
  WaitUntil(
      [&] {
        for (HWND w : TopWindows(pid)) {
          // The first match in EnumWindows order wins, and its handle leaves the polling lambda
          // through result.
          if (Matches(w, class_name, caption)) {
            result = w;
            return true;
          }
        }
        return false;
      },
      timeout_ms);
  return result;
}

bool WaitGone(HWND hwnd, DWORD timeout_ms) {
  return WaitUntil([&] { return !IsWindow(hwnd) || !IsWindowVisible(hwnd); }, timeout_ms);
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> list;
  EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&list));
  return list;
}

HWND FindChild(HWND parent, const std::wstring& class_name, const std::wstring& text) {
  for (HWND w : Children(parent)) {
    if (Matches(w, class_name, text)) return w;
  }
  return nullptr;
}

HWND FindChildById(HWND parent, int id) {
  for (HWND w : Children(parent)) {
    if (GetDlgCtrlID(w) == id) return w;
  }
  return nullptr;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[256] = {};
  GetClassNameW(hwnd, name, 256);
  return name;
}

std::wstring Text(HWND hwnd) {
  DWORD_PTR len = 0;
  // If the window does not answer within 2 s, or the message fails, the text is empty.
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &len)) return {};
  // One extra character leaves room for the terminator that WM_GETTEXT writes.
  std::wstring text(len + 1, L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(hwnd, WM_GETTEXT, len + 1, reinterpret_cast<LPARAM>(text.data()),
                      SMTO_ABORTIFHUNG, 2000, &got);
  // The string is cut to the number of characters actually copied, which drops the terminator and
  // anything beyond it.
  text.resize(got);
  return text;
}

bool Visible(HWND hwnd) { return hwnd && IsWindowVisible(hwnd); }
bool Enabled(HWND hwnd) { return hwnd && IsWindowEnabled(hwnd); }

RECT ScreenRect(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

void Click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }
void PostClose(HWND window) { PostMessageW(window, WM_CLOSE, 0, 0); }

void PostKey(HWND window, UINT vk) {
  PostMessageW(window, WM_KEYDOWN, vk, 1);
  // Repeat count 1 is in both messages; the key-up lParam also sets the previous-state and
  // transition bits, as a real release does.
  PostMessageW(window, WM_KEYUP, vk, 0xC0000001);
}

HWND WaitForMessageBox(DWORD pid, DWORD timeout_ms) {
  // Any visible window of the standard dialog class counts, so another dialog of the process would
  // match too.
  return WaitForWindow(pid, L"#32770", L"", timeout_ms);
}

std::wstring MessageBoxText(HWND box) {
  // The message text is the static control with id 0xFFFF.
  HWND text = GetDlgItem(box, 0xFFFF);
  return text ? Text(text) : std::wstring();
}

HWND MessageBoxButton(HWND box, int id) { return GetDlgItem(box, id); }

namespace {
bool PngEncoder(CLSID* clsid) {
  UINT count = 0, size = 0;
  // The first call gives the number of encoders and the byte size of their data, which includes
  // strings beyond the ImageCodecInfo array; the buffer is therefore sized by bytes, not by count.
  Gdiplus::GetImageEncodersSize(&count, &size);
  if (size == 0) return false;
  std::unique_ptr<BYTE[]> buffer(new BYTE[size]);
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.get());
  Gdiplus::GetImageEncoders(count, size, codecs);
  for (UINT i = 0; i < count; ++i) {
    if (wcscmp(codecs[i].MimeType, L"image/png") == 0) {
      *clsid = codecs[i].Clsid;
      return true;
    }
  }
  return false;
}
}  // namespace

bool SaveScreenshot(HWND window, const std::wstring& png_path) {
  // Without a window the whole primary screen is captured; with one, its screen rectangle,
  // including whatever covers it.
  RECT r{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (window) GetWindowRect(window, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  // An empty or inverted rectangle returns false before GDI+ is started.
  if (w <= 0 || h <= 0) return false;

  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return false;
  bool ok = false;
  {
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // The bitmap is deselected from the memory DC before GDI+ builds an image from it.
    SelectObject(mem, old);
    CLSID png{};
    if (PngEncoder(&png)) {
      Gdiplus::Bitmap image(bmp, nullptr);
      ok = image.Save(png_path.c_str(), &png, nullptr) == Gdiplus::Ok;
    }
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
  }
  Gdiplus::GdiplusShutdown(token);
  return ok;
}

}  // namespace tldriver
