// The wizard at the screen's density (100, 125, 150 and 200 %, set in
// Wine's registry before the run): every form, page and control scaled,
// every control inside its parent, every text within its control
// (measured here with the fonts the skin names, at the same density), and
// screenshots of every page (build/screens/dpi<percent>-<language>-*).
// Then a move to a monitor of another density (WM_DPICHANGED): the wizard
// lays itself out anew.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <tuple>

#include "ComponentIds.h"
#include "WizardTestSupport.h"
#include "WizardWalk.h"

using namespace wiztest;

namespace {

constexpr UINT kDpiChanged = 0x02E0;  // WM_DPICHANGED, Windows 8.1 on

int SystemDpi() {
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

struct FontSpec {
  const wchar_t* face;
  int points;
  bool bold;
};
constexpr FontSpec kText{L"Verdana", 8, false}, kBold{L"Verdana", 8, true},
    kLargeButton{L"Verdana", 9, true}, kDone{L"Verdana", 11, false},
    kStepCaption{L"Tahoma", 8, true}, kStepText{L"Tahoma", 8, false};

HFONT Font(const FontSpec& f, int dpi) {
  static std::map<std::tuple<std::wstring, int, bool, int>, HFONT> fonts;
  auto key = std::make_tuple(std::wstring(f.face), f.points, f.bold, dpi);
  HFONT& font = fonts[key];
  if (!font) {
    font = CreateFontW(-MulDiv(f.points, dpi, 72), 0, 0, 0, f.bold ? FW_BOLD : FW_NORMAL, FALSE,
                       FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, f.face);
  }
  return font;
}

// The size `text` takes on one line, or wrapped to `width`.
SIZE TextSize(const FontSpec& f, int dpi, const std::wstring& text, int width = 0) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font(f, dpi));
  RECT r{0, 0, width, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
            DT_CALCRECT | DT_NOPREFIX | (width ? DT_WORDBREAK : DT_SINGLELINE));
  SelectObject(dc, old);
  DeleteDC(dc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

RECT ClientOnScreen(HWND w) {
  RECT r;
  GetClientRect(w, &r);
  MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::string Utf8(const std::wstring& w) {
  std::string s(w.size() * 3 + 1, '\0');
  s.resize(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, w.c_str(),
                                                   static_cast<int>(w.size()), s.data(),
                                                   static_cast<int>(s.size()), nullptr, nullptr)));
  return s;
}

// Checks one form's visible controls at density `dpi`.
class LayoutCheck {
 public:
  LayoutCheck(int dpi, bool page) : dpi_(dpi), page_(page) {}
  int S(int v) const { return MulDiv(v, dpi_, 96); }

  void Form(HWND form) {
    for (HWND w : tldriver::Children(form)) {
      if (IsWindowVisible(w)) Control(w);
    }
  }

 private:
  void Problem(HWND w, const std::string& what) {
    ADD_FAILURE() << Utf8(tldriver::ClassOf(w)) << " id "
                  << GetDlgCtrlID(w) << " \"" << Utf8(Text(w)) << "\": " << what << " at "
                  << dpi_ << " DPI";
  }
  // `needed` pixels of text in `room`.
  void Fits(HWND w, const char* what, int needed, int room) {
    if (needed > room) {
      std::ostringstream s;
      s << what << " needs " << needed << " pixels, has " << room;
      Problem(w, s.str());
    }
  }

  void Control(HWND w) {
    const std::wstring cls = tldriver::ClassOf(w);
    RECT r = tldriver::ScreenRect(w), p = ClientOnScreen(GetParent(w));
    // A drop-down list's window includes its list, which opens over others.
    if (cls == L"ComboBox") r.bottom = r.top + S(32);
    if (r.left < p.left || r.top < p.top || r.right > p.right || r.bottom > p.bottom) {
      std::ostringstream s;
      s << "lies outside its parent (" << r.left - p.left << "," << r.top - p.top << " to "
        << r.right - p.left << "," << r.bottom - p.top << " in " << p.right - p.left << "x"
        << p.bottom - p.top << ")";
      Problem(w, s.str());
    }
    RECT c;
    GetClientRect(w, &c);
    const int width = c.right, height = c.bottom;
    const int id = GetDlgCtrlID(w);
    const std::wstring text = Text(w);
    if (cls == L"TsLabelFX") {
      const FontSpec& f = id == wizard::ids::Text3 ? kDone : kText;
      SIZE s = TextSize(f, dpi_, text);
      Fits(w, "text width", s.cx, width - S(1));
      Fits(w, "text height", s.cy, height - S(1));
    } else if (cls == L"TsCheckBox") {
      SIZE s = TextSize(kText, dpi_, text);
      Fits(w, "box and text", S(1) + S(14) + S(6) + s.cx, width);
      Fits(w, "text height", s.cy, height);
    } else if (cls == L"TsImageButton") {
      const bool large = page_ && id != wizard::ids::Button1;
      SIZE s = TextSize(large ? kLargeButton : kText, dpi_, text);
      int glyph = S(large ? 24 : 16);
      Fits(w, "glyph and caption", glyph + S(4) + s.cx + S(2), width - S(4));
      Fits(w, "glyph height", glyph, height);
      Fits(w, "caption height", s.cy, height);
    } else if (cls == L"TsPanel" && id == wizard::ids::GroupBox1) {
      SIZE s = TextSize(kBold, dpi_, text);
      Fits(w, "title", S(8) + S(4) + s.cx, width - S(8));
    } else if (cls == L"TsGauge") {
      Fits(w, "percentage", TextSize(kBold, dpi_, text).cx, width - 2 * S(2));
    } else if (cls == L"Edit") {
      SIZE s = TextSize(kText, dpi_, text);
      Fits(w, "text width", s.cx, width - S(4));
      Fits(w, "text height", s.cy, height);
    } else if (cls == L"TAdvSmoothStepControl") {
      Header(w, width, height);
    }
  }

  // Every step's caption on its line, its descriptions within its cell.
  void Header(HWND w, int width, int height) {
    std::vector<std::wstring> lines = Lines(Text(w));
    const int cell = width / 3, room = cell - S(8) - S(24) - S(7) - S(4);
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
      Fits(w, "step caption", TextSize(kStepCaption, dpi_, lines[i]).cx, room);
      Fits(w, "step caption height", TextSize(kStepCaption, dpi_, lines[i]).cy, S(32) - S(14));
      Fits(w, "step description height", TextSize(kStepText, dpi_, lines[i + 1], room).cy,
           height - S(2) - S(4) - S(32));
    }
  }

  int dpi_;
  bool page_;
};

std::wstring Percent(int dpi) { return std::to_wstring(MulDiv(dpi, 100, 96)); }

void ExpectClientSize(HWND form, int w, int h, int dpi) {
  RECT c;
  GetClientRect(form, &c);
  EXPECT_EQ(c.right, MulDiv(w, dpi, 96)) << "client width at " << dpi << " DPI";
  EXPECT_EQ(c.bottom, MulDiv(h, dpi, 96)) << "client height at " << dpi << " DPI";
}

// The page shown, checked and photographed.
void CheckPage(HWND host, HWND page, int dpi, const std::wstring& shot) {
  SCOPED_TRACE(Utf8(shot));
  ExpectClientSize(page, 712, 476, dpi);
  LayoutCheck(dpi, true).Form(page);
  Screenshot(host, L"dpi" + Percent(dpi) + L"-" + g_language + L"-" + shot);
}

}  // namespace

TEST(Dpi, EveryPageFitsAtTheSystemDensity) {
  const int dpi = SystemDpi();
  const bool russian = g_language == L"ru";
  const Texts& t = russian ? kRussian : kEnglish;
  Wizard w;
  ASSERT_NO_FATAL_FAILURE(w.Start());
  ExpectClientSize(w.lang, 403, 197, dpi);
  LayoutCheck(dpi, false).Form(w.lang);
  Screenshot(w.lang, L"dpi" + Percent(dpi) + L"-" + g_language + L"-1-language");
  // The open language list: both items at the scaled item height.
  HWND combo = Child(w.lang, ids::spLanguageComboBox);
  DWORD_PTR r = 0;
  SendMessageTimeoutW(combo, CB_SHOWDROPDOWN, TRUE, 0, SMTO_ABORTIFHUNG, 5000, &r);
  HWND list = tldriver::WaitForWindow(w.process.pid, L"ComboLBox", L"", 5000);
  EXPECT_TRUE(list) << "the language list did not open";
  if (list) {
    RECT c;
    GetClientRect(list, &c);
    EXPECT_GE(c.bottom, 2 * MulDiv(24, dpi, 96)) << "the list shows fewer than its two items";
    Screenshot(list, L"dpi" + Percent(dpi) + L"-" + g_language + L"-1-language-list");
  }
  SendMessageTimeoutW(combo, CB_SHOWDROPDOWN, FALSE, 0, SMTO_ABORTIFHUNG, 5000, &r);
  ASSERT_NO_FATAL_FAILURE(w.ChooseAndWaitForWelcome(russian ? 0 : 1, t, false, false));
  ExpectClientSize(w.host, 712, 476, dpi);
  CheckPage(w.host, w.welcome, dpi, L"3-welcome");
  ASSERT_NO_FATAL_FAILURE(w.Press(w.welcome, ids::IPhoneButton2, w.licence_box));
  CheckPage(w.host, w.licence, dpi, L"4-licence");
  ASSERT_NO_FATAL_FAILURE(w.Press(w.licence, ids::IPhoneButton2, w.folder_box));
  CheckPage(w.host, w.folder_page, dpi, L"5-folder");
  ASSERT_NO_FATAL_FAILURE(w.Press(w.folder_page, ids::IPhoneButton2, w.progress_box));
  HWND exit = Child(w.progress, ids::IPhoneButton1);
  ASSERT_TRUE(WaitUntil([&] { return tldriver::Enabled(exit); }, 60000)) << "the run did not end";
  Sleep(300);
  CheckPage(w.host, w.progress, dpi, L"6-complete");
  Click(exit);
  EXPECT_EQ(tldriver::WaitExit(w.process, 15000), 0u);
}

// The host moved to a monitor at 150 % and back: the window, its pages and
// their controls take the new density each time.
TEST(Dpi, LaysOutAnewOnAMoveToAnotherDensity) {
  const int dpi = SystemDpi();
  Wizard w;
  ASSERT_NO_FATAL_FAILURE(w.Start());
  ASSERT_NO_FATAL_FAILURE(w.ChooseAndWaitForWelcome(1, kEnglish, false, false));
  ASSERT_NO_FATAL_FAILURE(w.Press(w.welcome, ids::IPhoneButton2, w.licence_box));
  ASSERT_NO_FATAL_FAILURE(w.Press(w.licence, ids::IPhoneButton2, w.folder_box));
  // At the screen's top left corner, where the window has room to grow.
  SetWindowPos(w.host, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (int moved : {dpi * 3 / 2, dpi}) {
    // No suggested rectangle: the window keeps its place and sizes itself.
    PostMessageW(w.host, kDpiChanged, MAKEWPARAM(moved, moved), 0);
    // The host, then its pages, then their controls: wait for the last page.
    ASSERT_TRUE(WaitUntil(
        [&] {
          RECT c;
          GetClientRect(w.progress, &c);
          return c.right == MulDiv(712, moved, 96);
        },
        10000))
        << "the pages did not take " << moved << " DPI";
    Sleep(500);
    ExpectClientSize(w.host, 712, 476, moved);
    CheckPage(w.host, w.folder_page, moved, L"moved-" + Percent(moved) + L"-folder");
    ExpectClientSize(w.licence, 712, 476, moved);
  }
  w.CancelAndQuit(w.folder_page);
}
