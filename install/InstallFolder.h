// Whether the product can live in a folder, decided before a run changes
// anything: by the folder page when Install is pressed, and by the
// unattended run before it starts. A folder Windows would write otherwise
// than it is spelled (a name ending in a dot or a space), a name Windows
// keeps for a device, or a folder too long for the product's longest path
// is refused with a plain reason; so is a second installation of the
// product in another folder (one uninstall entry per product: the first
// installation would be orphaned).
#pragma once

#include <cstddef>
#include <string>

namespace install {

// The system's path limit in characters, without the terminating zero:
// what shell links, the folder-icon step and the uninstaller can handle.
inline constexpr size_t kLongestPath = 259;

// The longest path of the payload below the base folder, in characters,
// as the build recorded it beside the archive (the product's top folder
// and the folder icon's "desktop.ini" counted in).
size_t PayloadLongestPath();

// The most characters a base folder (ending in '\') may have so that every
// path of the installation stays within kLongestPath.
size_t LongestBaseFolder();

// Why the product cannot be installed below `base_folder` (ending in '\'),
// in Russian or English; empty when it can. Looks only, changes nothing.
std::wstring BaseFolderProblem(const std::wstring& base_folder, bool russian);

// The installation folder (ending in '\') named by the product's entry in
// the list of installed programs, when its uninstaller is still there;
// empty when the product is not installed (or its entry is stale).
std::wstring RegisteredInstallationFolder();

// The refusal to install into `installation_folder` while the product is
// installed in `registered` (both ending in '\'); empty when `registered`
// is empty or the same folder (then the run updates that installation).
std::wstring OtherInstallationProblem(const std::wstring& installation_folder,
                                      const std::wstring& registered, bool russian);

}  // namespace install
