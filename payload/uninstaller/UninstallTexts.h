// What the uninstaller says, in the language the installation was made in.
#pragma once

#include <string>
#include <vector>

namespace uninstall {

enum class Language { kRussian, kEnglish };

// The settings file's "lang" value: 0 is Russian, anything else (1, or a
// missing file read as 1) English.
Language LanguageFromSetting(int value);

// `program` is the product's name in every text.
std::wstring QuestionText(Language language, const std::wstring& program);

// Shown when the temporary copy could not be made or started.
std::wstring StartFailedText(Language language, const std::wstring& program);

// Shown when an installation or another removal of the product runs.
std::wstring AnotherRunText(Language language, const std::wstring& program);

// Shown for a command line the uninstaller does not take (it takes none,
// or /S alone).
std::wstring WrongArgumentsText(Language language, const std::vector<std::wstring>& args);

// How the list of installed programs stands towards a folder.
enum class Registration {
  kThisFolder,  // the entry names this folder's uninstaller
  kOtherFolder, // it names another one
  kMissing,     // there is no entry
  kUnreadable,  // there is one, but its command cannot be read
};

// Shown instead of the question when the folder the uninstaller runs from
// is not the registered installation; `registered` is the folder the entry
// names (kOtherFolder only).
std::wstring NotRegisteredText(Language language, const std::wstring& program,
                               const std::wstring& folder, Registration registration,
                               const std::wstring& registered);

// Shown while programs of the installation run (their paths in `running`);
// the box offers to try again or to cancel.
std::wstring RunningText(Language language, const std::wstring& program,
                         const std::vector<std::wstring>& running);

// Shell folders an installation puts things into.
enum class Place {
  kStartMenuPrograms,  // the Start-menu group
  kDesktop,            // the desktop link
  kApplicationData,    // the quick-launch link and the settings file
};

// The outcome of a removal.
struct Outcome {
  std::vector<std::wstring> failed;  // could not be removed
  std::vector<std::wstring> unread;  // links left because they could not be read
  std::vector<Place> unknown;        // folders that could not be looked up
  std::vector<std::wstring> kept;    // folders left because they hold other files
  // Something of the product stayed, so the uninstall entry and the
  // uninstaller were kept for another try.
  bool kept_for_retry = false;
};
std::wstring ReportText(Language language, const std::wstring& program, const Outcome& outcome);

}  // namespace uninstall
