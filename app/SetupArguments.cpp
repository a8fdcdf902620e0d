/*
 * Turns the installer's command line into a SetupArguments record and checks it, without opening a
 * window or changing anything on the machine. ParseSetupArguments goes over the split arguments
 * twice. The first pass finds the silent switches and the log file, so both hold even when a later
 * argument is wrong. The second pass checks each switch in turn and stops at /D=; FolderText takes
 * that folder from the raw command line, and CheckFolder, shared with /DIR=, checks it and brings
 * it into form. Only the first error is kept.
 */
#include "SetupArguments.h"

#include <algorithm>

namespace app {

namespace {

// Only ASCII letters are folded, so the length never changes and positions in the result match the
// original: "/lang=ru" becomes "/LANG=RU".
std::wstring UpperAscii(std::wstring s) {
  for (wchar_t& c : s)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return s;
}

// rfind starting at position 0 can only match at 0, so this is a prefix test.
bool StartsWith(const std::wstring& s, const wchar_t* prefix) {
  return s.rfind(prefix, 0) == 0;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The text after the last "/D=" that starts an argument: the folder, as
// the command line spells it.
std::wstring FolderText(const std::wstring& command_line) {
  // The upper-cased copy is used only to find the switch; the folder itself is cut from the
  // original, which keeps its case.
  const std::wstring upper = UpperAscii(command_line);
  size_t at = upper.rfind(L"/D=");
  // A "/D=" counts only at the start of the line or after a blank or a quote, so the "/D=" in
  // "C:\X/D=Y" is passed over and the search goes on to the left.
  while (at != std::wstring::npos && at > 0 && !IsBlank(upper[at - 1]) && upper[at - 1] != L'"')
    at = upper.rfind(L"/D=", at - 1);
  if (at == std::wstring::npos) return {};
  // For "/D=C:\My Apps" written in quotes as a whole, the quote before the switch marks the
  // trailing quote to drop.
  const bool quoted_switch = at > 0 && command_line[at - 1] == L'"';
  std::wstring text = command_line.substr(at + 3);
  while (!text.empty() && IsBlank(text.back())) text.pop_back();
  // "/D=C:\My Apps" as a whole, or /D="C:\My Apps".
  if (quoted_switch && !text.empty() && text.back() == L'"') text.pop_back();
  // /D="C:\My Apps" loses both quotes and gives C:\My Apps.
  if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"')
    text = text.substr(1, text.size() - 2);
  return text;
}

// The folder of /D= or /DIR= (`name`) checked and in the form the folder
// page uses; an error text when it is no folder we can install into.
std::wstring CheckFolder(std::wstring text, std::wstring& folder, const std::wstring& name) {
  // Nothing is written to `folder` on any error path; it is set only at the end.
  if (text.empty())
    return name == L"/D="
               ? L"/D= names no folder; write it as /D=C:\\Apps, at the end."
               : name + L" names no folder; write it as " + name + L"\"C:\\Apps\\Product\".";
  // Runs before slashes are turned into backslashes. "C:\Apps /S" yields an error, because a blank
  // followed by '/' shows that a later switch was swallowed into the folder.
  for (size_t i = 1; name == L"/D=" && i < text.size(); ++i)
    if (text[i] == L'/' && IsBlank(text[i - 1]))
      return L"/D= must be the last argument: everything after it is taken as the folder (" +
             text + L").";
  // "C:/Apps" becomes "C:\Apps"; the checks below see only backslashes.
  std::replace(text.begin(), text.end(), L'/', L'\\');
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    // A colon is allowed only at index 1, after a drive letter, so "C:\a:b" is refused.
    if (c < 32 || std::wstring(L"<>\"|?*").find(c) != std::wstring::npos ||
        (c == L':' && i != 1))
      return name + L" holds a character a folder name cannot have: " + text;
  }
  const bool drive = text.size() >= 3 && text[1] == L':' && text[2] == L'\\' &&
                     ((text[0] >= L'A' && text[0] <= L'Z') || (text[0] >= L'a' && text[0] <= L'z'));
  // A UNC path needs a non-empty server name (the next backslash after index 2 lies beyond 2) and
  // something after that backslash. "\\srv\share" passes, and "\\\share" does not.
  const bool unc = text.size() > 2 && text[0] == L'\\' && text[1] == L'\\' &&
                   text.find(L'\\', 2) != std::wstring::npos && text.find(L'\\', 2) > 2 &&
                   text.find(L'\\', 2) + 1 < text.size();
  const std::wstring full_path = name + L" needs a full path beginning with a drive (C:\\...) "
                                        L"or a server share (\\\\server\\share\\...): " + text;
  if (!drive && !unc) return full_path;
  // No "." or ".." steps: the folder is used as written.
  for (size_t start = drive ? 3 : 2; start <= text.size();) {
    size_t end = text.find(L'\\', start);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring step = text.substr(start, end - start);
    if (step == L"." || step == L"..")
      return name + L" must not contain \".\" or \"..\" steps: " + text;
    start = end + 1;
  }
  while (text.size() > 3 && text.back() == L'\\') text.pop_back();
  const size_t share = text.find(L'\\', 2);
  // Trimming can leave a UNC path without a share: "\\srv\\" passes the test above but trims to
  // "\\srv", which has no backslash after the server.
  if (unc && (share == std::wstring::npos || share + 1 >= text.size())) return full_path;
  folder = text;
  return {};
}

}  // namespace

namespace {

// The switches that ask for an unattended run: ours, and the names other
// installers' conventions send (/SILENT shows the progress on its own).
bool IsSilentSwitch(const std::wstring& upper) {
  return upper == L"/S" || upper == L"/VERYSILENT" || upper == L"/SUPPRESSMSGBOXES" ||
         upper == L"/SILENT";
}

// The switches that turn an option off.
struct OffSwitch {
  const wchar_t* name;
  // A pointer to a member, so one table row names the flag each switch clears (see the assignment
  // through it below).
  bool SetupArguments::*option;
};
const OffSwitch kOffSwitches[] = {
    {L"/NODESKTOP", &SetupArguments::desktop_link},
    {L"/NOSTARTMENU", &SetupArguments::start_menu_group},
    {L"/NOPIN", &SetupArguments::taskbar_pin},
    {L"/NOQUICKLAUNCH", &SetupArguments::quick_launch_link},
    {L"/NOCLOSEAPPLICATIONS", &SetupArguments::close_applications},
};

const OffSwitch* FindOffSwitch(const std::wstring& upper) {
  for (const OffSwitch& s : kOffSwitches)
    if (upper == s.name) return &s;
  return nullptr;
}

// Two switches that say opposite things.
const wchar_t* const kOpposites[][2] = {
    {L"/ALLUSERS", L"/CURRENTUSER"},
    {L"/CLOSEAPPLICATIONS", L"/NOCLOSEAPPLICATIONS"},
    {L"/D=", L"/DIR="},
};

}  // namespace

// `seen` holds each switch name in the order met, for the duplicate and opposite checks. `fail`
// keeps only the first error, so later checks never overwrite it.
SetupArguments ParseSetupArguments(const std::vector<std::wstring>& args,
                                   const std::wstring& command_line) {
  SetupArguments result;
  std::vector<std::wstring> seen;
  auto fail = [&](const std::wstring& text) {
    if (result.error.empty()) result.error = text;
  };
  bool wizard_switches = false;
  bool very_silent = false;
  // Asked for silence, the run stays silent even when /S comes after an
  // argument in error (after /D=, for one); a log asked for gets the error.
  for (const std::wstring& arg : args) {
    const std::wstring upper = UpperAscii(arg);
    if (IsSilentSwitch(upper)) result.silent = true;
    // The first /LOG= wins. The name is taken from the original argument, so its case is kept.
    if (StartsWith(upper, L"/LOG=") && result.log_file.empty()) result.log_file = arg.substr(5);
  }
  // "/LOG=+C:\a.log" asks to append to "C:\a.log".
  if (!result.log_file.empty() && result.log_file[0] == L'+') {
    result.log_append = true;
    result.log_file.erase(0, 1);
  }
  for (const std::wstring& arg : args) {
    const std::wstring upper = UpperAscii(arg);
    // The name runs up to and including '=', so "/LANG=ru" gives "/LANG=". A switch without '=' is
    // its whole upper-cased text.
    const std::wstring name = upper.substr(0, upper.find(L'=') == std::wstring::npos
                                                  ? upper.size()
                                                  : upper.find(L'=') + 1);
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
      fail(name + L" is given more than once.");
      if (name == L"/D=") break;
      continue;
    }
    // Checked only against switches met earlier, so the pair is reported at its second member.
    for (const auto& pair : kOpposites)
      if ((name == pair[0] && std::find(seen.begin(), seen.end(), pair[1]) != seen.end()) ||
          (name == pair[1] && std::find(seen.begin(), seen.end(), pair[0]) != seen.end()))
        fail(std::wstring(pair[0]) + L" and " + pair[1] + L" cannot be given together.");
    seen.push_back(name);
    if (name == L"/D=") {
      // The rest of the command line is the folder.
      std::wstring text = FolderText(command_line);
      // A fallback when the raw command line yields no folder: the argument's own text after
      // "/D=".
      if (text.empty() && arg.size() > 3) text = arg.substr(3);
      const std::wstring problem = CheckFolder(text, result.folder, name);
      if (!problem.empty()) fail(problem);
      wizard_switches = true;
      // Nothing after /D= is read as a switch; it all belongs to the folder.
      break;
    }
    if (IsSilentSwitch(upper)) {
      result.silent = true;
      // Any silent switch other than /SILENT rules out the progress window, so "/SILENT /S" runs
      // with no window.
      if (upper != L"/SILENT") very_silent = true;
    } else if (upper == L"/?") {
      result.usage = true;
    } else if (upper == L"/NORESTART" || upper == L"/CLOSEAPPLICATIONS") {
      // This product never needs a restart; running copies are ended
      // anyway: nothing to change, for the wizard as for /S.
    } else if (name == L"/DIR=") {
      // Cut from the original argument, so the folder keeps its case.
      std::wstring text = arg.substr(5);
      while (!text.empty() && IsBlank(text.back())) text.pop_back();
      const std::wstring problem = CheckFolder(text, result.installation_folder, name);
      if (!problem.empty()) fail(problem);
      wizard_switches = true;
    } else if (name == L"/LANG=") {
      // The value is compared upper-cased, so "ru" and "Ru" are both accepted; the error message
      // quotes what was typed.
      const std::wstring value = upper.substr(6);
      if (value == L"RU")
        result.language = 0;
      else if (value == L"EN")
        result.language = 1;
      else
        fail(L"/LANG= takes ru or en, not \"" + arg.substr(6) + L"\".");
      wizard_switches = true;
    } else if (name == L"/LOG=") {
      // The first pass set log_file, so it is empty here only for "/LOG=" with nothing after it,
      // or "/LOG=+".
      if (result.log_file.empty())
        fail(L"/LOG= names no file; write it as /LOG=C:\\setup.log, or /LOG alone for a log in "
             L"the temporary folder.");
      wizard_switches = true;
    } else if (upper == L"/LOG") {
      wizard_switches = true;
    } else if (upper == L"/ALLUSERS" || upper == L"/CURRENTUSER") {
      result.scope = upper == L"/ALLUSERS" ? LinkScope::AllUsers : LinkScope::CurrentUser;
      wizard_switches = true;
    } else if (const OffSwitch* off = FindOffSwitch(upper)) {
      result.*(off->option) = false;
      wizard_switches = true;
    } else {
      fail(L"Unknown argument: " + arg);
    }
  }
  // /LOG with no name logs to the temporary folder.
  if (std::find(seen.begin(), seen.end(), L"/LOG") != seen.end()) {
    if (std::find(seen.begin(), seen.end(), L"/LOG=") != seen.end())
      fail(L"/LOG and /LOG= cannot be given together.");
    else
      result.log_in_temp = true;
  }
  result.progress_window = result.silent && !very_silent;
  if (result.usage && result.silent) fail(L"/? shows the switches; it does not go with /S.");
  // These switches need a silent run: "/LANG=en" on its own is an error, while "/NORESTART" on its
  // own leaves the arguments sound and the wizard runs.
  if (result.error.empty() && wizard_switches && !result.silent)
    fail(L"The switches /LANG=, /D=, /DIR=, /LOG, /ALLUSERS, /CURRENTUSER, "
         L"/NOCLOSEAPPLICATIONS and /NO... apply to an unattended installation only: add /S.");
  return result;
}

std::wstring SetupUsageText() {
  // Plain ASCII, kept in single bytes: half the room of a wide literal in
  // the installer, which is kept small.
  static const char kText[] =
         "TelvoriaSetup.exe [/S [/LANG=ru|en] [/NODESKTOP] [/NOSTARTMENU] [/NOPIN] "
         "[/NOQUICKLAUNCH] [/ALLUSERS|/CURRENTUSER] [/NOCLOSEAPPLICATIONS] "
         "[/LOG[=[+]<file>]] [/DIR=<folder> | /D=<folder>]]\n"
         "\n"
         "/S\tinstall without any window, with the default options\n"
         "/VERYSILENT, /SUPPRESSMSGBOXES\tthe same as /S\n"
         "/SILENT\tthe same, showing only the progress (no question, no Cancel)\n"
         "/LANG=ru|en\tthe product's language (default: the system's)\n"
         "/NODESKTOP\tno desktop shortcut\n"
         "/NOSTARTMENU\tno Start-menu group\n"
         "/NOPIN\tno taskbar pin\n"
         "/NOQUICKLAUNCH\tno quick-launch shortcut (Windows XP)\n"
         "/ALLUSERS\tshortcuts for every user (the default when run as SYSTEM); no pin\n"
         "/CURRENTUSER\tshortcuts for the user who runs Setup\n"
         "/CLOSEAPPLICATIONS\tend a running copy of the product (the default)\n"
         "/NOCLOSEAPPLICATIONS\tinstall nothing while the product runs (exit code 9)\n"
         "/NORESTART\taccepted; the product never needs a restart\n"
         "/LOG=<file>\twrite what was done to <file> (UTF-8 text); /LOG=+<file> adds to it\n"
         "/LOG\tthe same, to a dated file in the temporary folder\n"
         "/DIR=<folder>\tthe installation folder itself; its last name is the product's\n"
         "/D=<folder>\tinstall into <folder>\\<product>; the last argument, no quotes needed\n"
         "\n"
         "Exit codes: 0 installed, 1 failed (changes undone), 2 wrong command line or folder, "
         "3 Windows version not supported, 4 not an administrator, 5 failed and not "
         "everything could be undone, 6 another installation or removal of the product "
         "is running, 7 the wizard was left before the installation began, 8 the "
         "installation was cancelled (changes undone), 9 the product is running "
         "(/NOCLOSEAPPLICATIONS).";
  // sizeof counts the terminating NUL, hence the -1. Each ASCII byte widens to the same character.
  return std::wstring(kText, kText + sizeof kText - 1);
}

}  // namespace app
