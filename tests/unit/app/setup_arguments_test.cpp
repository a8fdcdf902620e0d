// The installer's command line: switches, the folder of /D= taken from the
// raw command line, and every way of getting it wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SetupArguments.h"

namespace {

// The arguments as the C runtime splits them (blanks separate, quotes
// group and go); enough for these cases, which put no '\' before a quote.
std::vector<std::wstring> Split(const std::wstring& line) {
  // Quotes toggle grouping and are dropped. Blanks outside quotes end an argument only once
  // something has been seen, so runs of blanks give nothing.
  std::vector<std::wstring> args;
  std::wstring current;
  bool quoted = false, any = false;
  for (wchar_t c : line) {
    if (c == L'"') {
      quoted = !quoted;
      // A quote alone counts as content, so `""` yields one empty argument instead of vanishing.
      any = true;
    } else if ((c == L' ' || c == L'\t') && !quoted) {
      if (any) args.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  // The last argument has no blank after it, so it is flushed here.
  if (any) args.push_back(current);
  return args;
}

// Non-ASCII characters become '?', which keeps Cyrillic lines printable in test traces. It serves
// messages only, never comparisons.
std::string Narrow(const std::wstring& w) {
  std::string s;
  for (wchar_t c : w) s += c < 128 ? static_cast<char>(c) : '?';
  return s;
}

// The parser gets both the split arguments and a raw line that starts with a quoted program path
// containing spaces. Its raw-line reading of /D= must therefore get past that quoted name
// correctly.
app::SetupArguments Parse(const std::wstring& arguments) {
  return app::ParseSetupArguments(Split(arguments),
                                  L"\"C:\\Downloads\\Telvoria Setup\\TelvoriaSetup.exe\" " + arguments);
}

// Every line here includes /S and must parse without error. A missing /LANG= leaves language at
// -1, ru gives 0 and en gives 1, with switch and value case-insensitive. Each link flag starts
// true, and only its own /NO switch clears it.
TEST(SetupArguments, SoundCommandLines) {
  struct Case {
    const wchar_t* line;
    int language;
    const wchar_t* folder;
    const wchar_t* log;
    bool desktop, start_menu, pin, quick_launch;
  };
  // /LOG= takes its path unquoted whether the whole argument or only the value is quoted. /D=
  // keeps inner spaces, trims trailing blanks, turns '/' into '\' and drops a trailing backslash.
  // The only exception is a drive root such as C:\, which keeps its backslash.
  const Case cases[] = {
      {L"/S", -1, L"", L"", true, true, true, true},
      {L"/s", -1, L"", L"", true, true, true, true},
      {L"/S /LANG=ru", 0, L"", L"", true, true, true, true},
      {L"/lang=EN /S", 1, L"", L"", true, true, true, true},
      {L"/S /NODESKTOP /nostartmenu /NoPin /NOQUICKLAUNCH", -1, L"", L"", false, false, false,
       false},
      {L"/S /NOPIN", -1, L"", L"", true, true, false, true},
      {L"/S /LOG=C:\\setup.log", -1, L"", L"C:\\setup.log", true, true, true, true},
      {L"/S \"/LOG=C:\\My Logs\\setup.log\"", -1, L"", L"C:\\My Logs\\setup.log", true, true, true,
       true},
      {L"/S /LOG=\"C:\\My Logs\\setup.log\"", -1, L"", L"C:\\My Logs\\setup.log", true, true, true,
       true},
      // The folder takes the rest of the line, spaces and all.
      {L"/S /D=C:\\Program Files\\My Apps", -1, L"C:\\Program Files\\My Apps", L"", true, true,
       true, true},
      {L"/S /d=D:\\Мои программы\\Папка с пробелами  ", -1,
       L"D:\\Мои программы\\Папка с пробелами", L"", true, true, true, true},
      {L"/S /D=C:\\Apps\\", -1, L"C:\\Apps", L"", true, true, true, true},
      {L"/S /D=C:\\", -1, L"C:\\", L"", true, true, true, true},
      {L"/S /D=C:/Apps/Viewer", -1, L"C:\\Apps\\Viewer", L"", true, true, true, true},
      {L"/S /D=\"C:\\My Apps\"", -1, L"C:\\My Apps", L"", true, true, true, true},
      {L"/S \"/D=C:\\My Apps\"", -1, L"C:\\My Apps", L"", true, true, true, true},
      {L"/S /D=\\\\server\\share\\apps", -1, L"\\\\server\\share\\apps", L"", true, true, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.line));
    const app::SetupArguments a = Parse(c.line);
    // The error is narrowed so that a failing row shows its message.
    EXPECT_EQ(a.error, L"") << Narrow(a.error);
    EXPECT_TRUE(a.silent);
    EXPECT_FALSE(a.usage);
    EXPECT_EQ(a.language, c.language);
    EXPECT_EQ(a.folder, c.folder);
    EXPECT_EQ(a.log_file, c.log);
    EXPECT_EQ(a.desktop_link, c.desktop);
    EXPECT_EQ(a.start_menu_group, c.start_menu);
    EXPECT_EQ(a.taskbar_pin, c.pin);
    EXPECT_EQ(a.quick_launch_link, c.quick_launch);
  }
}

// Even a rejected line must still report silent and log_file as far as they were read. This lets
// the caller choose between showing a window and writing the error to the log.
TEST(SetupArguments, WrongCommandLinesSayWhat) {
  struct Case {
    const wchar_t* line;
    const wchar_t* error;  // a part of the message
    bool silent;           // still known to be silent: no window then
    const wchar_t* log;    // still known: the log gets the error
  };
  // The error column is a fragment matched anywhere in the message. Conflicts, repeats, a dash
  // instead of a slash and a /D= that is not last are all rejected. A /LOG= value read before the
  // failure still lands in log_file. Any real switch without /S fails with "add /S" and silent
  // false.
  const Case cases[] = {
      {L"/S /FOO", L"Unknown argument: /FOO", true, L""},
      {L"/FOO", L"Unknown argument: /FOO", false, L""},
      {L"/S -S", L"Unknown argument: -S", true, L""},
      {L"/S /SILENTLY", L"Unknown argument: /SILENTLY", true, L""},
      {L"/VERYSILENT /VERYSILENT", L"/VERYSILENT is given more than once", true, L""},
      {L"/S /ALLUSERS /CURRENTUSER", L"/ALLUSERS and /CURRENTUSER cannot be given together", true,
       L""},
      {L"/S /NOCLOSEAPPLICATIONS /CLOSEAPPLICATIONS",
       L"/CLOSEAPPLICATIONS and /NOCLOSEAPPLICATIONS cannot be given together", true, L""},
      {L"/S /DIR=C:\\A\\B /D=C:\\A", L"/D= and /DIR= cannot be given together", true, L""},
      {L"/S /DIR=", L"/DIR= names no folder", true, L""},
      {L"/S /DIR=Apps", L"/DIR= needs a full path", true, L""},
      {L"/S /DIR=C:\\a|b", L"/DIR= holds a character", true, L""},
      {L"/S /LOG /LOG=C:\\x.log", L"/LOG and /LOG= cannot be given together", true,
       L"C:\\x.log"},
      {L"/S /LOG=+", L"/LOG= names no file", true, L""},
      {L"/S /LANG=xx", L"/LANG= takes ru or en, not \"xx\"", true, L""},
      {L"/S /LANG=", L"/LANG= takes ru or en", true, L""},
      {L"/S /LANG=ru /LANG=en", L"/LANG= is given more than once", true, L""},
      {L"/S /S", L"/S is given more than once", true, L""},
      {L"/S /D=", L"/D= names no folder", true, L""},
      {L"/S /D=   ", L"/D= names no folder", true, L""},
      {L"/D=C:\\Apps /S", L"/D= must be the last argument", true, L""},
      {L"/S /D=C:\\My Apps /NOPIN", L"/D= must be the last argument", true, L""},
      {L"/LOG=C:\\x.log /D=C:\\Apps /S", L"/D= must be the last argument", true, L"C:\\x.log"},
      {L"/S /D=Apps", L"/D= needs a full path", true, L""},
      {L"/S /D=\\Apps", L"/D= needs a full path", true, L""},
      {L"/S /D=C:Apps", L"/D= needs a full path", true, L""},
      {L"/S /D=\\\\server", L"/D= needs a full path", true, L""},
      {L"/S /D=\\\\server\\\\", L"/D= needs a full path", true, L""},
      {L"/S /D=C:\\a|b", L"character a folder name cannot have", true, L""},
      {L"/S /D=C:\\a:b", L"character a folder name cannot have", true, L""},
      {L"/S /D=C:\\Apps\\..\\Windows", L"\"..\" steps", true, L""},
      {L"/S /LOG=", L"/LOG= names no file", true, L""},
      {L"/S /?", L"/? shows the switches", true, L""},
      {L"/S /LOG=C:\\x.log /FOO", L"Unknown argument: /FOO", true, L"C:\\x.log"},
      // The wizard takes no switches: they belong to the unattended run.
      {L"/LANG=ru", L"add /S", false, L""},
      {L"/NODESKTOP", L"add /S", false, L""},
      {L"/D=C:\\Apps", L"add /S", false, L""},
      {L"/DIR=C:\\Apps", L"add /S", false, L""},
      {L"/LOG", L"add /S", false, L""},
      {L"/ALLUSERS", L"add /S", false, L""},
      {L"/NOCLOSEAPPLICATIONS", L"add /S", false, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.line));
    const app::SetupArguments a = Parse(c.line);
    // Substring search, so the messages may carry more text around the checked fragment.
    EXPECT_NE(a.error.find(c.error), std::wstring::npos) << Narrow(a.error);
    EXPECT_EQ(a.silent, c.silent);
    EXPECT_EQ(a.log_file, c.log);
  }
}

// The switches deployment tools send, in the other installers' spellings.
TEST(SetupArguments, DeploymentSwitches) {
  struct Case {
    const wchar_t* line;
    bool silent, progress_window;
    const wchar_t* folder;        // /D=
    const wchar_t* installation;  // /DIR=
    const wchar_t* log;
    bool log_in_temp, log_append, close_applications;
    app::LinkScope scope;
  };
  using S = app::LinkScope;
  // /VERYSILENT means silent with no window, and /SILENT alone adds a progress window.
  // /SUPPRESSMSGBOXES or /S next to /SILENT removes that window. Bare /LOG logs into the temp
  // folder, and /LOG=+ appends and strips the '+'. Closing applications is on unless
  // /NOCLOSEAPPLICATIONS is given. /DIR= fills installation_folder, while /D= fills folder.
  const Case cases[] = {
      {L"/VERYSILENT", true, false, L"", L"", L"", false, false, true, S::Default},
      {L"/SUPPRESSMSGBOXES /verysilent /NORESTART", true, false, L"", L"", L"", false, false, true,
       S::Default},
      {L"/SILENT", true, true, L"", L"", L"", false, false, true, S::Default},
      {L"/SILENT /SUPPRESSMSGBOXES", true, false, L"", L"", L"", false, false, true, S::Default},
      {L"/S /SILENT", true, false, L"", L"", L"", false, false, true, S::Default},
      {L"/S /LOG", true, false, L"", L"", L"", true, false, true, S::Default},
      {L"/S /log=+C:\\Logs\\setup.log", true, false, L"", L"", L"C:\\Logs\\setup.log", false,
       true, true, S::Default},
      {L"/S \"/LOG=+C:\\My Logs\\a.log\"", true, false, L"", L"", L"C:\\My Logs\\a.log", false,
       true, true, S::Default},
      {L"/S /NOCLOSEAPPLICATIONS", true, false, L"", L"", L"", false, false, false, S::Default},
      {L"/S /CLOSEAPPLICATIONS", true, false, L"", L"", L"", false, false, true, S::Default},
      {L"/S /ALLUSERS", true, false, L"", L"", L"", false, false, true, S::AllUsers},
      {L"/S /currentuser", true, false, L"", L"", L"", false, false, true, S::CurrentUser},
      {L"/VERYSILENT /DIR=\"C:\\My Apps\\Telvoria PDF Viewer\" /NORESTART", true, false, L"",
       L"C:\\My Apps\\Telvoria PDF Viewer", L"", false, false, true, S::Default},
      {L"/S /DIR=D:\\Viewer\\ /ALLUSERS", true, false, L"", L"D:\\Viewer", L"", false, false,
       true, S::AllUsers},
      {L"/S /ALLUSERS /D=C:\\My Apps", true, false, L"C:\\My Apps", L"", L"", false, false, true,
       S::AllUsers},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.line));
    const app::SetupArguments a = Parse(c.line);
    EXPECT_EQ(a.error, L"") << Narrow(a.error);
    EXPECT_EQ(a.silent, c.silent);
    EXPECT_EQ(a.progress_window, c.progress_window);
    EXPECT_EQ(a.folder, c.folder);
    EXPECT_EQ(a.installation_folder, c.installation);
    EXPECT_EQ(a.log_file, c.log);
    EXPECT_EQ(a.log_in_temp, c.log_in_temp);
    EXPECT_EQ(a.log_append, c.log_append);
    EXPECT_EQ(a.close_applications, c.close_applications);
    EXPECT_EQ(a.scope, c.scope);
    // Any silent run here replaces the wizard.
    EXPECT_FALSE(a.Wizard());
  }
}

// Switches that change nothing leave the wizard to run.
TEST(SetupArguments, SwitchesThatChangeNothingLeaveTheWizard) {
  // An empty line, /NORESTART and /CLOSEAPPLICATIONS change nothing, so the wizard still runs. /?
  // and an unknown switch must not start it, the latter only through its error.
  for (const wchar_t* line : {L"", L"/NORESTART", L"/norestart /CLOSEAPPLICATIONS"}) {
    SCOPED_TRACE(Narrow(line));
    const app::SetupArguments a = Parse(line);
    EXPECT_EQ(a.error, L"") << Narrow(a.error);
    EXPECT_TRUE(a.Wizard());
  }
  EXPECT_FALSE(Parse(L"/?").Wizard());
  EXPECT_FALSE(Parse(L"/FOO").Wizard());
}

// No arguments means no error, not silent and no usage. A lone /? sets usage without an error,
// whereas "/S /?" above is rejected.
TEST(SetupArguments, UsageAndNoArguments) {
  app::SetupArguments none = Parse(L"");
  EXPECT_EQ(none.error, L"");
  EXPECT_FALSE(none.silent);
  EXPECT_FALSE(none.usage);
  app::SetupArguments usage = Parse(L"/?");
  EXPECT_EQ(usage.error, L"");
  EXPECT_TRUE(usage.usage);
  // The usage text must name every deployment switch, bare /LOG followed by a tab, and exit codes
  // 7, 8 and 9 with their meanings.
  for (const wchar_t* named :
       {L"/D=<folder>", L"/DIR=<folder>", L"/VERYSILENT", L"/SUPPRESSMSGBOXES", L"/SILENT",
        L"/NORESTART", L"/ALLUSERS", L"/CURRENTUSER", L"/CLOSEAPPLICATIONS",
        L"/NOCLOSEAPPLICATIONS", L"/LOG=+<file>", L"/LOG\t", L"7 the wizard was left",
        L"8 the installation was cancelled", L"9 the product is running"})
    EXPECT_NE(app::SetupUsageText().find(named), std::wstring::npos) << Narrow(named);
}

}  // namespace
