// Administrator check: is the built-in Administrators group (S-1-5-32-544)
// in the current token's group list?
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

namespace app {

// Scans a token group list for the Administrators group. The group's
// attributes are not looked at: a membership kept only for deny checks
// counts as well.
bool GroupsContainAdministrators(const TOKEN_GROUPS& groups);

// Reads a token's group list through `read` (GetTokenInformation's
// contract: fills the buffer or fails with ERROR_INSUFFICIENT_BUFFER and the
// size needed). Empty on failure.
using GroupListReader = std::function<bool(void* buffer, DWORD size, DWORD* needed)>;
std::vector<BYTE> ReadGroupList(const GroupListReader& read);

// Reads the group list of the current thread's token (or the process token
// when the thread has none) and scans it.
bool IsAdministrator();

}  // namespace app
