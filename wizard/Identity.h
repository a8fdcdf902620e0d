// The product's identity values, kept in one place. They come from the
// build settings, so a vendor builds another product without code changes.
#pragma once

#include <cstdint>

#include "BuildSettings.h"

namespace wizard::identity {

inline constexpr wchar_t kProgramName[] = TL_PROGRAM_NAME;
inline constexpr wchar_t kProgramNameWithTL[] = TL_PROGRAM_NAME_WITH_TL;
inline constexpr wchar_t kProgramExeName[] = TL_PROGRAM_EXE_NAME;
inline constexpr wchar_t kFolderIcon[] = TL_FOLDER_ICON;
inline constexpr wchar_t kProgramVersion[] = TL_PROGRAM_VERSION;
inline constexpr uint8_t kFolderIconIndex = TL_FOLDER_ICON_INDEX;

// The executable that start-up and the Install button end when it runs.
inline constexpr wchar_t kProductExe[] = TL_PROGRAM_EXE_NAME;

}  // namespace wizard::identity
