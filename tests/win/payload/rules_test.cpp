// The uninstaller's rules: its file list, path comparison, the command line
// to its temporary copy and the uninstall entry's command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UninstallRules.h"

using namespace uninstall;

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
  EXPECT_EQ(list.files, (std::vector<std::wstring>{L"Language\\English.txt", L"Language\\Deep\\x.dat",
                                                   L"TL_PDFViewer.exe", L"Uninstall.exe"}));
  // Deepest first, so that a parent is emptied before it is tried.
  EXPECT_EQ(list.folders, (std::vector<std::wstring>{L"Language\\Deep", L"Language"}));
}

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
  for (const Case& c : cases) EXPECT_EQ(IsInsideFolder(c.path, folder), c.inside) << c.path;
  EXPECT_TRUE(IsInsideFolder(L"C:\\Программы\\Просмотр\\a.exe", L"C:\\программы\\ПРОСМОТР"));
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
  for (const Case& c : cases) EXPECT_EQ(NamesUninstaller(c.command, folder), c.ours) << c.command;
}

TEST(Rules, CopyCommandLineRoundTrips) {
  for (const wchar_t* folder : {L"C:\\Program Files\\Telvoria\\Telvoria PDF Viewer\\",
                                L"C:\\Odd \"quoted\" name\\", L"D:\\", L"\\\\server\\share\\App\\"}) {
    CopyRequest request{folder, 4294967295UL};
    std::wstring line = CopyCommandLine(L"C:\\Users\\me\\Temp\\TLUninstall-1\\Uninstall.exe", request);
    std::vector<std::wstring> args = SplitCommandLine(line);
    ASSERT_EQ(args.size(), 5u) << line;
    EXPECT_EQ(args[0], L"C:\\Users\\me\\Temp\\TLUninstall-1\\Uninstall.exe");
    args.erase(args.begin());
    std::optional<CopyRequest> parsed = ParseCopyRequest(args);
    ASSERT_TRUE(parsed) << line;
    EXPECT_EQ(parsed->folder, folder);
    EXPECT_EQ(parsed->parent_pid, 4294967295UL);
  }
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
  };
  for (const auto& args : refused) EXPECT_FALSE(ParseCopyRequest(args)) << args.size();
}

TEST(Rules, LanguageAndTexts) {
  EXPECT_EQ(LanguageFromSetting(0), Language::kRussian);
  EXPECT_EQ(LanguageFromSetting(1), Language::kEnglish);
  EXPECT_EQ(LanguageFromSetting(7), Language::kEnglish);
  EXPECT_EQ(QuestionText(Language::kEnglish, L"X"),
            L"Are you sure you want to completely remove X and all of its components?");
  EXPECT_EQ(QuestionText(Language::kRussian, L"X"),
            L"Вы действительно хотите удалить X и все его компоненты?");
  EXPECT_EQ(ReportText(Language::kEnglish, L"X", {L"C:\\a.exe", L"C:\\b.exe"}, {}),
            L"X could not be removed completely.\n\nThese items could not be removed:\n"
            L"C:\\a.exe\nC:\\b.exe");
}
