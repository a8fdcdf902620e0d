// The installer's command line. Without arguments the wizard runs; with
// /S the installation runs unattended:
//
//   TelvoriaSetup.exe /S [/LANG=ru|en] [/NODESKTOP] [/NOSTARTMENU] [/NOPIN]
//                     [/NOQUICKLAUNCH] [/LOG=<file>] [/D=<folder>]
//
// Switch names are matched without regard to case. /D= comes last and
// takes the rest of the command line as it stands, spaces included, so
// the folder needs no quotes (quotes around it are accepted and dropped).
// The product goes into <folder>\<program name>\, as when the folder is
// chosen on the wizard's folder page. No window, rules only: portable.
#pragma once

#include <string>
#include <vector>

namespace app {

struct SetupArguments {
  bool silent = false;  // /S
  bool usage = false;   // /?
  int language = -1;    // /LANG=: 0 Russian, 1 English, -1 the system's
  std::wstring folder;  // /D=: a full path, no trailing '\' but for a root
  std::wstring log_file;  // /LOG=
  bool desktop_link = true;
  bool start_menu_group = true;
  bool taskbar_pin = true;
  bool quick_launch_link = true;  // offered on Windows XP only
  // Empty when the arguments are sound; else the first thing wrong.
  std::wstring error;
};

// `args`: the arguments after the program's name as the C runtime splits
// them; `command_line`: the whole command line as the system gave it (the
// folder of /D= is taken from there, spaces and all).
SetupArguments ParseSetupArguments(const std::vector<std::wstring>& args,
                                   const std::wstring& command_line);

// The switches, one line each, for the message a wrong command line shows.
std::wstring SetupUsageText();

// The installer's exit codes.
enum SetupExitCode : int {
  kSetupInstalled = 0,
  kSetupFailed = 1,           // the run failed; its changes were undone
  kSetupBadArguments = 2,     // nothing was done
  kSetupOldWindows = 3,       // refused: this Windows is not supported
  kSetupNotAdministrator = 4, // refused: no administrator rights
  kSetupFailedNotUndone = 5,  // the run failed and not everything could be undone
  kSetupAnotherRun = 6,       // another installation or removal runs; nothing was done
};

}  // namespace app
