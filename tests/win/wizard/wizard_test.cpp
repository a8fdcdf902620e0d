// The wizard driven from outside, as a user would: the language form, the
// splash, every page in both languages, the cancel question from every
// page and from the close box, the description file, the licence box, the
// folder page and its folder dialog. Screenshots of every page go to
// build/screens/ (TL_SCREENS_DIR).
#include <gtest/gtest.h>

#include <richedit.h>
#include <shlobj.h>

#include <functional>

#include "ComponentIds.h"
#include "WizardTestSupport.h"
#include "WizardWalk.h"

namespace ids = wizard::ids;
using namespace wiztest;
using tldriver::Click;
using tldriver::Text;
using tldriver::Visible;
using tldriver::WaitUntil;

namespace {

// "Description.txt" in one of the installer's private folders under the
// temporary folder; empty when there is none.
std::wstring DescriptionInRunFolder() {
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  std::wstring found;
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW((std::wstring(temp) + L"TelvoriaSetup-*").c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return found;
  do {
    const std::wstring file = std::wstring(temp) + data.cFileName + L"\\Description.txt";
    if (GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES) found = file;
  } while (found.empty() && FindNextFileW(h, &data));
  FindClose(h);
  return found;
}

// Whether the characters from..to of a rich-edit box in another process are
// bold (its CHARFORMAT lives in that process's memory for the call).
bool RemoteBold(HWND box, DWORD pid, LONG from, LONG to) {
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE,
                               pid);
  if (!process) return false;
  CHARFORMAT2W cf{};
  cf.cbSize = sizeof(cf);
  cf.dwMask = CFM_BOLD;
  void* remote = VirtualAllocEx(process, nullptr, sizeof(cf), MEM_COMMIT, PAGE_READWRITE);
  WriteProcessMemory(process, remote, &cf, sizeof(cf), nullptr);
  DWORD_PTR r = 0;
  SendMessageTimeoutW(box, EM_SETSEL, from, to, SMTO_ABORTIFHUNG, 5000, &r);
  SendMessageTimeoutW(box, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(remote),
                      SMTO_ABORTIFHUNG, 5000, &r);
  ReadProcessMemory(process, remote, &cf, sizeof(cf), nullptr);
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  return (cf.dwMask & CFM_BOLD) && (cf.dwEffects & CFE_BOLD);
}


TEST(Wizard, WalksEveryPageInTheChosenLanguage) {
  const bool russian = g_language == L"ru";
  const Texts& t = russian ? kRussian : kEnglish;
  Wizard w;
  ASSERT_NO_FATAL_FAILURE(w.Start());
  ASSERT_NO_FATAL_FAILURE(w.ChooseAndWaitForWelcome(russian ? 0 : 1, t, true, true));
  const std::vector<std::wstring> header = ExpectedHeader(t);

  // Welcome page.
  EXPECT_EQ(Text(Child(w.welcome, ids::IPhoneButton1)), t.welcome_cancel);
  EXPECT_EQ(Text(Child(w.welcome, ids::IPhoneButton2)), t.welcome_next);
  EXPECT_EQ(Text(Child(w.welcome, ids::IPhoneButton3)), t.welcome_description);
  EXPECT_EQ(Lines(Text(Child(w.welcome, ids::AdvSmoothStepControl))), header);
  Screenshot(w.host, g_language + L"-3-welcome");
  w.CancelAndStay(w.welcome, w.welcome_box, t);

  // The description, byte for byte, in a private folder of the run: a file
  // of the user's of that name beside the installer stays as it was.
  const std::wstring own = w.folder + L"Description.txt";
  const std::string own_text = "the user's own description";
  {
    HANDLE file = CreateFileW(own.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, own_text.data(), static_cast<DWORD>(own_text.size()), &written, nullptr);
    CloseHandle(file);
  }
  std::string expected = ReadFileBytes(SourceDir() + L"resources\\wizard\\text\\" +
                                       t.description_file);
  ASSERT_FALSE(expected.empty());
  Click(Child(w.welcome, ids::IPhoneButton3));
  EXPECT_TRUE(WaitUntil([&] { return ReadFileBytes(DescriptionInRunFolder()) == expected; },
                        10000));
  EXPECT_EQ(ReadFileBytes(own), own_text);
  Sleep(1500);
  CloseNotepads();

  // Licence page: formatted text, read-only, reloaded from its start.
  // Enter presses the page's main button.
  tldriver::PostKey(w.host, VK_RETURN);
  ASSERT_TRUE(WaitUntil([&] { return Visible(w.licence_box); }, 10000));
  EXPECT_FALSE(Visible(w.welcome_box));
  EXPECT_EQ(Text(Child(w.licence, ids::IPhoneButton1)), t.licence_cancel);
  EXPECT_EQ(Text(Child(w.licence, ids::IPhoneButton2)), t.licence_accept);
  EXPECT_EQ(Text(Child(w.licence, ids::IPhoneButton3)), t.licence_back);
  EXPECT_EQ(Text(Child(w.licence, ids::Text6)), t.licence_text6);
  EXPECT_EQ(Text(Child(w.licence, ids::Text7)), t.licence_text7);
  EXPECT_EQ(Lines(Text(Child(w.licence, ids::AdvSmoothStepControl))), header);
  HWND rve = Child(w.licence, ids::rve);
  std::wstring licence_text = Text(rve);
  EXPECT_EQ(licence_text.find(L"{\\rtf"), std::wstring::npos) << "RTF source shown";
  EXPECT_NE(licence_text.find(t.licence_first_heading), std::wstring::npos);
  EXPECT_GT(licence_text.size(), 3000u);
  EXPECT_TRUE(GetWindowLongW(rve, GWL_STYLE) & ES_READONLY);
  Screenshot(w.host, g_language + L"-4-licence");
  // Formatting: the title is bold, the paragraph after it is not.
  const LONG title = static_cast<LONG>(licence_text.find(L'\r'));
  ASSERT_GT(title, 10);
  EXPECT_TRUE(RemoteBold(rve, w.process.pid, 0, 10));
  EXPECT_FALSE(RemoteBold(rve, w.process.pid, title + 3, title + 13));
  DWORD_PTR r = 0;
  SendMessageTimeoutW(rve, WM_VSCROLL, SB_BOTTOM, 0, SMTO_ABORTIFHUNG, 5000, &r);
  SendMessageTimeoutW(rve, EM_GETFIRSTVISIBLELINE, 0, 0, SMTO_ABORTIFHUNG, 5000, &r);
  EXPECT_GT(r, 0u) << "the licence should need scrolling";
  w.CancelAndStay(w.licence, w.licence_box, t);
  ASSERT_NO_FATAL_FAILURE(w.Press(w.licence, ids::IPhoneButton3, w.welcome_box));
  EXPECT_FALSE(Visible(w.licence_box));
  ASSERT_NO_FATAL_FAILURE(w.Press(w.welcome, ids::IPhoneButton2, w.licence_box));
  SendMessageTimeoutW(rve, EM_GETFIRSTVISIBLELINE, 0, 0, SMTO_ABORTIFHUNG, 5000, &r);
  EXPECT_EQ(r, 0u) << "the licence is shown again from its start";

  // Folder page.
  ASSERT_NO_FATAL_FAILURE(w.Press(w.licence, ids::IPhoneButton2, w.folder_box));
  HWND f = w.folder_page;
  EXPECT_EQ(Text(Child(f, ids::IPhoneButton1)), t.folder_cancel);
  EXPECT_EQ(Text(Child(f, ids::IPhoneButton2)), t.folder_install);
  EXPECT_EQ(Text(Child(f, ids::IPhoneButton3)), t.folder_back);
  EXPECT_EQ(Text(Child(f, ids::Text6)), t.folder_text6);
  EXPECT_EQ(Text(Child(f, ids::Text7)), t.folder_text7);
  EXPECT_EQ(Text(Child(f, ids::Text8)), t.folder_text8);
  EXPECT_EQ(Text(Child(f, ids::GroupBox1)), t.group);
  EXPECT_EQ(Text(Child(f, ids::Button1)), t.browse);
  const int boxes[5] = {ids::CheckBox1, ids::CheckBox2, ids::CheckBox3, ids::CheckBox4,
                        ids::CheckBox5};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Text(Child(f, boxes[i])), t.check[i]);
  EXPECT_EQ(Lines(Text(Child(f, ids::AdvSmoothStepControl))), header);
  HWND edit = Child(f, ids::spDirectoryEdit);
  HWND base = Child(f, ids::DirectoryLabel);
  EXPECT_EQ(Text(edit), L"C:\\Program Files\\Telvoria\\Telvoria PDF Viewer\\");
  EXPECT_EQ(Text(base), L"C:\\Program Files\\Telvoria\\");
  EXPECT_FALSE(Visible(base));
  EXPECT_TRUE(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY);
  // Not Windows XP: pin in the quick-launch box's place, autorun never.
  HWND quick = Child(f, ids::CheckBox3), pin = Child(f, ids::CheckBox5);
  EXPECT_FALSE(Visible(quick));
  EXPECT_FALSE(Checked(quick));
  EXPECT_TRUE(Visible(pin));
  EXPECT_TRUE(Checked(pin));
  EXPECT_EQ(tldriver::ScreenRect(pin).left, tldriver::ScreenRect(Child(f, ids::CheckBox1)).left);
  EXPECT_FALSE(Visible(Child(f, ids::CheckBox4)));
  for (int id : {ids::CheckBox1, ids::CheckBox2}) {
    EXPECT_TRUE(Visible(Child(f, id)));
    EXPECT_TRUE(Checked(Child(f, id)));
  }
  Screenshot(w.host, g_language + L"-5-folder");

  // Browsing: a drive root, then a folder.
  ASSERT_NO_FATAL_FAILURE(SelectFolderInDialog(w, t, L"C:\\", true));
  EXPECT_TRUE(WaitUntil([&] { return Text(edit) == L"C:\\Telvoria PDF Viewer\\"; }, 5000))
      << Text(edit).c_str();
  EXPECT_EQ(Text(base), L"C:\\");
  CreateDirectoryW(L"C:\\Apps", nullptr);
  ASSERT_NO_FATAL_FAILURE(SelectFolderInDialog(w, t, L"C:\\Apps", false));
  EXPECT_TRUE(WaitUntil([&] { return Text(edit) == L"C:\\Apps\\Telvoria PDF Viewer\\"; }, 5000))
      << Text(edit).c_str();
  EXPECT_EQ(Text(base), L"C:\\Apps\\");

  // The pages keep their state while the user moves between them.
  Click(Child(f, ids::CheckBox1));
  ASSERT_TRUE(WaitUntil([&] { return !Checked(Child(f, ids::CheckBox1)); }, 5000));
  w.CancelAndStay(f, w.folder_box, t);
  ASSERT_NO_FATAL_FAILURE(w.Press(f, ids::IPhoneButton3, w.licence_box));
  ASSERT_NO_FATAL_FAILURE(w.Press(w.licence, ids::IPhoneButton3, w.welcome_box));
  ASSERT_NO_FATAL_FAILURE(w.Press(w.welcome, ids::IPhoneButton2, w.licence_box));
  ASSERT_NO_FATAL_FAILURE(w.Press(w.licence, ids::IPhoneButton2, w.folder_box));
  EXPECT_FALSE(Checked(Child(f, ids::CheckBox1)));
  EXPECT_TRUE(Checked(Child(f, ids::CheckBox2)));
  EXPECT_EQ(Text(edit), L"C:\\Apps\\Telvoria PDF Viewer\\");
  EXPECT_EQ(Text(base), L"C:\\Apps\\");

  // The close box asks too; No keeps everything.
  PostMessageW(w.host, WM_SYSCOMMAND, SC_CLOSE, 0);
  HWND box = WaitBox(w.process.pid);
  ASSERT_TRUE(box);
  EXPECT_EQ(tldriver::MessageBoxText(box), t.question);
  Answer(box, IDNO);
  Sleep(300);
  EXPECT_TRUE(Visible(w.folder_box));

  // Install shows the progress page with its controls.
  ASSERT_NO_FATAL_FAILURE(w.Press(f, ids::IPhoneButton2, w.progress_box));
  EXPECT_FALSE(Visible(w.folder_box));
  HWND p = w.progress;
  EXPECT_EQ(Text(Child(p, ids::IPhoneButton1)), t.progress_exit);
  EXPECT_EQ(Text(Child(p, ids::IPhoneButton2)), t.progress_launch);
  EXPECT_EQ(Text(Child(p, ids::Text3)), t.progress_done);
  // The run itself is the installation tests' subject: here it only has to
  // reach its end before the close box ends the installer.
  EXPECT_TRUE(WaitUntil([&] { return Visible(Child(p, ids::Text3)); }, 30000));
  EXPECT_EQ(Text(Child(p, ids::ProgressBar1)), L"100%");
  // The close box and Yes end the installer.
  PostMessageW(w.host, WM_SYSCOMMAND, SC_CLOSE, 0);
  box = WaitBox(w.process.pid);
  ASSERT_TRUE(box);
  Answer(box, IDYES);
  EXPECT_EQ(tldriver::WaitExit(w.process, 15000), 0u);
  // The description went with the installer.
  EXPECT_TRUE(DescriptionInRunFolder().empty());
  EXPECT_EQ(ReadFileBytes(own), own_text);
}

TEST(Start, LanguageFormThenCancel) {
  Wizard w;
  ASSERT_NO_FATAL_FAILURE(w.Start());
  EXPECT_EQ(Text(w.lang), L"Install Language");
  EXPECT_EQ(Text(Child(w.lang, ids::sLabelFX1)), L"Please select the language:");
  EXPECT_EQ(Text(Child(w.lang, ids::IPhoneButton2)), L"OK");
  EXPECT_EQ(Text(Child(w.lang, ids::IPhoneButton1)), L"Cancel");
  HWND combo = Child(w.lang, ids::spLanguageComboBox);
  EXPECT_EQ(ComboItems(combo), (std::vector<std::wstring>{L"Русский", L"English (USA)"}));
  EXPECT_EQ(ComboSelection(combo), 1);
  DWORD_PTR r = 0;
  SendMessageTimeoutW(combo, CB_SHOWDROPDOWN, TRUE, 0, SMTO_ABORTIFHUNG, 5000, &r);
  Sleep(300);
  Screenshot(nullptr, L"language-dropdown");
  SendMessageTimeoutW(combo, CB_SHOWDROPDOWN, FALSE, 0, SMTO_ABORTIFHUNG, 5000, &r);
  EXPECT_TRUE(WaitUntil([&] { return FocusOf(w.lang) == Child(w.lang, ids::sEdit1); }, 5000))
      << "the focus belongs to sEdit1";
  EXPECT_FALSE(Visible(Child(w.lang, ids::Label2)));
  EXPECT_EQ(Text(Child(w.lang, ids::Label2)), L"Windows 7");
  Click(Child(w.lang, ids::IPhoneButton1));
  EXPECT_EQ(tldriver::WaitExit(w.process, 15000), 7u) << "left before the run";
  EXPECT_FALSE(FindTop(w.process.pid, L"TLogoForm") &&
               IsWindowVisible(FindTop(w.process.pid, L"TLogoForm")));
}

TEST(Start, RefusesAnOldSystem) {
  Wizard w;
  w.process = StartInstaller(&w.folder);
  ASSERT_TRUE(w.process.handle);
  HWND box = WaitBox(w.process.pid, 30000);
  ASSERT_TRUE(box);
  EXPECT_EQ(tldriver::MessageBoxText(box), L"This operating system is not supported");
  HWND lang = FindTop(w.process.pid, L"TLanguageForm");
  EXPECT_FALSE(lang && IsWindowVisible(lang));
  Answer(box, IDOK);
  EXPECT_EQ(tldriver::WaitExit(w.process, 15000), 3u) << "refused: Windows version";
}

// Windows XP: the quick-launch option is offered, the pin option not. The
// folder page's Cancel and Yes end the installer.
TEST(Start, WindowsXPFolderLayout) {
  Wizard w;
  ASSERT_NO_FATAL_FAILURE(w.Start());
  EXPECT_EQ(Text(Child(w.lang, ids::Label2)), L"Windows XP");
  ASSERT_NO_FATAL_FAILURE(w.ChooseAndWaitForWelcome(1, kEnglish, false, false));
  ASSERT_NO_FATAL_FAILURE(w.Press(w.welcome, ids::IPhoneButton2, w.licence_box));
  ASSERT_NO_FATAL_FAILURE(w.Press(w.licence, ids::IPhoneButton2, w.folder_box));
  HWND f = w.folder_page;
  for (int id : {ids::CheckBox1, ids::CheckBox2, ids::CheckBox3}) {
    EXPECT_TRUE(Visible(Child(f, id)));
    EXPECT_TRUE(Checked(Child(f, id)));
  }
  EXPECT_FALSE(Visible(Child(f, ids::CheckBox4)));
  EXPECT_FALSE(Visible(Child(f, ids::CheckBox5)));
  Screenshot(w.host, L"winxp-folder");

  // The keyboard: Tab walks the page's controls in order, Space toggles a
  // check box.
  HWND install = Child(f, ids::IPhoneButton2), box1 = Child(f, ids::CheckBox1);
  ASSERT_TRUE(WaitUntil([&] { return FocusOf(w.host) == install; }, 5000));
  const HWND order[] = {Child(f, ids::IPhoneButton1), Child(f, ids::IPhoneButton3),
                        Child(f, ids::spDirectoryEdit), Child(f, ids::Button1), box1,
                        Child(f, ids::CheckBox2), Child(f, ids::CheckBox3), install};
  for (HWND next : order) {
    tldriver::PostKey(FocusOf(w.host), VK_TAB);
    ASSERT_TRUE(WaitUntil([&] { return FocusOf(w.host) == next; }, 3000))
        << "Tab reached " << tldriver::ClassOf(FocusOf(w.host)).size();
    if (next == box1) {
      tldriver::PostKey(box1, VK_SPACE);
      EXPECT_TRUE(WaitUntil([&] { return !Checked(box1); }, 3000));
      tldriver::PostKey(box1, VK_SPACE);
      EXPECT_TRUE(WaitUntil([&] { return Checked(box1); }, 3000));
    }
  }
  w.CancelAndQuit(f);
}

// Windows XP has no item dialog: Browse opens the shell's folder browser
// under our caption, and the folder chosen in it becomes the base folder.
TEST(Start, WindowsXPBrowsesWithTheShellsFolderBrowser) {
  Wizard w;
  ASSERT_NO_FATAL_FAILURE(w.Start());
  ASSERT_NO_FATAL_FAILURE(w.ChooseAndWaitForWelcome(1, kEnglish, false, false));
  ASSERT_NO_FATAL_FAILURE(w.Press(w.welcome, ids::IPhoneButton2, w.licence_box));
  ASSERT_NO_FATAL_FAILURE(w.Press(w.licence, ids::IPhoneButton2, w.folder_box));
  HWND f = w.folder_page, edit = Child(f, ids::spDirectoryEdit);
  Click(Child(f, ids::Button1));
  HWND dialog = tldriver::WaitForWindow(w.process.pid, L"#32770", kEnglish.dialog, 15000);
  ASSERT_TRUE(dialog) << "no folder dialog under the dialog caption";
  HWND tree = tldriver::FindChild(dialog, L"SysTreeView32", L"");
  EXPECT_TRUE(tree) << "not the shell's folder browser";
  EXPECT_FALSE(tldriver::FindChildById(dialog, 1152)) << "the item dialog's name field";
  EXPECT_TRUE(tldriver::FindChild(dialog, L"Edit", L"")) << "no field for a typed path";
  Screenshot(dialog, L"winxp-browse");
  // The browser starts at the desktop; OK takes the folder selected there.
  // (Wine's browser does not read the typed path, so the test takes the
  // selection.)
  wchar_t desktop[MAX_PATH] = L"";
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop)));
  Click(tldriver::FindChildById(dialog, IDOK));
  ASSERT_TRUE(tldriver::WaitGone(dialog, 10000));
  const std::wstring base = std::wstring(desktop) + L"\\";
  EXPECT_TRUE(WaitUntil([&] { return Text(edit) == base + L"Telvoria PDF Viewer\\"; }, 5000))
      << Text(edit);
  EXPECT_EQ(Text(Child(f, ids::DirectoryLabel)), base);
  Screenshot(w.host, L"winxp-browse-chosen");
  w.CancelAndQuit(f);
}

// Windows 8 passes the check; the licence page's Cancel and Yes end it.
TEST(Start, Windows8LicenceCancel) {
  Wizard w;
  ASSERT_NO_FATAL_FAILURE(w.Start());
  EXPECT_EQ(Text(Child(w.lang, ids::Label2)), L"Windows 8");
  // The installer's one taskbar button is its application window, "Setup".
  HWND app = FindTop(w.process.pid, L"TApplication");
  ASSERT_TRUE(app);
  EXPECT_EQ(Text(app), L"Setup");
  EXPECT_TRUE(IsWindowVisible(app));
  // Minimising and restoring the host during the splash: the splash goes on.
  auto minimise_and_restore = [&](HWND host) {
    PostMessageW(host, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(WaitUntil([&] { return IsIconic(app) && !IsWindowVisible(host); }, 5000))
        << IsIconic(app) << IsWindowVisible(host) << IsIconic(host);
    PostMessageW(app, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsIconic(app) && IsWindowVisible(host); }, 5000));
  };
  ASSERT_NO_FATAL_FAILURE(
      w.ChooseAndWaitForWelcome(0, kRussian, false, false, minimise_and_restore));
  ASSERT_NO_FATAL_FAILURE(w.Press(w.welcome, ids::IPhoneButton2, w.licence_box));
  w.CancelAndQuit(w.licence);
}

// Esc on the welcome page asks the cancel question; Yes ends the installer.
TEST(Start, WelcomeEscapeQuits) {
  Wizard w;
  // The installer's temporary folder is a file here: the description
  // cannot be written into the run's folder below it.
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring not_a_folder = std::wstring(temp) + L"tlwizard-temp-is-a-file";
  CloseHandle(CreateFileW(not_a_folder.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                          nullptr));
  wchar_t saved_tmp[MAX_PATH + 1] = {}, saved_temp[MAX_PATH + 1] = {};
  GetEnvironmentVariableW(L"TMP", saved_tmp, MAX_PATH + 1);
  GetEnvironmentVariableW(L"TEMP", saved_temp, MAX_PATH + 1);
  {
    // Only the installer sees it: set around its start.
    w.process = StartInstaller(&w.folder, [&] {
      SetEnvironmentVariableW(L"TMP", not_a_folder.c_str());
      SetEnvironmentVariableW(L"TEMP", not_a_folder.c_str());
    });
    SetEnvironmentVariableW(L"TMP", saved_tmp[0] ? saved_tmp : nullptr);
    SetEnvironmentVariableW(L"TEMP", saved_temp[0] ? saved_temp : nullptr);
    ASSERT_TRUE(w.process.handle);
    w.lang = tldriver::WaitForWindow(w.process.pid, L"TLanguageForm", L"", 30000);
    ASSERT_TRUE(w.lang) << "the language form did not appear";
  }
  // Enter on the language form presses OK.
  tldriver::PostKey(w.lang, VK_RETURN);
  w.host = tldriver::WaitForWindow(w.process.pid, L"TLogoForm", L"", 15000);
  ASSERT_TRUE(w.host);
  HWND welcome_box = Child(w.host, ids::InstallWelcomeFormContainer);
  ASSERT_TRUE(WaitUntil([&] { return Visible(welcome_box); }, 15000));
  EXPECT_EQ(Text(w.host), kEnglish.host);
  // A description that cannot be written: the error is shown and the page
  // stays; a folder of the user's named Description.txt beside the
  // installer is not touched.
  ASSERT_TRUE(CreateDirectoryW((w.folder + L"Description.txt").c_str(), nullptr));
  HWND welcome = Page(w.host, L"TInstallationWelcomeForm");
  Click(Child(welcome, ids::IPhoneButton3));
  HWND error = WaitBox(w.process.pid);
  ASSERT_TRUE(error) << "no error shown";
  EXPECT_NE(tldriver::MessageBoxText(error).find(not_a_folder), std::wstring::npos)
      << tldriver::MessageBoxText(error).c_str();
  Answer(error, IDOK);
  EXPECT_TRUE(Visible(welcome_box));
  EXPECT_EQ(GetFileAttributesW((w.folder + L"Description.txt").c_str()) &
                FILE_ATTRIBUTE_DIRECTORY,
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  tldriver::PostKey(w.host, VK_ESCAPE);
  HWND box = WaitBox(w.process.pid);
  ASSERT_TRUE(box) << "Esc did not ask";
  EXPECT_EQ(tldriver::MessageBoxText(box), kEnglish.question);
  Answer(box, IDYES);
  EXPECT_EQ(tldriver::WaitExit(w.process, 15000), 7u) << "left before the run";
}

// The taskbar button's Close (SC_CLOSE to the application window) and Task
// Manager's End task (WM_CLOSE) ask the cancel question on every page; No
// keeps the page. End task sent to the host itself asks too, and Yes ends
// the installer. The question reads right whatever the ANSI code page.
TEST(Start, TaskbarCloseAndEndTaskAskOnEveryPage) {
  const Texts& t = g_language == L"ru" ? kRussian : kEnglish;
  Wizard w;
  ASSERT_NO_FATAL_FAILURE(w.Start());
  ASSERT_NO_FATAL_FAILURE(w.ChooseAndWaitForWelcome(g_language == L"ru" ? 0 : 1, t, false, false));
  HWND app = FindTop(w.process.pid, L"TApplication");
  ASSERT_TRUE(app);
  auto ask_and_stay = [&](HWND target, UINT msg, WPARAM wp, HWND container, const wchar_t* shot) {
    PostMessageW(target, msg, wp, 0);
    HWND box = WaitBox(w.process.pid);
    ASSERT_TRUE(box) << "no question for message " << msg;
    EXPECT_EQ(tldriver::MessageBoxText(box), t.question) << "ANSI code page " << GetACP();
    if (shot) Screenshot(nullptr, g_language + shot);
    Answer(box, IDNO);
    Sleep(300);
    EXPECT_TRUE(Visible(container));
    EXPECT_EQ(tldriver::WaitExit(w.process, 0), static_cast<DWORD>(STILL_ACTIVE));
  };
  ask_and_stay(app, WM_SYSCOMMAND, SC_CLOSE, w.welcome_box, L"-cancel-question");
  ask_and_stay(app, WM_CLOSE, 0, w.welcome_box, nullptr);
  ASSERT_NO_FATAL_FAILURE(w.Press(w.welcome, ids::IPhoneButton2, w.licence_box));
  ask_and_stay(app, WM_SYSCOMMAND, SC_CLOSE, w.licence_box, nullptr);
  ask_and_stay(app, WM_CLOSE, 0, w.licence_box, nullptr);
  ASSERT_NO_FATAL_FAILURE(w.Press(w.licence, ids::IPhoneButton2, w.folder_box));
  ask_and_stay(app, WM_SYSCOMMAND, SC_CLOSE, w.folder_box, nullptr);
  ask_and_stay(w.host, WM_CLOSE, 0, w.folder_box, nullptr);
  PostMessageW(app, WM_CLOSE, 0, 0);
  HWND box = WaitBox(w.process.pid);
  ASSERT_TRUE(box);
  Answer(box, IDYES);
  EXPECT_EQ(tldriver::WaitExit(w.process, 15000), 7u) << "left before the run";
}

}  // namespace
