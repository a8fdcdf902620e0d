// The rule parts of the system helpers: Windows names, executable-name
// matching, path splitting.
#include <gtest/gtest.h>

#include "HelperRules.h"

namespace {

// Version 4.0 reads as Windows 95 only on platform 1 and as NT 4.0 on platform 2 or 0. The pairs
// 5.2, 10.0 and 6.4 have no name and must give an empty result.
TEST(OSNameFromVersion, VersionTable) {
  struct Case {
    unsigned major, minor, platform;
    const wchar_t* name;
  };
  const Case cases[] = {
      {4, 0, 1, L"Windows 95"},   {4, 0, 2, L"Windows NT 4.0"}, {4, 0, 0, L"Windows NT 4.0"},
      {4, 10, 1, L"Windows 98"},  {4, 90, 1, L"Windows Me"},    {3, 51, 2, L"Windows NT 3.51"},
      {5, 0, 2, L"Windows 2000"}, {5, 1, 2, L"Windows XP"},     {6, 0, 2, L"Windows Vista"},
      {6, 1, 2, L"Windows 7"},    {6, 2, 2, L"Windows 8"},      {6, 3, 2, L"Windows 8.1"},
      {5, 2, 2, L""},             {10, 0, 2, L""},              {6, 4, 2, L""},
  };
  // The streamed message prints the version and platform, so a failing row can be told apart from
  // the others.
  for (const Case& c : cases) {
    EXPECT_EQ(app::OSNameFromVersion(c.major, c.minor, c.platform), c.name)
        << c.major << "." << c.minor << " platform " << c.platform;
  }
}

TEST(ExeNameMatches, FileNameOrWholeNameWithAsciiLettersFolded) {
  struct Case {
    const wchar_t* process;
    bool match;
  };
  // A name matches when it equals the whole process string or the part after the last backslash.
  // Longer names, a cut extension or an extra leading character all fail, so neither prefix nor
  // suffix matching is allowed.
  const Case cases[] = {
      {L"TL_PDFViewer.exe", true},
      {L"tl_pdfviewer.EXE", true},
      {L"C:\\Program Files\\Telvoria PDF Viewer\\TL_PDFVIEWER.exe", true},
      {L"TL_PDFViewer2.exe", false},
      {L"TL_PDFViewer.ex", false},
      {L"XTL_PDFViewer.exe", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::ExeNameMatches(c.process, L"TL_PDFViewer.exe"), c.match) << c.process;
  }
  // Only a-z fold: accented letters must be equal as they are.
  EXPECT_TRUE(app::ExeNameMatches(L"\u00e9diteur.exe", L"\u00e9DITEUR.EXE"));
  // É and é differ only outside a-z, so they must not fold together.
  EXPECT_FALSE(app::ExeNameMatches(L"\u00e9diteur.exe", L"\u00c9DITEUR.EXE"));
}

TEST(TakeNextPathPart, DrivesNetworkRootsAndFolders) {
  // The 8.3 short name with '~' comes back as an ordinary part. The trailing backslash yields no
  // empty part and leaves nothing behind.
  std::wstring rest = L"C:\\Users\\ADMINI~1\\Temp\\";
  EXPECT_EQ(app::TakeNextPathPart(rest), L"C:");
  EXPECT_EQ(app::TakeNextPathPart(rest), L"Users");
  EXPECT_EQ(app::TakeNextPathPart(rest), L"ADMINI~1");
  EXPECT_EQ(app::TakeNextPathPart(rest), L"Temp");
  EXPECT_EQ(rest, L"");

  // A network root and its share come back as one part, so the share is never split from its
  // server.
  rest = L"\\\\server\\share\\dir";
  EXPECT_EQ(app::TakeNextPathPart(rest), L"\\\\server\\share");
  EXPECT_EQ(app::TakeNextPathPart(rest), L"dir");
  EXPECT_TRUE(rest.empty());

  // A bare server name without a share is still taken whole, and it empties the rest.
  rest = L"\\\\server";
  EXPECT_EQ(app::TakeNextPathPart(rest), L"\\\\server");
  EXPECT_TRUE(rest.empty());
}

}  // namespace
