// The product's entry in the list of installed programs: which folder it
// names, and its removal. Only the installation the entry names is
// removed; an uninstaller in any other folder changes nothing.
#pragma once

#include <string>

#include "UninstallTexts.h"

namespace uninstall {

struct RegistrationState {
  Registration registration = Registration::kMissing;
  std::wstring registered_folder;  // kOtherFolder: the folder the entry names
};

// How the entry stands towards `install_folder` (long form, with or
// without its trailing '\').
RegistrationState RegistrationOf(const std::wstring& install_folder);

// Deletes the entry; false when it is still there.
bool RemoveRegistration();
// The entry's name, as the report shows it.
std::wstring RegistrationName();

}  // namespace uninstall
