/*
 * Holds the wizard's texts as rows, each pairing a setter with a Russian and an English string,
 * and applies one column to controls on every page. ApplyLanguage builds the rows on each call
 * with the product name spliced in, runs each setter in order and then has the welcome header
 * redraw. CopyHeaderTexts mirrors the welcome header's step texts onto the licence and folder
 * headers, so it must follow ApplyLanguage. Both functions dereference every page global, which
 * must therefore already exist.
 */
#include "LanguageTexts.h"

#include <functional>
#include <string>

#include "FolderForm.h"
#include "LanguageForm.h"
#include "LicenseForm.h"
#include "LogoForm.h"
#include "ProgressForm.h"
#include "WelcomeForm.h"
#include "WizardRules.h"

namespace wizard {

namespace {

using Setter = std::function<void(const std::wstring&)>;

// One translatable text; the setter receives whichever column ApplyLanguage picks.
struct Row {
  Setter target;
  std::wstring russian;
  std::wstring english;
};

// The lambda captures the control pointer, not the text, so the control must still exist when the
// row runs.
Setter Caption(ui::Control* c) {
  return [c](const std::wstring& s) { c->SetText(s); };
}

// Sets one state's caption or description of a step of the welcome header.
Setter StepText(int step, ui::StepControl::State state, bool description) {
  // The welcome page's step control is looked up when the setter runs, not when the row is built;
  // the state selects the slot in the caption or description array.
  return [=](const std::wstring& s) {
    auto& t = InstallationWelcomeForm->AdvSmoothStepControl->Step(step);
    (description ? t.description : t.caption)[state] = s;
  };
}

}  // namespace

void ApplyLanguage(int language_index) {
  // Any other index returns before a single text changes.
  if (language_index != 0 && language_index != 1) return;
  // Example: with N equal to "X" and index 1, LogoForm's caption becomes "X Setup" and the welcome
  // text "Welcome to the X Setup Wizard".
  const std::wstring N = LanguageForm->ProgramNamewithTL;
  TInstallationWelcomeForm* w = InstallationWelcomeForm;
  TLicenseForm* l = LicenseForm;
  TFolderForm* f = FolderForm;
  TProgressForm* p = ProgressForm;
  using S = ui::StepControl::State;
  constexpr S A = S::Active, I = S::Inactive, P = S::Processed;

  // Within a step: active caption, active description, inactive caption,
  // inactive description, processed caption, processed description.
  auto step = [&](int i, const std::wstring& cap_ru, const std::wstring& cap_en,
                  const std::wstring& desc_ru, const std::wstring& desc_en,
                  const std::wstring& done_ru, const std::wstring& done_en) {
    // Active and inactive share the caption and the description, while the processed state keeps
    // the caption but shows the done text, so each step yields six rows.
    return std::vector<Row>{
        {StepText(i, A, false), cap_ru, cap_en},   {StepText(i, A, true), desc_ru, desc_en},
        {StepText(i, I, false), cap_ru, cap_en},   {StepText(i, I, true), desc_ru, desc_en},
        {StepText(i, P, false), cap_ru, cap_en},   {StepText(i, P, true), done_ru, done_en}};
  };

  std::vector<Row> rows = {
      {[](const std::wstring& s) { LogoForm->SetCaption(s); }, L"Установка " + N, N + L" Setup"},
      {Caption(w->IPhoneButton1.get()), L" Отмена", L" Cancel"},
      {Caption(w->IPhoneButton2.get()), L" Далее", L" Next"},
      {Caption(w->IPhoneButton3.get()), L" Описание", L" Description"},
  };
  // Steps 0 to 2 are welcome, licence and installation; the header index each page passes refers
  // to these.
  for (const Row& r : step(0, L"Приветствие", L"Welcome", L"Вас приветствует мастер установки " + N,
                           L"Welcome to the " + N + L" Setup Wizard", L"Завершено", L"Completed")) {
    rows.push_back(r);
  }
  for (const Row& r : step(1, L"Лицензионное соглашение", L"License Agreement",
                           L"Ознакомьтесь с лицензионным соглашением",
                           L"Please read the License terms", L"Завершено", L"Completed")) {
    rows.push_back(r);
  }
  for (const Row& r : step(2, L"Установка", L"Installation", L"Укажите параметры установки",
                           L"Specify the installation options", L"Завершено", L"Completed")) {
    rows.push_back(r);
  }
  std::vector<Row> rest = {
      {Caption(l->IPhoneButton1.get()), L" Отмена", L" Cancel"},
      {Caption(l->IPhoneButton2.get()), L" Принимаю", L" Accept"},
      {Caption(l->IPhoneButton3.get()), L" Назад", L" Back"},
      {Caption(l->Text6.get()), L"Если вы принимаете условия соглашения, нажмите кнопку Принимаю",
       L"If you accept the License terms click Accept"},
      {Caption(l->Text7.get()), L"Чтобы установить " + N + L", вы должны принять условия соглашения.",
       L"You must accept the License terms to install " + N},
      {Caption(f->IPhoneButton1.get()), L" Отмена", L" Cancel"},
      {Caption(f->IPhoneButton2.get()), L" Установить", L" Install"},
      {Caption(f->IPhoneButton3.get()), L" Назад", L" Back"},
      {Caption(f->Text6.get()), L"Программа установки установит " + N + L" в указанную директорию.",
       L"Setup will install " + N + L" in the following folder."},
      {Caption(f->Text7.get()),
       L"Для того чтобы установить программу в другую директорию, нажмите Обзор и",
       L"To install in a different folder, click Browse and select another"},
      {Caption(f->Text8.get()),
       L"укажите нужную директорию. Чтобы установить программу нажмите Установить",
       L"folder. Click install to continue."},
      {Caption(f->GroupBox1.get()), L"Директория назначения", L"Destination folder"},
      // What screen readers call the folder field and the licence text.
      {[f](const std::wstring& s) { f->spDirectoryEdit->SetAccessibleName(s); },
       L"Директория назначения", L"Destination folder"},
      {[l](const std::wstring& s) { l->rve->SetAccessibleName(s); }, L"Лицензионное соглашение",
       L"License Agreement"},
      {Caption(f->Button1.get()), L"Обзор ...", L"Browse ..."},
      {Caption(f->CheckBox1.get()), L"Создать ярлык на рабочем столе", L"Desktop Icon"},
      {Caption(f->CheckBox2.get()), L"Поместить в Пуск-Программы", L"Start Menu Group"},
      {Caption(f->CheckBox3.get()), L"Поместить в быстрый запуск", L"QuickLaunch Icon"},
      {Caption(f->CheckBox4.get()), L"Поместить в Автозагрузку", L"Add to Autorun"},
      {Caption(f->CheckBox5.get()), L"Закрепить на панели задач", L"Pin to Taskbar"},
      {[f](const std::wstring& s) { f->sPathDialog1.Caption = s; }, L"Выберите папку",
       L"Select directory"},
      {Caption(p->IPhoneButton1.get()), L" Выход", L" Exit"},
      {Caption(p->IPhoneButton2.get()), L" Запуск программы", L" Launch the program"},
      {Caption(p->Text3.get()), L"Установка завершена", L"Install complete"},
      // What screen readers call the gauge, which shows no name of its own.
      {[p](const std::wstring& s) { p->ProgressBar1->SetAccessibleName(s); }, L"Установка",
       L"Installation"},
      {[](const std::wstring& s) { LanguageForm->CancelString = ShortText(s); },
       L"Вы уверены, что хотите отменить установку " + N + L" ?",
       L"Are you sure you want to quit " + N + L" Setup ?"},
      // The titles of the cancel question and of the failure box.
      {[](const std::wstring& s) { LanguageForm->ConfirmTitle = s; }, L"Подтверждение",
       L"Confirm"},
      {[](const std::wstring& s) { LanguageForm->ErrorTitle = s; }, L"Ошибка", L"Error"},
  };
  // Page rows follow the header rows; TextsChanged runs only after the loop, so it sees every step
  // text set.
  rows.insert(rows.end(), rest.begin(), rest.end());

  // Index 0 takes the Russian column; 1, the only other index past the guard, takes the English
  // one.
  for (const Row& r : rows) r.target(language_index == 0 ? r.russian : r.english);
  // One redraw after all eighteen step texts (3 steps × 6 rows) are set.
  w->AdvSmoothStepControl->TextsChanged();
}

void CopyHeaderTexts() {
  // Only the welcome header is written by ApplyLanguage; this copies its 3 steps × 3 states of
  // captions and descriptions, 18 strings per target header.
  const ui::StepControl& from = *InstallationWelcomeForm->AdvSmoothStepControl;
  for (ui::StepControl* to : {LicenseForm->AdvSmoothStepControl.get(),
                              FolderForm->AdvSmoothStepControl.get()}) {
    for (int step = 0; step < 3; ++step) {
      for (int state = 0; state < 3; ++state) {
        to->Step(step).caption[state] = from.Step(step).caption[state];
        to->Step(step).description[state] = from.Step(step).description[state];
      }
    }
    // Each target header redraws once, after all its strings are copied.
    to->TextsChanged();
  }
}

}  // namespace wizard
