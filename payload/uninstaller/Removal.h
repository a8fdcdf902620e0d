// The removal of an installation, done by the uninstaller's temporary copy
// once the folder is known to be the registered installation and none of
// its programs runs.
#pragma once

#include <string>

#include "UninstallTexts.h"

namespace uninstall {

// Removes what the installation in `install_folder` (long form, ending in
// '\') left: its links, files and folders, then, when nothing of it
// remains, its uninstaller, the uninstall entry and the settings file.
// When something remains (a file in use), the uninstaller, its Start-menu
// link, the entry and the settings stay, so that the removal can be tried
// again. Needs COM on the calling thread.
Outcome RemoveInstallation(const std::wstring& install_folder);

}  // namespace uninstall
