// The whole wizard from the keyboard alone, as a user without a mouse
// walks it: real key presses (no message is posted to a control), from
// the language form through every page to a completed installation, which
// is then compared with the payload and the options chosen on the way.
// Focus marks appear only once the keyboard is in use.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>

#include "InstallChecks.h"
#include "KeyboardInput.h"
#include "WizardWalk.h"

using namespace wiztest;
using namespace insttest;

namespace {

constexpr COLORREF kAccent = RGB(0, 206, 238);
constexpr COLORREF kFieldFocused = RGB(210, 232, 240);

const std::wstring kBase = L"C:\\Program Files\\Telvoria\\";
const std::wstring kFolder = kBase + L"Telvoria PDF Viewer\\";

bool FocusIs(HWND top, HWND expected) {
  return WaitUntil([&] { return FocusOf(top) == expected; }, 5000);
}

// The left edge of a control, half-way down: where its focus frame lies.
COLORREF LeftEdge(HWND control) {
  RECT r = tldriver::ScreenRect(control);
  return ScreenPixel(r.left, (r.top + r.bottom) / 2);
}

bool ShowsColour(std::function<COLORREF()> pixel, COLORREF expected) {
  return WaitUntil([&] { return pixel() == expected; }, 3000);
}

// Presses Tab (Shift+Tab when `back`) and expects the focus on `next`.
void TabTo(HWND top, HWND next, bool back = false) {
  PressKey(VK_TAB, back ? std::initializer_list<UINT>{VK_SHIFT} : std::initializer_list<UINT>{});
  ASSERT_TRUE(FocusIs(top, next)) << "Tab went to control id " << GetDlgCtrlID(FocusOf(top))
                                  << " instead of " << GetDlgCtrlID(next);
}

// Answers the cancel question No from the keyboard: Tab to No, Space.
void AnswerNoByKeyboard(DWORD pid, const Texts& t) {
  HWND box = WaitBox(pid);
  ASSERT_TRUE(box) << "Esc asked nothing";
  EXPECT_EQ(tldriver::MessageBoxText(box), t.question);
  HWND no = tldriver::MessageBoxButton(box, IDNO);
  PressKey(VK_TAB);
  ASSERT_TRUE(FocusIs(box, no));
  PressKey(VK_SPACE);
  ASSERT_TRUE(tldriver::WaitGone(box, 5000));
}

}  // namespace

TEST(Keyboard, WalksTheWizardToACompletedInstallation) {
  const bool russian = g_language == L"ru";
  const Texts& t = russian ? kRussian : kEnglish;
  // Windows' own setting: focus marks hidden until the keyboard is used
  // (Wine's prefixes show them always).
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETKEYBOARDCUES, 0, nullptr,
                                    SPIF_UPDATEINIFILE | SPIF_SENDCHANGE));
  Wizard w;
  ASSERT_NO_FATAL_FAILURE(w.Start());

  // The language form: the focus is in the edit under the list; no focus
  // mark until a key is used.
  HWND lang = w.lang, combo = Child(lang, ids::spLanguageComboBox), edit = Child(lang, ids::sEdit1);
  HWND ok = Child(lang, ids::IPhoneButton2);
  ASSERT_TRUE(FocusIs(lang, edit));
  const RECT field = tldriver::ScreenRect(combo);
  auto field_pixel = [&] { return ScreenPixel(field.left + 200, field.top + 14); };
  Sleep(500);
  DWORD_PTR state = 0;
  SendMessageTimeoutW(lang, WM_QUERYUISTATE, 0, 0, SMTO_ABORTIFHUNG, 5000, &state);
  EXPECT_TRUE(state & UISF_HIDEFOCUS) << "focus marks shown before any key";
  EXPECT_NE(field_pixel(), kFieldFocused);
  EXPECT_NE(LeftEdge(ok), kAccent);
  ASSERT_NO_FATAL_FAILURE(TabTo(lang, ok));
  EXPECT_TRUE(ShowsColour([&] { return LeftEdge(ok); }, kAccent)) << "no focus mark on OK";
  Screenshot(lang, L"keyboard-" + g_language + L"-language-focus");
  ASSERT_NO_FATAL_FAILURE(TabTo(lang, edit, true));
  EXPECT_TRUE(ShowsColour(field_pixel, kFieldFocused)) << "no focus mark on the language list";
  // Alt+Down opens the list; the arrows and Enter choose.
  PressKey(VK_DOWN, {VK_MENU});
  auto dropped = [&] {
    DWORD_PTR r = 0;
    SendMessageTimeoutW(combo, CB_GETDROPPEDSTATE, 0, 0, SMTO_ABORTIFHUNG, 5000, &r);
    return r != 0;
  };
  ASSERT_TRUE(WaitUntil(dropped, 5000)) << "Alt+Down did not open the language list";
  PressKey(russian ? VK_UP : VK_DOWN);
  PressKey(VK_RETURN);
  ASSERT_TRUE(WaitUntil([&] { return !dropped(); }, 5000));
  EXPECT_EQ(ComboSelection(combo), russian ? 0 : 1);
  PressKey(VK_RETURN);

  // The host: the welcome page after the splash, its main button focused
  // and marked (the keyboard is in use).
  w.host = tldriver::WaitForWindow(w.process.pid, L"TLogoForm", L"", 15000);
  ASSERT_TRUE(w.host);
  HWND welcome = Page(w.host, L"TInstallationWelcomeForm"),
       licence = Page(w.host, L"TLicenseForm"), folder = Page(w.host, L"TFolderForm"),
       progress = Page(w.host, L"TProgressForm");
  HWND welcome_box = Child(w.host, ids::InstallWelcomeFormContainer);
  // Esc during the splash, where no page has a cancel button yet, asks as
  // the close box does; No lets the splash go on.
  Sleep(1000);
  ASSERT_FALSE(Visible(welcome_box));
  PressKey(VK_ESCAPE);
  ASSERT_NO_FATAL_FAILURE(AnswerNoByKeyboard(w.process.pid, t));
  ASSERT_TRUE(WaitUntil([&] { return Visible(welcome_box); }, 15000));
  EXPECT_EQ(Text(w.host), t.host);
  HWND next = Child(welcome, ids::IPhoneButton2);
  ASSERT_TRUE(FocusIs(w.host, next));
  EXPECT_TRUE(ShowsColour([&] { return LeftEdge(next); }, kAccent));
  Screenshot(w.host, L"keyboard-" + g_language + L"-welcome-focus");
  ASSERT_NO_FATAL_FAILURE(TabTo(w.host, Child(welcome, ids::IPhoneButton1)));
  ASSERT_NO_FATAL_FAILURE(TabTo(w.host, Child(welcome, ids::IPhoneButton3)));
  ASSERT_NO_FATAL_FAILURE(TabTo(w.host, next));
  // Esc asks the cancel question; No keeps the page and its focus.
  PressKey(VK_ESCAPE);
  ASSERT_NO_FATAL_FAILURE(AnswerNoByKeyboard(w.process.pid, t));
  EXPECT_TRUE(Visible(welcome_box));
  ASSERT_TRUE(FocusIs(w.host, next));
  PressKey(VK_RETURN);

  // The licence: Tab reaches the text, which scrolls from the keyboard.
  HWND licence_box = Child(w.host, ids::LicenseFormContainer);
  ASSERT_TRUE(WaitUntil([&] { return Visible(licence_box); }, 10000));
  HWND accept = Child(licence, ids::IPhoneButton2), back = Child(licence, ids::IPhoneButton3);
  HWND rve = Child(licence, ids::rve);
  ASSERT_TRUE(FocusIs(w.host, accept));
  ASSERT_NO_FATAL_FAILURE(TabTo(w.host, Child(licence, ids::IPhoneButton1)));
  ASSERT_NO_FATAL_FAILURE(TabTo(w.host, back));
  ASSERT_NO_FATAL_FAILURE(TabTo(w.host, rve));
  const RECT text_rect = tldriver::ScreenRect(rve);
  auto text_corner = [&] { return ScreenPixel(text_rect.left, text_rect.top + 40); };
  EXPECT_TRUE(ShowsColour(text_corner, kAccent)) << "no focus mark on the licence text";
  PressKey(VK_NEXT);
  PressKey(VK_NEXT);
  DWORD_PTR line = 0;
  SendMessageTimeoutW(rve, EM_GETFIRSTVISIBLELINE, 0, 0, SMTO_ABORTIFHUNG, 5000, &line);
  EXPECT_GT(line, 0u) << "Page Down did not scroll the licence";
  EXPECT_TRUE(ShowsColour(text_corner, kAccent)) << "the focus mark went with the scroll";
  Screenshot(w.host, L"keyboard-" + g_language + L"-licence-focus");
  ASSERT_NO_FATAL_FAILURE(TabTo(w.host, back, true));
  ASSERT_NO_FATAL_FAILURE(TabTo(w.host, rve));
  ASSERT_NO_FATAL_FAILURE(TabTo(w.host, accept));
  PressKey(VK_RETURN);

  // The folder page: every control in turn; Space clears the desktop link.
  HWND folder_box = Child(w.host, ids::FolderFormContainer);
  ASSERT_TRUE(WaitUntil([&] { return Visible(folder_box); }, 10000));
  HWND install = Child(folder, ids::IPhoneButton2), desktop = Child(folder, ids::CheckBox1);
  HWND path = Child(folder, ids::spDirectoryEdit);
  ASSERT_TRUE(FocusIs(w.host, install));
  std::vector<HWND> order = {Child(folder, ids::IPhoneButton1), Child(folder, ids::IPhoneButton3),
                             path, Child(folder, ids::Button1), desktop,
                             Child(folder, ids::CheckBox2)};
  order.push_back(Visible(Child(folder, ids::CheckBox3)) ? Child(folder, ids::CheckBox3)
                                                         : Child(folder, ids::CheckBox5));
  order.push_back(install);
  for (HWND control : order) {
    ASSERT_NO_FATAL_FAILURE(TabTo(w.host, control));
    if (control == path) {
      EXPECT_TRUE(ShowsColour([&] { return LeftEdge(path); }, kAccent))
          << "no focus mark on the folder field";
    }
    if (control == desktop) {
      EXPECT_TRUE(Checked(desktop));
      PressKey(VK_SPACE);
      EXPECT_TRUE(WaitUntil([&] { return !Checked(desktop); }, 3000)) << "Space did not toggle";
      Screenshot(w.host, L"keyboard-" + g_language + L"-folder-focus");
    }
  }
  PressKey(VK_RETURN);

  // The run: at its end Launch has the focus; Tab, Enter on Exit.
  HWND progress_box = Child(w.host, ids::ProgressFormContainer);
  ASSERT_TRUE(WaitUntil([&] { return Visible(progress_box); }, 10000));
  HWND exit = Child(progress, ids::IPhoneButton1), launch = Child(progress, ids::IPhoneButton2);
  ASSERT_TRUE(WaitUntil([&] { return tldriver::Enabled(exit); }, 60000)) << "the run did not end";
  EXPECT_EQ(Text(Child(progress, ids::Text3)), t.progress_done);
  EXPECT_EQ(Text(Child(progress, ids::ProgressBar1)), L"100%");
  ASSERT_TRUE(FocusIs(w.host, launch));
  ASSERT_NO_FATAL_FAILURE(TabTo(w.host, exit));
  PressKey(VK_RETURN);
  EXPECT_EQ(tldriver::WaitExit(w.process, 15000), 0u);

  // The truth: every payload file, the Start-menu group, no desktop link,
  // the uninstall entry and the language.
  std::vector<PayloadEntry> entries = ReadZipDirectory(BuildDir() + L"payload\\Setup_files.zip");
  ASSERT_GE(entries.size(), 10u);
  for (const PayloadEntry& e : entries) {
    SCOPED_TRACE(std::string(e.name.begin(), e.name.end()));
    if (e.folder) {
      EXPECT_TRUE(Exists(kBase + e.name));
      continue;
    }
    uint32_t crc = 0;
    ASSERT_TRUE(FileCrc32(kBase + e.name, crc));
    EXPECT_EQ(crc, e.crc32);
  }
  std::vector<std::wstring> links = LinksIn(ShellFolder(CSIDL_PROGRAMS) + L"\\Telvoria PDF Viewer");
  EXPECT_EQ(links.size(), 3u);
  EXPECT_FALSE(Exists(ShellFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Telvoria PDF Viewer.lnk"));
  std::wstring uninstall;
  EXPECT_TRUE(ReadMachineString(
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Telvoria PDF Viewer",
      L"UninstallString", uninstall));
  EXPECT_EQ(uninstall, L"\"" + kFolder + L"Uninstall.exe\"");
  EXPECT_EQ(GetPrivateProfileIntW(
                L"main", L"lang", -1,
                (ShellFolder(CSIDL_APPDATA) + L"\\Telvoria\\TL PDFViewer\\pdfviewer.pvr").c_str()),
            russian ? 0 : 1);
}
