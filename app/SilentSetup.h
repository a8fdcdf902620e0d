// The installer started with arguments: a wrong command line is reported
// (a message box, or only the log and the exit code when /S asks for
// silence), /? shows the switches, and /S installs without any window,
// through the same run as the wizard's progress page.
#pragma once

#include <string>
#include <vector>

namespace app {

// `args`: the arguments after the program's name; `command_line`: the
// whole command line. Returns the exit code (SetupExitCode).
int RunWithArguments(const std::vector<std::wstring>& args, const std::wstring& command_line);

}  // namespace app
