// The wizard walked from outside, shared by the wizard and installation
// tests: the texts of both languages, and a handle on the running installer
// with its pages.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ComponentIds.h"
#include "WizardTestSupport.h"

namespace wiztest {
namespace ids = wizard::ids;
using tldriver::Click;
using tldriver::Text;
using tldriver::Visible;
using tldriver::WaitUntil;

// One language's expected texts, compared exactly with what the windows report, so the leading
// spaces in button captions have to stay. The three-element arrays are indexed by step: 0 welcome,
// 1 licence, 2 installation.
struct Texts {
  std::wstring host;
  std::wstring welcome_cancel, welcome_next, welcome_description;
  std::wstring step_caption[3], step_description[3], completed;
  std::wstring licence_cancel, licence_accept, licence_back, licence_text6, licence_text7;
  std::wstring folder_cancel, folder_install, folder_back, folder_text6, folder_text7,
      folder_text8, group, browse;
  std::wstring check[5];
  std::wstring dialog;
  std::wstring progress_exit, progress_launch, progress_done;
  std::wstring question;
  std::wstring licence_first_heading;
  // Name of the description file for this language.
  const wchar_t* description_file;
};

// The aggregate initialisers follow the field order exactly, so a new field needs a value at the
// same position in both tables.
inline const Texts kRussian = {
    L"Установка TL PDF Viewer",
    L" Отмена", L" Далее", L" Описание",
    {L"Приветствие", L"Лицензионное соглашение", L"Установка"},
    {L"Вас приветствует мастер установки TL PDF Viewer", L"Ознакомьтесь с лицензионным соглашением",
     L"Укажите параметры установки"},
    L"Завершено",
    L" Отмена", L" Принимаю", L" Назад",
    L"Если вы принимаете условия соглашения, нажмите кнопку Принимаю",
    L"Чтобы установить TL PDF Viewer, вы должны принять условия соглашения.",
    L" Отмена", L" Установить", L" Назад",
    L"Программа установки установит TL PDF Viewer в указанную директорию.",
    L"Для того чтобы установить программу в другую директорию, нажмите Обзор и",
    L"укажите нужную директорию. Чтобы установить программу нажмите Установить",
    L"Директория назначения", L"Обзор ...",
    {L"Создать ярлык на рабочем столе", L"Поместить в Пуск-Программы",
     L"Поместить в быстрый запуск", L"Поместить в Автозагрузку", L"Закрепить на панели задач"},
    L"Выберите папку",
    L" Выход", L" Запуск программы", L"Установка завершена",
    L"Вы уверены, что хотите отменить установку TL PDF Viewer ?",
    L"1. Определения",
    L"DESC_RU.txt",
};

inline const Texts kEnglish = {
    L"TL PDF Viewer Setup",
    L" Cancel", L" Next", L" Description",
    {L"Welcome", L"License Agreement", L"Installation"},
    {L"Welcome to the TL PDF Viewer Setup Wizard", L"Please read the License terms",
     L"Specify the installation options"},
    L"Completed",
    L" Cancel", L" Accept", L" Back",
    L"If you accept the License terms click Accept",
    L"You must accept the License terms to install TL PDF Viewer",
    L" Cancel", L" Install", L" Back",
    L"Setup will install TL PDF Viewer in the following folder.",
    L"To install in a different folder, click Browse and select another",
    L"folder. Click install to continue.",
    L"Destination folder", L"Browse ...",
    {L"Desktop Icon", L"Start Menu Group", L"QuickLaunch Icon", L"Add to Autorun",
     L"Pin to Taskbar"},
    L"Select directory",
    L" Exit", L" Launch the program", L"Install complete",
    L"Are you sure you want to quit TL PDF Viewer Setup ?",
    L"1. Definitions",
    L"DESC_EN.txt",
};

// The header's texts as the control reports them: per step the active,
// inactive and processed caption and description.
inline std::vector<std::wstring> ExpectedHeader(const Texts& t) {
  // Six entries per step for three steps, 18 lines in all; for English step 0: "Welcome", its
  // description, "Welcome", its description, "Welcome", "Completed".
  std::vector<std::wstring> lines;
  for (int i = 0; i < 3; ++i) {
    for (const std::wstring& s : {t.step_caption[i], t.step_description[i], t.step_caption[i],
                                  t.step_description[i], t.step_caption[i], t.completed}) {
      lines.push_back(s);
    }
  }
  return lines;
}

// The running installer and the windows found along the walk. Start must run first;
// ChooseAndWaitForWelcome fills host, the four page forms and their containers, which every later
// method uses. The destructor cleans up even when an ASSERT ends a test early.
struct Wizard {
  tldriver::Process process;
  std::wstring folder;
  HWND lang = nullptr, host = nullptr;
  HWND welcome = nullptr, licence = nullptr, folder_page = nullptr, progress = nullptr;
  // The containers, not the page forms, are the windows whose visibility tells which page is
  // showing.
  HWND welcome_box = nullptr, licence_box = nullptr, folder_box = nullptr, progress_box = nullptr;

  ~Wizard() {
    if (process.handle) {
      // With a zero wait, WaitExit reports STILL_ACTIVE for a process that is still running, and
      // only such a process is killed.
      if (tldriver::WaitExit(process, 0) == STILL_ACTIVE) tldriver::Kill(process);
      tldriver::Close(process);
    }
    CloseNotepads();
  }

  // Starts the installer and waits for the language form.
  void Start() {
    process = StartInstaller(&folder);
    // An ASSERT here returns from Start only, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test.
    ASSERT_TRUE(process.handle);
    lang = tldriver::WaitForWindow(process.pid, L"TLanguageForm", L"", 30000);
    ASSERT_TRUE(lang) << "the language form did not appear";
  }

  // Chooses a language, presses OK and waits for the welcome page.
  void ChooseAndWaitForWelcome(int language, const Texts& t, bool screenshots,
                               bool ask_during_splash,
                               const std::function<void(HWND)>& during_splash = nullptr) {
    DWORD_PTR r = 0;
    // `language` is the list position; the tests pass 0 for Russian and 1 for English.
    SendMessageTimeoutW(Child(lang, ids::spLanguageComboBox), CB_SETCURSEL, language, 0,
                        SMTO_ABORTIFHUNG, 5000, &r);
    if (screenshots) Screenshot(lang, g_language + L"-1-language");
    Click(Child(lang, ids::IPhoneButton2));
    host = tldriver::WaitForWindow(process.pid, L"TLogoForm", L"", 15000);
    // Taken right after the host appears; every splash timing below is measured from it.
    const DWORD shown = GetTickCount();
    ASSERT_TRUE(host) << "the wizard did not appear";
    EXPECT_EQ(Text(host), t.host);
    welcome = Page(host, L"TInstallationWelcomeForm");
    licence = Page(host, L"TLicenseForm");
    folder_page = Page(host, L"TFolderForm");
    progress = Page(host, L"TProgressForm");
    // All four pages exist from the start; only their containers' visibility changes.
    ASSERT_TRUE(welcome && licence && folder_page && progress);
    welcome_box = Child(host, ids::InstallWelcomeFormContainer);
    licence_box = Child(host, ids::LicenseFormContainer);
    folder_box = Child(host, ids::FolderFormContainer);
    progress_box = Child(host, ids::ProgressFormContainer);
    EXPECT_FALSE(Visible(welcome_box)) << "the splash comes first";
    if (during_splash) during_splash(host);
    if (ask_during_splash) {
      // The close box during the splash: No lets the splash go on.
      Sleep(1200);
      // Posted rather than sent, so the test is not held while the installer opens its question
      // box.
      PostMessageW(host, WM_SYSCOMMAND, SC_CLOSE, 0);
      HWND box = WaitBox(process.pid);
      ASSERT_TRUE(box);
      EXPECT_EQ(tldriver::MessageBoxText(box), t.question);
      Answer(box, IDNO);
      Sleep(1300);
      // The welcome page comes 5.4 s after the host; on a slow machine this
      // point may lie beyond that.
      if (GetTickCount() - shown < 5000) EXPECT_FALSE(Visible(welcome_box));
      if (screenshots) {
        Screenshot(host, g_language + L"-2-splash");
        // For people only: a frame of the blur (about 4.4-5.4 s in).
        DWORD at = GetTickCount() - shown;
        // Pads to 4850 ms after the host appeared; at 3900 ms this sleeps 950 ms.
        if (at < 4850) Sleep(4850 - at);
        Screenshot(host, g_language + L"-2-splash-dissolve");
      }
    }
    ASSERT_TRUE(WaitUntil([&] { return Visible(welcome_box); }, 15000))
        << "the welcome page did not follow the splash";
    // The installer must still be running after the splash.
    EXPECT_EQ(tldriver::WaitExit(process, 0), static_cast<DWORD>(STILL_ACTIVE));
  }

  // Presses a page's cancel button, answers No and checks the page stayed.
  void CancelAndStay(HWND page, HWND container, const Texts& t) {
    // On every page, IPhoneButton1 is the cancel button.
    Click(Child(page, ids::IPhoneButton1));
    HWND box = WaitBox(process.pid);
    ASSERT_TRUE(box) << "no cancel question";
    EXPECT_EQ(tldriver::MessageBoxText(box), t.question);
    Answer(box, IDNO);
    // Gives the page time to settle after the box closes before its visibility is checked.
    Sleep(300);
    EXPECT_TRUE(Visible(container));
    EXPECT_EQ(tldriver::WaitExit(process, 0), static_cast<DWORD>(STILL_ACTIVE));
  }

  // Presses the cancel button of a page before the run, answers Yes; the
  // process ends with 7 (left before the installation began).
  void CancelAndQuit(HWND page) {
    Click(Child(page, ids::IPhoneButton1));
    HWND box = WaitBox(process.pid);
    ASSERT_TRUE(box) << "no cancel question";
    Answer(box, IDYES);
    // Waits up to 15 s; exit code 7 marks leaving before the installation began.
    EXPECT_EQ(tldriver::WaitExit(process, 15000), 7u);
  }

  // Clicks control `id` of `page` and allows 10 s for `expect_visible` to show; a failure returns
  // from Press only.
  void Press(HWND page, int id, HWND expect_visible) {
    Click(Child(page, id));
    ASSERT_TRUE(WaitUntil([&] { return Visible(expect_visible); }, 10000));
  }
};

inline void SelectFolderInDialog(Wizard& w, const Texts& t, const std::wstring& path, bool screenshot) {
  // Button1 on the folder page opens the folder dialog.
  Click(Child(w.folder_page, ids::Button1));
  // "#32770" is the system dialog class; matching the caption as well confirms the dialog's text
  // in this language.
  HWND dialog = tldriver::WaitForWindow(w.process.pid, L"#32770", t.dialog, 15000);
  ASSERT_TRUE(dialog) << "the folder dialog did not appear with its caption";
  if (screenshot) Screenshot(dialog, g_language + L"-6-browse");
  HWND name = tldriver::FindChildById(dialog, 1152);
  ASSERT_TRUE(name);
  DWORD_PTR r = 0;
  // The path is set as the text of the child with id 1152, then OK is pressed and the dialog must
  // close within 10 s.
  SendMessageTimeoutW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()),
                      SMTO_ABORTIFHUNG, 5000, &r);
  Click(tldriver::FindChildById(dialog, IDOK));
  ASSERT_TRUE(tldriver::WaitGone(dialog, 10000));
}

}  // namespace wiztest
