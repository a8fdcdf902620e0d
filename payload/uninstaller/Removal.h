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
// With `leave_uninstaller` the uninstaller's own file and the folders
// that hold it stay for FinishRemoval (the original uninstaller still runs
// from there and waits for the result).
Outcome RemoveInstallation(const std::wstring& install_folder, bool leave_uninstaller = false);

// After a removal that left the uninstaller and nothing else: the
// uninstaller's file, the installation folder and the vendor's folder
// when empty. A file that cannot go is deleted at the next restart.
void FinishRemoval(const std::wstring& install_folder);

}  // namespace uninstall
