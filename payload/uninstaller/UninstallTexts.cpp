/*
 * Builds what the uninstaller says, in Russian or English, by joining the product's name, folders
 * and paths into fixed sentences. Each public function tests the language once and returns a
 * finished message. Lists go through Lines, which puts each item on its own line under a heading.
 * ReportText picks a headline from the outcome's lists and then adds one section for each list
 * that is not empty. Nothing is kept between calls, so they may come in any order.
 */
#include "UninstallTexts.h"

namespace uninstall {

namespace {

// Each item gets a leading newline, so {"a", "b"} gives "\na\nb" and an empty list gives "". The
// heading before it must therefore end without a newline.
std::wstring Lines(const std::vector<std::wstring>& items) {
  std::wstring out;
  for (const std::wstring& item : items) out += L"\n" + item;
  return out;
}

// Gives the shown name of a shell folder for ReportText's "unknown" section; a value outside the
// three cases falls through to an empty name.
std::wstring PlaceName(Language language, Place place) {
  bool ru = language == Language::kRussian;
  switch (place) {
    case Place::kStartMenuPrograms:
      return ru ? L"Программы главного меню" : L"Start menu programs";
    case Place::kDesktop:
      return ru ? L"Рабочий стол" : L"Desktop";
    case Place::kApplicationData:
      return ru ? L"Данные приложений" : L"Application data";
  }
  return {};
}

}  // namespace

// Only 0 gives Russian; 1, negative numbers and any other value give English.
Language LanguageFromSetting(int value) {
  return value == 0 ? Language::kRussian : Language::kEnglish;
}

std::wstring QuestionText(Language language, const std::wstring& program) {
  if (language == Language::kRussian) {
    return L"Вы действительно хотите удалить " + program + L" и все его компоненты?";
  }
  return L"Are you sure you want to completely remove " + program + L" and all of its components?";
}

std::wstring StartFailedText(Language language, const std::wstring& program) {
  if (language == Language::kRussian) {
    return L"Не удалось удалить " + program +
           L": программа удаления не смогла подготовить свою временную копию.";
  }
  return program + L" could not be removed: the uninstaller could not prepare its temporary copy.";
}

std::wstring AnotherRunText(Language language, const std::wstring& program) {
  if (language == Language::kRussian) {
    return L"Сейчас идёт установка или удаление " + program +
           L".\nДождитесь её окончания и запустите программу удаления снова.";
  }
  return L"An installation or removal of " + program +
         L" is running.\nWait until it has ended, then start the uninstaller again.";
}

std::wstring WrongArgumentsText(Language language, const std::vector<std::wstring>& args) {
  std::wstring given;
  // Joins the arguments with single spaces and no quotes, so {"/x", "a b"} reads "/x a b" and
  // cannot be told apart from three arguments.
  for (const std::wstring& arg : args) given += (given.empty() ? L"" : L" ") + arg;
  if (language == Language::kRussian) {
    return L"Неизвестные параметры командной строки: " + given +
           L"\nПрограмма удаления принимает только /S (удаление без вопросов). Ничего не изменено.";
  }
  return L"Unknown command-line arguments: " + given +
         L"\nThe uninstaller takes only /S (removal without questions). Nothing has been changed.";
}

std::wstring NotRegisteredText(Language language, const std::wstring& program,
                               const std::wstring& folder, Registration registration,
                               const std::wstring& registered) {
  bool ru = language == Language::kRussian;
  // The message is the heading, the folder on its own line, a detail chosen by `registration`,
  // then the closing sentence; kThisFolder adds no detail but still gets the closing.
  std::wstring text = ru ? L"В этой папке нет установки " + program + L", зарегистрированной в Windows:\n"
                         : L"This folder does not hold the installation of " + program +
                               L" that Windows has registered:\n";
  text += folder;
  switch (registration) {
    case Registration::kOtherFolder:
      text += ru ? L"\n\nЗарегистрированная установка находится в папке:\n"
                 : L"\n\nThe registered installation is in this folder:\n";
      // `registered` is read only in this case; the other cases ignore it.
      text += registered;
      break;
    case Registration::kMissing:
      text += ru ? L"\n\nВ списке установленных программ нет записи о " + program + L"."
                 : L"\n\nThe list of installed programs has no entry for " + program + L".";
      break;
    case Registration::kUnreadable:
      text += ru ? L"\n\nЗапись о " + program + L" в списке установленных программ не удалось прочитать."
                 : L"\n\nThe entry for " + program +
                       L" in the list of installed programs could not be read.";
      break;
    case Registration::kThisFolder:
      break;
  }
  text += ru ? L"\n\nПрограмма удаления удаляет только зарегистрированную установку. Ничего не изменено."
             : L"\n\nThe uninstaller removes only the registered installation. Nothing has been changed.";
  return text;
}

std::wstring RunningText(Language language, const std::wstring& program,
                         const std::vector<std::wstring>& running) {
  if (language == Language::kRussian) {
    // The heading ends in ':' and Lines puts each running path on its own line below it.
    return L"Программа " + program + L" сейчас работает:" + Lines(running) +
           L"\n\nЗакройте её и повторите попытку или отмените удаление. Пока ничего не удалено.";
  }
  return program + L" is running:" + Lines(running) +
         L"\n\nClose it and try again, or cancel the removal. Nothing has been removed yet.";
}

std::wstring ReportText(Language language, const std::wstring& program, const Outcome& outcome) {
  bool ru = language == Language::kRussian;
  std::wstring text;
  // The headline says "removed" when failed, unread and unknown are all empty. Kept folders and
  // kept_for_retry do not change it, so a removal that left only folders holding other files still
  // reads as complete.
  if (outcome.failed.empty() && outcome.unread.empty() && outcome.unknown.empty()) {
    text = ru ? L"Программа " + program + L" удалена с компьютера."
              : program + L" has been removed from your computer.";
  } else {
    text = ru ? L"Программу " + program + L" не удалось удалить полностью."
              : program + L" could not be removed completely.";
  }
  if (!outcome.failed.empty()) {
    text += ru ? L"\n\nНе удалось удалить:" : L"\n\nThese items could not be removed:";
    text += Lines(outcome.failed);
  }
  if (!outcome.unread.empty()) {
    text += ru ? L"\n\nЭти ярлыки оставлены, так как их не удалось прочитать:"
               : L"\n\nThese links were left because they could not be read:";
    text += Lines(outcome.unread);
  }
  if (!outcome.unknown.empty()) {
    text += ru ? L"\n\nЭти папки не удалось определить, поэтому установленное в них не проверено:"
               : L"\n\nThese folders could not be looked up, so what the installation put there "
                 L"was not checked:";
    // Places are enum values, so they are named through PlaceName here instead of going through
    // Lines.
    for (Place place : outcome.unknown) text += L"\n" + PlaceName(language, place);
  }
  if (!outcome.kept.empty()) {
    text += ru ? L"\n\nЭти папки оставлены, так как в них есть другие файлы:"
               : L"\n\nThese folders were left because they hold other files:";
    text += Lines(outcome.kept);
  }
  // The retry note does not depend on any list and always comes last, after every section.
  if (outcome.kept_for_retry) {
    text += ru ? L"\n\nПрограмма удаления и её запись в списке установленных программ сохранены. "
                 L"Закройте программы, которые используют эти файлы, и запустите удаление ещё раз."
               : L"\n\nThe uninstaller and its entry in the list of installed programs were kept. "
                 L"Close the programs that use these files and run the uninstaller again.";
  }
  return text;
}

}  // namespace uninstall
