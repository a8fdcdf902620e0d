// The rule parts of the system helpers, kept free of system calls so that
// they can be tested on their own.
#pragma once

#include <string>

namespace app {

// Windows name for a version triple, or empty for versions we do not name.
std::wstring OSNameFromVersion(unsigned major, unsigned minor, unsigned platform_id);

// Upper-cases the ASCII letters a-z only; every other character is kept.
std::wstring UpperAscii(std::wstring s);

// True when a process's executable name matches `wanted`: either its file
// name part or the whole name, compared with ASCII letters folded.
bool ExeNameMatches(const std::wstring& process_exe, const std::wstring& wanted);

// Takes the next part of a path: a drive ("C:"), a network root
// ("\\server\share") or one folder name. `rest` loses what was taken and the
// separator after it.
std::wstring TakeNextPathPart(std::wstring& rest);

}  // namespace app
