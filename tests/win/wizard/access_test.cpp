// What a screen reader learns about the wizard: every skinned button and
// check box, the gauge and the step header read through the accessibility
// interface (AccessibleObjectFromWindow, across processes as a screen
// reader does), on every page, in the chosen language. Their role, name
// and state must match what the window shows.
#include <gtest/gtest.h>

#include <oleacc.h>

#include "ComponentIds.h"
#include "WizardTestSupport.h"
#include "WizardWalk.h"

using namespace wiztest;

namespace {

struct Com {
  Com() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~Com() { CoUninitialize(); }
};

// One accessible object (or one of its parts) as a screen reader sees it.
struct Seen {
  long role = -1;
  std::wstring name, value, description, action;
  long state = 0;
  long children = 0;
};

// A string property; empty when the object has none.
template <class Getter>
std::wstring ReadString(Getter get) {
  BSTR s = nullptr;
  HRESULT hr = get(&s);
  std::wstring text = SUCCEEDED(hr) && s ? std::wstring(s, SysStringLen(s)) : std::wstring();
  SysFreeString(s);
  return text;
}

Seen Read(IAccessible* acc, long child) {
  Seen seen;
  VARIANT id;
  VariantInit(&id);
  id.vt = VT_I4;
  id.lVal = child;
  VARIANT v;
  VariantInit(&v);
  if (SUCCEEDED(acc->get_accRole(id, &v)) && v.vt == VT_I4) seen.role = v.lVal;
  VariantClear(&v);
  if (SUCCEEDED(acc->get_accState(id, &v)) && v.vt == VT_I4) seen.state = v.lVal;
  VariantClear(&v);
  seen.name = ReadString([&](BSTR* s) { return acc->get_accName(id, s); });
  seen.value = ReadString([&](BSTR* s) { return acc->get_accValue(id, s); });
  seen.description = ReadString([&](BSTR* s) { return acc->get_accDescription(id, s); });
  seen.action = ReadString([&](BSTR* s) { return acc->get_accDefaultAction(id, s); });
  if (child == CHILDID_SELF) acc->get_accChildCount(&seen.children);
  return seen;
}

// The control's accessible object, read whole (child 0) or one part.
Seen ReadControl(HWND control, long child = CHILDID_SELF) {
  IAccessible* acc = nullptr;
  HRESULT hr = AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                          __uuidof(IAccessible), reinterpret_cast<void**>(&acc));
  EXPECT_TRUE(SUCCEEDED(hr) && acc) << "no accessible object, error " << std::hex << hr;
  if (!acc) return {};
  Seen seen = Read(acc, child);
  acc->Release();
  return seen;
}

void DoDefaultAction(HWND control) {
  IAccessible* acc = nullptr;
  ASSERT_TRUE(SUCCEEDED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                                   __uuidof(IAccessible),
                                                   reinterpret_cast<void**>(&acc))));
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  EXPECT_EQ(acc->accDoDefaultAction(self), S_OK);
  acc->Release();
}

std::wstring Trim(const std::wstring& s) {
  size_t a = s.find_first_not_of(L' '), b = s.find_last_not_of(L' ');
  return a == std::wstring::npos ? std::wstring() : s.substr(a, b - a + 1);
}

std::string Utf8(const std::wstring& w) {
  std::string s(w.size() * 3 + 1, '\0');
  s.resize(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()),
                                                   s.data(), static_cast<int>(s.size()), nullptr,
                                                   nullptr)));
  return s;
}

// A button: its role, its caption as its name, its state from the window.
void ExpectButton(HWND button, const std::wstring& caption, bool is_default) {
  Seen b = ReadControl(button);
  SCOPED_TRACE(Utf8(caption));
  EXPECT_EQ(b.role, ROLE_SYSTEM_PUSHBUTTON);
  EXPECT_EQ(b.name, Trim(caption));
  EXPECT_TRUE(b.state & STATE_SYSTEM_FOCUSABLE);
  EXPECT_EQ((b.state & STATE_SYSTEM_UNAVAILABLE) != 0, !tldriver::Enabled(button));
  EXPECT_EQ((b.state & STATE_SYSTEM_INVISIBLE) != 0, !Visible(button));
  EXPECT_EQ((b.state & STATE_SYSTEM_FOCUSED) != 0, FocusOf(button) == button);
  EXPECT_EQ((b.state & STATE_SYSTEM_DEFAULT) != 0, is_default);
  EXPECT_FALSE(b.action.empty());
}

// The step header: a list named after the current step, one item per
// step with its caption and its description as shown.
void ExpectHeader(HWND header, const Texts& t, int current) {
  SCOPED_TRACE("step " + std::to_string(current));
  Seen h = ReadControl(header);
  EXPECT_EQ(h.role, ROLE_SYSTEM_LIST);
  EXPECT_EQ(h.name, t.step_caption[current]);
  EXPECT_EQ(h.description, t.step_description[current]);
  EXPECT_EQ(h.children, 3);
  EXPECT_TRUE(h.state & STATE_SYSTEM_READONLY);
  EXPECT_FALSE(h.state & STATE_SYSTEM_FOCUSABLE) << "the header takes no focus";
  for (int i = 0; i < 3; ++i) {
    Seen step = ReadControl(header, i + 1);
    EXPECT_EQ(step.role, ROLE_SYSTEM_LISTITEM);
    EXPECT_EQ(step.name, t.step_caption[i]);
    EXPECT_EQ(step.description, i < current ? t.completed : t.step_description[i]);
    EXPECT_EQ((step.state & STATE_SYSTEM_SELECTED) != 0, i == current);
  }
}

}  // namespace

TEST(Accessibility, EveryPageReadsRight) {
  Com com;
  const bool russian = g_language == L"ru";
  const Texts& t = russian ? kRussian : kEnglish;
  Wizard w;
  ASSERT_NO_FATAL_FAILURE(w.Start());
  ExpectButton(Child(w.lang, ids::IPhoneButton2), L"OK", true);
  ExpectButton(Child(w.lang, ids::IPhoneButton1), L"Cancel", false);
  Seen prompt = ReadControl(Child(w.lang, ids::sLabelFX1));
  EXPECT_EQ(prompt.role, ROLE_SYSTEM_STATICTEXT);
  EXPECT_EQ(prompt.name, L"Please select the language:");
  // The focus starts in the edit under the language list: it is heard as
  // the list, with the prompt as its name and the language as its value.
  HWND edit = Child(w.lang, ids::sEdit1);
  ASSERT_TRUE(WaitUntil([&] { return FocusOf(w.lang) == edit; }, 5000));
  Seen list = ReadControl(edit);
  EXPECT_EQ(list.role, ROLE_SYSTEM_COMBOBOX);
  EXPECT_EQ(list.name, L"Please select the language:");
  EXPECT_EQ(list.value, L"English (USA)");
  EXPECT_TRUE(list.state & STATE_SYSTEM_FOCUSED);
  // The list itself is the system's, named by the prompt.
  EXPECT_EQ(ReadControl(Child(w.lang, ids::spLanguageComboBox)).name,
            L"Please select the language:");
  ASSERT_NO_FATAL_FAILURE(w.ChooseAndWaitForWelcome(russian ? 0 : 1, t, false, false));

  // Welcome: the focus is on Next, the default button.
  ASSERT_TRUE(WaitUntil([&] { return FocusOf(w.host) == Child(w.welcome, ids::IPhoneButton2); },
                        5000));
  ExpectButton(Child(w.welcome, ids::IPhoneButton2), t.welcome_next, true);
  ExpectButton(Child(w.welcome, ids::IPhoneButton1), t.welcome_cancel, false);
  ExpectButton(Child(w.welcome, ids::IPhoneButton3), t.welcome_description, false);
  ExpectHeader(Child(w.welcome, ids::AdvSmoothStepControl), t, 0);

  // Licence.
  ASSERT_NO_FATAL_FAILURE(w.Press(w.welcome, ids::IPhoneButton2, w.licence_box));
  ExpectButton(Child(w.licence, ids::IPhoneButton2), t.licence_accept, true);
  ExpectButton(Child(w.licence, ids::IPhoneButton1), t.licence_cancel, false);
  ExpectButton(Child(w.licence, ids::IPhoneButton3), t.licence_back, false);
  ExpectHeader(Child(w.licence, ids::AdvSmoothStepControl), t, 1);
  Seen hint = ReadControl(Child(w.licence, ids::Text6));
  EXPECT_EQ(hint.name, t.licence_text6);
  // The licence text is the system's rich edit, named after the step.
  Seen licence_text = ReadControl(Child(w.licence, ids::rve));
  EXPECT_EQ(licence_text.name, t.step_caption[1]);
  EXPECT_NE(licence_text.role, -1);

  // Folder: the check boxes say whether they are checked, and checking
  // one through the interface (a screen reader's default action) works.
  ASSERT_NO_FATAL_FAILURE(w.Press(w.licence, ids::IPhoneButton2, w.folder_box));
  HWND f = w.folder_page;
  ExpectButton(Child(f, ids::IPhoneButton2), t.folder_install, true);
  ExpectButton(Child(f, ids::Button1), t.browse, false);
  ExpectHeader(Child(f, ids::AdvSmoothStepControl), t, 2);
  EXPECT_EQ(ReadControl(Child(f, ids::GroupBox1)).role, ROLE_SYSTEM_GROUPING);
  EXPECT_EQ(ReadControl(Child(f, ids::GroupBox1)).name, t.group);
  EXPECT_EQ(ReadControl(Child(f, ids::spDirectoryEdit)).name, t.group);
  const int boxes[5] = {ids::CheckBox1, ids::CheckBox2, ids::CheckBox3, ids::CheckBox4,
                        ids::CheckBox5};
  for (int i = 0; i < 5; ++i) {
    HWND box = Child(f, boxes[i]);
    Seen c = ReadControl(box);
    SCOPED_TRACE(Utf8(t.check[i]));
    EXPECT_EQ(c.role, ROLE_SYSTEM_CHECKBUTTON);
    EXPECT_EQ(c.name, t.check[i]);
    EXPECT_EQ((c.state & STATE_SYSTEM_CHECKED) != 0, Checked(box));
    EXPECT_EQ((c.state & STATE_SYSTEM_INVISIBLE) != 0, !Visible(box));
  }
  HWND desktop = Child(f, ids::CheckBox1);
  EXPECT_TRUE(ReadControl(desktop).state & STATE_SYSTEM_CHECKED);
  DoDefaultAction(desktop);
  ASSERT_TRUE(WaitUntil([&] { return !Checked(desktop); }, 5000));
  EXPECT_FALSE(ReadControl(desktop).state & STATE_SYSTEM_CHECKED);
  EXPECT_EQ(ReadControl(desktop).action, L"Check");

  // Progress: the gauge, named, its value the percentage it shows; the
  // buttons unavailable while the run goes on, available at its end.
  ASSERT_NO_FATAL_FAILURE(w.Press(f, ids::IPhoneButton2, w.progress_box));
  HWND gauge = Child(w.progress, ids::ProgressBar1);
  Seen g = ReadControl(gauge);
  EXPECT_EQ(g.role, ROLE_SYSTEM_PROGRESSBAR);
  EXPECT_EQ(g.name, t.step_caption[2]);
  EXPECT_TRUE(g.value.size() >= 2 && g.value.back() == L'%') << Utf8(g.value);
  HWND exit = Child(w.progress, ids::IPhoneButton1), launch = Child(w.progress, ids::IPhoneButton2);
  ASSERT_TRUE(WaitUntil([&] { return tldriver::Enabled(exit); }, 60000)) << "the run did not end";
  EXPECT_EQ(ReadControl(gauge).value, L"100%");
  ExpectButton(launch, t.progress_launch, true);
  ExpectButton(exit, t.progress_exit, false);
  // Exit through the interface ends the installer.
  DoDefaultAction(exit);
  EXPECT_EQ(tldriver::WaitExit(w.process, 15000), 0u);
}
