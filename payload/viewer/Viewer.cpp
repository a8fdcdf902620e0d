// The sample product's program: a window titled with the product's name and
// version that says no document is open, and closes when asked.
#include <windows.h>

#include "BuildSettings.h"

namespace {

// The same name registers the class and creates the window, so both uses must match.
constexpr wchar_t kWindowClass[] = L"TelvoriaPDFViewer";
// Joined at compile time by literal concatenation, so both macros must expand to wide string
// literals.
constexpr wchar_t kTitle[] = TL_PROGRAM_NAME L" " TL_PROGRAM_VERSION;

LRESULT CALLBACK ViewerProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    // Draws one centred line over the whole client area; DT_VCENTER centres vertically only
    // together with DT_SINGLELINE. The old font is put back before EndPaint.
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT client;
      GetClientRect(hwnd, &client);
      SetBkMode(dc, TRANSPARENT);
      HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
      DrawTextW(dc, L"No document is open.", -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      SelectObject(dc, old);
      EndPaint(hwnd, &ps);
      return 0;
    }
    // The quit message ends wWinMain's loop, and its exit code 0 becomes the process's result.
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = ViewerProc;
  wc.hInstance = instance;
  // Icon resource 1 of this module.
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&wc)) return 1;

  HWND window = CreateWindowExW(0, kWindowClass, kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 800, 600, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  ShowWindow(window, show);
  UpdateWindow(window);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // GetMessageW returns 0 on WM_QUIT and -1 on failure, and the loop stops on both; after a quit,
  // wParam holds PostQuitMessage's code.
  return static_cast<int>(msg.wParam);
}
