// The uninstaller's rules: its file list, path comparison, the command line
// to its temporary copy, the uninstall entry's command, the vendor's folder
// and the texts in both languages.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "UninstallRules.h"
#include "UninstallTexts.h"

using namespace uninstall;

// ParseFileList must accept CRLF and LF endings, skip '#' comment lines and blank lines, and read
// a last line that has no newline. Forward slashes become backslashes. An entry ending in a
// separator is a folder, not a file. Every entry that could leave the folder is dropped: ".."
// parts, a drive with or without a root, a rooted or UNC path, an empty part ("a\\b"), a "." part,
// and the bare "..\" folder.
TEST(Rules, FileListKeepsOnlyPathsBelowTheFolder) {
  FileList list = ParseFileList(
      L"# comment\r\n"
      L"Language\\\r\n"
      L"Language\\English.txt\r\n"
      L"Language/Deep/\n"
      L"Language/Deep/x.dat\n"
      L"\n"
      L"TL_PDFViewer.exe\n"
      // Never anything outside the installation folder:
      L"..\\evil.exe\n"
      L"Language\\..\\..\\evil.exe\n"
      L"C:\\Windows\\evil.exe\n"
      L"C:evil.exe\n"
      L"\\evil.exe\n"
      L"\\\\server\\share\\evil.exe\n"
      L"a\\\\b.txt\n"
      L".\\a.txt\n"
      L"..\\\n"
      L"Uninstall.exe");
  // Files keep the order they had in the list, and each is given back with backslashes, as
  // "Language/Deep/x.dat" shows.
  EXPECT_EQ(list.files, (std::vector<std::wstring>{L"Language\\English.txt", L"Language\\Deep\\x.dat",
                                                   L"TL_PDFViewer.exe", L"Uninstall.exe"}));
  // Deepest first, so that a parent is emptied before it is tried.
  EXPECT_EQ(list.folders, (std::vector<std::wstring>{L"Language\\Deep", L"Language"}));
}

// The folder is given with a trailing backslash, so the test also checks that this separator is
// not counted twice when paths are compared.
TEST(Rules, InsideTheInstallationFolder) {
  const std::wstring folder = L"C:\\Program Files\\Telvoria\\Telvoria PDF Viewer\\";
  struct Case {
    const wchar_t* path;
    bool inside;
  } cases[] = {
      {L"C:\\Program Files\\Telvoria\\Telvoria PDF Viewer\\TL_PDFViewer.exe", true},
      {L"c:\\program files\\TELVORIA\\telvoria pdf viewer\\tl_pdfviewer.exe", true},
      {L"C:/Program Files/Telvoria/Telvoria PDF Viewer/Language/English.txt", true},
      {L"\\\\?\\C:\\Program Files\\Telvoria\\Telvoria PDF Viewer\\Uninstall.exe", true},
      {L"C:\\Program Files\\Telvoria\\Telvoria PDF Viewer", false},  // the folder itself
      {L"C:\\Program Files\\Telvoria\\Telvoria PDF Viewer 2\\TL_PDFViewer.exe", false},
      {L"C:\\Program Files\\Telvoria\\Telvoria PDF Viewer\\..\\Other\\TL_PDFViewer.exe", false},
      {L"D:\\Program Files\\Telvoria\\Telvoria PDF Viewer\\TL_PDFViewer.exe", false},
      {L"", false},
  };
  // Paths must match without regard to case, may use forward slashes or a "\\?\" prefix, and must
  // lie strictly below the folder. The folder itself fails, as does a sibling that only shares its
  // name as a prefix ("Viewer 2"). A path that climbs out through ".." fails, as do another drive
  // and an empty path.
  for (const Case& c : cases) EXPECT_EQ(IsInsideFolder(c.path, folder), c.inside) << c.path;
  // Case folding must work beyond ASCII, here for Cyrillic names, and the folder may be given
  // without a trailing backslash.
  EXPECT_TRUE(IsInsideFolder(L"C:\\Программы\\Просмотр\\a.exe", L"C:\\программы\\ПРОСМОТР"));
  // A drive root already ends in a separator. Any file on that drive counts as inside it.
  EXPECT_TRUE(IsInsideFolder(L"C:\\a.exe", L"C:\\"));
}

TEST(Rules, UninstallEntryNamesThisInstallation) {
  const std::wstring folder = L"C:\\Program Files\\Telvoria\\Telvoria PDF Viewer\\";
  struct Case {
    const wchar_t* command;
    bool ours;
  } cases[] = {
      {L"C:\\Program Files\\Telvoria\\Telvoria PDF Viewer\\Uninstall.exe", true},
      {L"\"C:\\Program Files\\Telvoria\\Telvoria PDF Viewer\\Uninstall.exe\"", true},
      {L"  \"c:\\program files\\telvoria\\telvoria pdf viewer\\UNINSTALL.EXE\" ", true},
      {L"D:\\Telvoria PDF Viewer\\Uninstall.exe", false},
      {L"C:\\Program Files\\Telvoria\\Telvoria PDF Viewer\\Other.exe", false},
      {L"\"C:\\Program Files\\Telvoria\\Telvoria PDF Viewer\\Uninstall.exe", false},
      {L"", false},
  };
  // NamesUninstaller takes the command with or without quotes, ignores spaces around it and case,
  // and accepts only Uninstall.exe directly in the folder. A quote that never closes makes the
  // command not ours.
  for (const Case& c : cases) EXPECT_EQ(NamesUninstaller(c.command, folder), c.ours) << c.command;
}

TEST(Rules, CopyCommandLineRoundTrips) {
  // The folders cover spaces, embedded quotes, a drive root whose trailing backslash sits before
  // the closing quote, and a UNC path. Each must survive the quoting.
  for (const wchar_t* folder : {L"C:\\Program Files\\Telvoria\\Telvoria PDF Viewer\\",
                                L"C:\\Odd \"quoted\" name\\", L"D:\\", L"\\\\server\\share\\App\\"}) {
    // 4294967295 is the largest 32-bit unsigned value. It checks that the parent id is written and
    // read back at the top of its range.
    CopyRequest request{folder, 4294967295UL};
    std::wstring line = CopyCommandLine(L"C:\\Users\\me\\Temp\\TLUninstall-1\\Uninstall.exe", request);
    std::vector<std::wstring> args = SplitCommandLine(line);
    ASSERT_EQ(args.size(), 5u) << line;
    EXPECT_EQ(args[0], L"C:\\Users\\me\\Temp\\TLUninstall-1\\Uninstall.exe");
    // ParseCopyRequest takes the arguments without the program name, so the first one is removed
    // before parsing.
    args.erase(args.begin());
    std::optional<CopyRequest> parsed = ParseCopyRequest(args);
    ASSERT_TRUE(parsed) << line;
    EXPECT_EQ(parsed->folder, folder);
    EXPECT_EQ(parsed->parent_pid, 4294967295UL);
    EXPECT_FALSE(parsed->silent);
    // The silent removal's copy carries /S at the end.
    request.silent = true;
    args = SplitCommandLine(CopyCommandLine(L"C:\\T\\Uninstall.exe", request));
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args[5], L"/S");
    args.erase(args.begin());
    parsed = ParseCopyRequest(args);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->silent);
    EXPECT_EQ(parsed->folder, folder);
  }
  // IsSilentSwitch accepts "/S" in either case and nothing else. There is no prefix, long form,
  // dash form or trailing space.
  for (const wchar_t* arg : {L"/S", L"/s"}) EXPECT_TRUE(IsSilentSwitch(arg));
  for (const wchar_t* arg : {L"S", L"/SILENT", L"-S", L"/S ", L""}) EXPECT_FALSE(IsSilentSwitch(arg));
  // The C runtime's rules: backslashes escape only before a quote.
  EXPECT_EQ(SplitCommandLine(L"a\\\\b \"c d\\\\\" \"e\\\"f\" g\"\"h"),
            (std::vector<std::wstring>{L"a\\\\b", L"c d\\", L"e\"f", L"gh"}));
}

TEST(Rules, OnlyAFullRequestStartsTheRemoval) {
  std::vector<std::vector<std::wstring>> refused = {
      {},
      {L"/remove", L"C:\\App\\"},
      {L"/remove", L"App", L"/after", L"12"},       // relative folder
      {L"/remove", L"\\App", L"/after", L"12"},     // no drive
      {L"/remove", L"C:\\App", L"/after", L"-1"},   // not a number
      {L"/remove", L"C:\\App", L"/after", L"99999999999"},
      {L"/remove", L"C:\\App", L"/after", L"4294967296"},
      {L"/after", L"12", L"/remove", L"C:\\App"},
      {L"/remove", L"C:\\App", L"/after", L"12", L"extra"},
      {L"/remove", L"C:\\App", L"/after", L"12", L"/S", L"/S"},
      {L"/remove", L"C:\\App", L"/after", L"12", L"/SILENT"},
  };
  // The message shows only the argument count, so cases of equal length share a label when one
  // fails.
  for (const auto& args : refused) EXPECT_FALSE(ParseCopyRequest(args)) << args.size();
}

TEST(Rules, CommandProgramAndParentFolder) {
  // A quoted program ends at its closing quote, and what follows is dropped. An unquoted one is
  // kept whole even with a space inside, and only the trailing space is trimmed. An unclosed quote
  // gives an empty result.
  EXPECT_EQ(CommandProgram(L"  \"C:\\A B\\Uninstall.exe\" /x"), L"C:\\A B\\Uninstall.exe");
  EXPECT_EQ(CommandProgram(L"C:\\A B\\Uninstall.exe "), L"C:\\A B\\Uninstall.exe");
  EXPECT_EQ(CommandProgram(L"\"C:\\A B\\Uninstall.exe"), L"");
  // ParentFolder ignores a trailing backslash. So "C:\A B\" yields "C:\", while a root or a bare
  // name has no parent and yields "".
  EXPECT_EQ(ParentFolder(L"C:\\A B\\Uninstall.exe"), L"C:\\A B");
  EXPECT_EQ(ParentFolder(L"C:\\A B\\"), L"C:\\");
  EXPECT_EQ(ParentFolder(L"C:\\"), L"");
  EXPECT_EQ(ParentFolder(L"Uninstall.exe"), L"");
}

// Only a parent named like the vendor's folder is the installer's.
TEST(Rules, VendorFolderAboveTheInstallation) {
  struct Case {
    const wchar_t* install;
    const wchar_t* vendor;
  } cases[] = {
      {L"C:\\Program Files\\Telvoria\\Telvoria PDF Viewer\\", L"C:\\Program Files\\Telvoria"},
      {L"C:\\Program Files\\TELVORIA\\Telvoria PDF Viewer", L"C:\\Program Files\\TELVORIA"},
      {L"D:\\Telvoria\\Telvoria PDF Viewer\\", L"D:\\Telvoria"},
      {L"C:\\Program Files\\Telvoria PDF Viewer\\", L""},
      {L"D:\\Apps\\Telvoria PDF Viewer\\", L""},
      {L"C:\\Telvoria PDF Viewer\\", L""},  // the drive's root never
      {L"C:\\Telvoria2\\Telvoria PDF Viewer\\", L""},
  };
  // The parent is returned with its own case when its name equals the vendor name without regard
  // to case. A parent that only starts with that name, one with another name, or a drive root
  // gives "".
  for (const Case& c : cases) EXPECT_EQ(VendorFolderOf(c.install, L"Telvoria"), c.vendor) << c.install;
}

TEST(Rules, LanguageAndTexts) {
  // Only setting 0 selects Russian. Any other value, such as 1 or 7, falls back to English.
  EXPECT_EQ(LanguageFromSetting(0), Language::kRussian);
  EXPECT_EQ(LanguageFromSetting(1), Language::kEnglish);
  EXPECT_EQ(LanguageFromSetting(7), Language::kEnglish);
  EXPECT_EQ(QuestionText(Language::kEnglish, L"X"),
            L"Are you sure you want to completely remove X and all of its components?");
  EXPECT_EQ(QuestionText(Language::kRussian, L"X"),
            L"Вы действительно хотите удалить X и все его компоненты?");
  // Outcome starts empty. Here only its list of items that could not be removed is filled, and
  // each item appears on its own line under the heading.
  Outcome failed;
  failed.failed = {L"C:\\a.exe", L"C:\\b.exe"};
  EXPECT_EQ(ReportText(Language::kEnglish, L"X", failed),
            L"X could not be removed completely.\n\nThese items could not be removed:\n"
            L"C:\\a.exe\nC:\\b.exe");
}

// A report never says "removed" while something was left unread or a folder
// could not be looked up, and says
// when the uninstaller was kept for another try.
TEST(Rules, ReportTexts) {
  struct Case {
    Language language;
    Outcome outcome;
    const wchar_t* text;
  } cases[] = {
      {Language::kEnglish, {}, L"X has been removed from your computer."},
      {Language::kRussian, {}, L"Программа X удалена с компьютера."},
      {Language::kEnglish, {{}, {L"C:\\l.lnk"}, {}, {}, false},
       L"X could not be removed completely.\n\n"
       L"These links were left because they could not be read:\nC:\\l.lnk"},
      {Language::kRussian, {{}, {L"C:\\l.lnk"}, {}, {L"C:\\F"}, false},
       L"Программу X не удалось удалить полностью.\n\n"
       L"Эти ярлыки оставлены, так как их не удалось прочитать:\nC:\\l.lnk\n\n"
       L"Эти папки оставлены, так как в них есть другие файлы:\nC:\\F"},
      {Language::kEnglish, {{L"C:\\F\\a.exe"}, {}, {}, {}, true},
       L"X could not be removed completely.\n\nThese items could not be removed:\nC:\\F\\a.exe\n\n"
       L"The uninstaller and its entry in the list of installed programs were kept. "
       L"Close the programs that use these files and run the uninstaller again."},
      {Language::kRussian, {{L"C:\\F\\a.exe"}, {}, {}, {}, true},
       L"Программу X не удалось удалить полностью.\n\nНе удалось удалить:\nC:\\F\\a.exe\n\n"
       L"Программа удаления и её запись в списке установленных программ сохранены. "
       L"Закройте программы, которые используют эти файлы, и запустите удаление ещё раз."},
      {Language::kEnglish, {{}, {}, {Place::kStartMenuPrograms, Place::kApplicationData}, {}, false},
       L"X could not be removed completely.\n\nThese folders could not be looked up, so what the "
       L"installation put there was not checked:\nStart menu programs\nApplication data"},
      {Language::kRussian, {{}, {}, {Place::kDesktop}, {}, false},
       L"Программу X не удалось удалить полностью.\n\nЭти папки не удалось определить, поэтому "
       L"установленное в них не проверено:\nРабочий стол"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReportText(c.language, L"X", c.outcome), c.text);
}

TEST(Rules, RunningAndNotRegisteredTexts) {
  EXPECT_EQ(RunningText(Language::kEnglish, L"X", {L"C:\\F\\x.exe", L"C:\\F\\y.exe"}),
            L"X is running:\nC:\\F\\x.exe\nC:\\F\\y.exe\n\n"
            L"Close it and try again, or cancel the removal. Nothing has been removed yet.");
  EXPECT_EQ(RunningText(Language::kRussian, L"X", {L"C:\\F\\x.exe"}),
            L"Программа X сейчас работает:\nC:\\F\\x.exe\n\n"
            L"Закройте её и повторите попытку или отмените удаление. Пока ничего не удалено.");
  // Only Registration::kOtherFolder prints the registered folder. The missing and unreadable cases
  // pass an empty one and print their own sentence instead.
  EXPECT_EQ(NotRegisteredText(Language::kEnglish, L"X", L"C:\\F", Registration::kOtherFolder, L"D:\\G"),
            L"This folder does not hold the installation of X that Windows has registered:\nC:\\F\n\n"
            L"The registered installation is in this folder:\nD:\\G\n\n"
            L"The uninstaller removes only the registered installation. Nothing has been changed.");
  EXPECT_EQ(NotRegisteredText(Language::kRussian, L"X", L"C:\\F", Registration::kMissing, L""),
            L"В этой папке нет установки X, зарегистрированной в Windows:\nC:\\F\n\n"
            L"В списке установленных программ нет записи о X.\n\n"
            L"Программа удаления удаляет только зарегистрированную установку. Ничего не изменено.");
  EXPECT_EQ(NotRegisteredText(Language::kEnglish, L"X", L"C:\\F", Registration::kUnreadable, L""),
            L"This folder does not hold the installation of X that Windows has registered:\nC:\\F\n\n"
            L"The entry for X in the list of installed programs could not be read.\n\n"
            L"The uninstaller removes only the registered installation. Nothing has been changed.");
}

// Only "not found" proves that a file is gone; an error that leaves the
// question open (access denied, a name that cannot be resolved) is a
// failure of the removal, never a success.
TEST(Rules, OnlyNotFoundMeansGone) {
  struct Case {
    unsigned long error;
    bool gone;
  };
  // ERROR_SUCCESS is not counted as gone. Only the two not-found codes prove that the file is
  // absent.
  for (const Case& c : {Case{ERROR_FILE_NOT_FOUND, true}, Case{ERROR_PATH_NOT_FOUND, true},
                        Case{ERROR_ACCESS_DENIED, false}, Case{ERROR_SHARING_VIOLATION, false},
                        Case{ERROR_INVALID_NAME, false}, Case{ERROR_CANT_RESOLVE_FILENAME, false},
                        Case{ERROR_NOT_READY, false}, Case{ERROR_SUCCESS, false}}) {
    // The failing code is shown as a number, so each case can be told apart in the output.
    SCOPED_TRACE(c.error);
    EXPECT_EQ(IsNotFoundError(c.error), c.gone);
  }
}
