/*
 * Turns the run's file problems into the lines of the failure box. ProblemLine chooses the
 * wording: a sharing or lock violation gets a fixed sentence, any other system error gets the
 * system's own message, and otherwise the engine code is looked up in kPlain, falling back to the
 * engine's message text. ProblemLines joins at most `limit` such lines and then counts the rest.
 */
#include "RunReport.h"

#include "SystemHelpers.h"
#include "TextConvert.h"
#include "unzip/messages.h"

namespace install {

namespace {

// One plain wording for a group of engine message numbers; the slots of `codes` that an entry does
// not fill are zero.
struct Plain {
  int codes[6];
  const wchar_t* russian;
  const wchar_t* english;
};

const Plain kPlain[] = {
    {{25151, 25218}, L"файл повреждён", L"the file is damaged"},
    {{25717, 25722, 25290, 25276, 25327, 25277},
     L"файл не удалось расшифровать", L"the file could not be decrypted"},
    {{25156, 25160}, L"на диске недостаточно места", L"there is not enough space on the disk"},
    {{25215},
     L"файл не удалось записать: он открыт другой программой или защищён от записи",
     L"the file could not be written: another program has it open, or it is read-only"},
    {{25150}, L"не удалось создать папку", L"the folder could not be created"},
    {{25235}, L"недопустимое имя файла", L"the file name is not allowed"},
    {{25137}, L"системный файл не может быть заменён", L"a system file cannot be replaced"},
    {{25279}, L"программа установки не может записывать в эту папку",
     L"Setup cannot write into this folder"},
    // The extractor stopped at a question that nobody was there to answer.
    {{25281}, L"файл не удалось извлечь", L"the file could not be extracted"},
};

}  // namespace

// Entries are scanned in table order and the first match wins; for example, 25722 gives "the file
// could not be decrypted". Any code that is not in the table falls back to the engine's own
// message, converted from UTF-8.
std::wstring EngineProblemText(int code, bool russian) {
  for (const Plain& p : kPlain)
    for (int c : p.codes)
      if (c == code) return russian ? p.russian : p.english;
  return ui::Utf8ToWide(tl::unzip::MessageText(code));
}

std::wstring ProblemLine(const FileProblem& problem, bool russian) {
  std::wstring what;
  if (problem.system_error == ERROR_SHARING_VIOLATION ||
      problem.system_error == ERROR_LOCK_VIOLATION) {
    what = russian ? L"файл открыт другой программой и оставлен без изменений"
                   : L"another program has the file open; it was left as it was";
  } else if (problem.system_error != 0) {
    // Trailing full stops and spaces are trimmed so that the bracketed number follows the words
    // directly.
    what = ui::Utf8ToWide(app::SystemMessage(problem.system_error));
    while (!what.empty() && (what.back() == L'.' || what.back() == L' ')) what.pop_back();
  } else {
    what = EngineProblemText(problem.engine_code, russian);
  }
  std::wstring line = problem.file.empty() ? what : problem.file + L": " + what;
  // When both numbers are set, the engine's number is the one shown; with engine_code 0, the
  // system error's number goes in the brackets.
  const unsigned number = problem.engine_code ? problem.engine_code : problem.system_error;
  if (number) line += L" [" + ui::DecimalText(number) + L"]";
  return line;
}

std::wstring ProblemLines(const std::vector<FileProblem>& problems, bool russian, size_t limit) {
  std::wstring text;
  for (size_t i = 0; i < problems.size() && i < limit; ++i)
    text += ProblemLine(problems[i], russian) + L"\n";
  // With 7 problems and a limit of 5, five lines are written, followed by "…and 2 more".
  if (problems.size() > limit) {
    const std::wstring more = ui::DecimalText(problems.size() - limit);
    text += russian ? L"…и ещё " + more : L"…and " + more + L" more";
    text += L"\n";
  }
  return text;
}

}  // namespace install
