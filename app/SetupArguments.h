// The installer's command line. Without arguments the wizard runs; with
// /S the installation runs unattended:
//
//   TelvoriaSetup.exe /S [/LANG=ru|en] [/NODESKTOP] [/NOSTARTMENU] [/NOPIN]
//                     [/NOQUICKLAUNCH] [/ALLUSERS|/CURRENTUSER] [/NORESTART]
//                     [/CLOSEAPPLICATIONS|/NOCLOSEAPPLICATIONS]
//                     [/LOG[=[+]<file>]] [/DIR=<folder>] [/D=<folder>]
//
// Deployment tools send the switches of other installers' conventions:
// /VERYSILENT and /SUPPRESSMSGBOXES mean /S, /SILENT is an unattended run
// that shows its progress, /NORESTART is accepted and changes nothing.
//
// Switch names are matched without regard to case. /D= comes last and
// takes the rest of the command line as it stands, spaces included, so
// the folder needs no quotes (quotes around it are accepted and dropped).
// The product goes into <folder>\<program name>\, as when the folder is
// chosen on the wizard's folder page. /DIR= names the installation folder
// itself. No window, rules only: portable.
#pragma once

#include <string>
#include <vector>

#include "SetupExitCodes.h"

namespace app {

using install::SetupExitCode;
using enum install::SetupExitCode;

// Where the links go: the running user's profile, or the folders every
// user of the machine sees.
enum class LinkScope { Default, AllUsers, CurrentUser };

struct SetupArguments {
  bool silent = false;  // /S, /VERYSILENT, /SUPPRESSMSGBOXES or /SILENT
  bool progress_window = false;  // /SILENT alone: the progress is shown
  bool usage = false;   // /?
  int language = -1;    // /LANG=: 0 Russian, 1 English, -1 the system's
  std::wstring folder;  // /D=: a full path, no trailing '\' but for a root
  std::wstring installation_folder;  // /DIR=: the same form
  std::wstring log_file;  // /LOG=
  bool log_in_temp = false;  // /LOG without a name: a dated file in the temporary folder
  bool log_append = false;   // /LOG=+<file>
  bool close_applications = true;  // /NOCLOSEAPPLICATIONS: refuse while the product runs
  LinkScope scope = LinkScope::Default;
  bool desktop_link = true;
  bool start_menu_group = true;
  bool taskbar_pin = true;
  bool quick_launch_link = true;  // offered on Windows XP only
  // Empty when the arguments are sound; else the first thing wrong.
  std::wstring error;

  // Sound, and asking for neither an unattended run nor the switches: only
  // switches that change nothing (/NORESTART), so the wizard runs.
  bool Wizard() const { return error.empty() && !silent && !usage; }
};

// `args`: the arguments after the program's name as the C runtime splits
// them; `command_line`: the whole command line as the system gave it (the
// folder of /D= is taken from there, spaces and all).
SetupArguments ParseSetupArguments(const std::vector<std::wstring>& args,
                                   const std::wstring& command_line);

// The switches, one line each, for the message a wrong command line shows.
std::wstring SetupUsageText();

}  // namespace app
