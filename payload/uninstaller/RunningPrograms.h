// The programs of an installation that are running: their files cannot be
// removed while they run.
#pragma once

#include <string>
#include <vector>

namespace uninstall {

// The files of running processes (other than this one) whose program lies
// below `folder`, each once.
std::vector<std::wstring> ProgramsRunningFrom(const std::wstring& folder);

}  // namespace uninstall
