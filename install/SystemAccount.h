// Whether the installer runs as the system account (LocalSystem), as a
// management agent starts it: that account's profile is seen by no user.
#pragma once

#include <windows.h>

#include <vector>

namespace install {

bool RunsAsLocalSystem();

// This process's user, as a TOKEN_USER record (empty when it cannot be read).
std::vector<BYTE> ProcessTokenUser();

}  // namespace install
