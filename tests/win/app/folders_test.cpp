// Special folders, folder creation and the temporary folder in long form.
#include <gtest/gtest.h>
#include <shlobj.h>

#include "SystemHelpers.h"
#include "TestSupport.h"

namespace {

using app::GetSpecialFolder;

// Each index from 0 to 32 is paired with a CSIDL, and GetSpecialFolder must give what
// SHGetFolderPathW reports for that CSIDL plus a trailing backslash.
TEST(SpecialFolders, EachIndexGivesItsShellFolderEndingInBackslash) {
  struct Case {
    uint8_t index;
    int csidl;
  };
  // The folder each index stands for, by its CSIDL.
  const Case cases[] = {
      {0, CSIDL_PERSONAL},          {1, CSIDL_COMMON_APPDATA},
      {2, CSIDL_APPDATA},           {3, CSIDL_PROGRAM_FILES},
      {4, CSIDL_COMMON_DOCUMENTS},  {5, CSIDL_WINDOWS},
      {6, CSIDL_DESKTOP},           {7, CSIDL_PROGRAMS},
      {8, CSIDL_FAVORITES},         {9, CSIDL_STARTUP},
      {10, CSIDL_RECENT},           {11, CSIDL_SENDTO},
      {12, CSIDL_STARTMENU},        {13, CSIDL_DESKTOPDIRECTORY},
      {14, CSIDL_FONTS},            {15, CSIDL_TEMPLATES},
      {16, CSIDL_COMMON_STARTMENU}, {17, CSIDL_COMMON_PROGRAMS},
      {18, CSIDL_COMMON_STARTUP},   {19, CSIDL_COMMON_DESKTOPDIRECTORY},
      {20, CSIDL_PRINTHOOD},        {21, CSIDL_COMMON_MUSIC},
      {22, CSIDL_COMMON_PICTURES},  {23, CSIDL_COMMON_VIDEO},
      {24, CSIDL_MYMUSIC},          {25, CSIDL_MYPICTURES},
      {26, CSIDL_MYVIDEO},          {27, CSIDL_PROGRAM_FILESX86},
      {28, CSIDL_PROGRAM_FILES_COMMON}, {29, CSIDL_PROGRAM_FILES_COMMONX86},
      {30, CSIDL_RESOURCES},        {31, CSIDL_SYSTEM},
      {32, CSIDL_SYSTEMX86},
  };
  for (const Case& c : cases) {
    wchar_t expected[MAX_PATH + 1] = {};
    HRESULT hr = SHGetFolderPathW(nullptr, c.csidl, nullptr, SHGFP_TYPE_CURRENT, expected);
    std::wstring path = L"unchanged";
    // The output starts as "unchanged", so a call that wrote nothing fails the check: the expected
    // value is always either a folder or an empty string.
    GetSpecialFolder(c.index, path);
    SCOPED_TRACE(testing::Message() << "index " << int(c.index));
    // A folder the system cannot name stays empty, never "\\" (the root).
    EXPECT_EQ(path, SUCCEEDED(hr) && expected[0] ? std::wstring(expected) + L"\\" : std::wstring());
  }
}

// Three indexes are checked against routes other than SHGetFolderPathW; index 3 must be exactly
// the Program Files folder on drive C.
TEST(SpecialFolders, KnownFoldersByOtherRoutes) {
  wchar_t windows[MAX_PATH], system[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  GetSystemDirectoryW(system, MAX_PATH);
  std::wstring path;
  GetSpecialFolder(5, path);
  EXPECT_EQ(path, std::wstring(windows) + L"\\");
  GetSpecialFolder(31, path);
  EXPECT_EQ(path, std::wstring(system) + L"\\");
  GetSpecialFolder(3, path);
  EXPECT_EQ(path, L"C:\\Program Files\\");
}

// The casts keep 255 inside uint8_t; none of the three indexes may touch the string.
TEST(SpecialFolders, IndexesPast33LeaveTheOutputAlone) {
  for (int index : {34, 40, 255}) {
    std::wstring path = L"keep me";
    GetSpecialFolder(static_cast<uint8_t>(index), path);
    EXPECT_EQ(path, L"keep me");
  }
}

TEST(SpecialFolders, TemporaryFolderComesInLongForm) {
  // A temporary folder reported with a short (8.3) component name.
  std::wstring base = testsupport::ScratchFolder(L"long-temp");
  std::wstring long_dir = base + L"A Rather Long Folder Name";
  ASSERT_TRUE(CreateDirectoryW(long_dir.c_str(), nullptr));
  wchar_t short_dir[MAX_PATH] = {};
  ASSERT_GT(GetShortPathNameW(long_dir.c_str(), short_dir, MAX_PATH), 0u);
  // If the short name equals the long one, the file system has no 8.3 names and the comparison
  // below would prove nothing.
  ASSERT_NE(std::wstring(short_dir), long_dir) << "no short names on this file system";

  // GetTempPathW reads TMP before TEMP, so both are set to the short form to cover either lookup.
  testsupport::ScopedEnv tmp(L"TMP", short_dir), temp(L"TEMP", short_dir);
  // GetTempDirectory passes the short form through, while index 33 must give the same folder
  // expanded to its long name.
  EXPECT_EQ(app::GetTempDirectory(), std::wstring(short_dir) + L"\\");
  std::wstring path;
  GetSpecialFolder(33, path);
  EXPECT_EQ(path, long_dir + L"\\");
}

// An empty path, a bare root, a bare network prefix and a full server share path each return
// false.
TEST(CreateFolderPath, RefusesEmptyRootAndNetworkPrefix) {
  EXPECT_FALSE(app::CreateFolderPath(L""));
  EXPECT_FALSE(app::CreateFolderPath(L"\\"));
  EXPECT_FALSE(app::CreateFolderPath(L"\\\\"));
  EXPECT_FALSE(app::CreateFolderPath(L"\\\\server\\share\\folder"));
}

TEST(CreateFolderPath, CreatesNestedLevelsAndLeavesExistingOnesAlone) {
  std::wstring base = testsupport::ScratchFolder(L"create");
  std::wstring nested = base + L"One\\Two\\Three";
  EXPECT_TRUE(app::CreateFolderPath(nested));
  EXPECT_TRUE(testsupport::IsFolder(nested));

  // An existing path, with and without its trailing backslash.
  std::wstring marker = nested + L"\\marker.txt";
  // The marker file checks that later calls on existing levels neither recreate nor empty them.
  testsupport::WriteFile(marker, "kept");
  // A trailing backslash and an already existing base both still count as success.
  EXPECT_TRUE(app::CreateFolderPath(nested + L"\\"));
  EXPECT_TRUE(app::CreateFolderPath(base));
  EXPECT_EQ(testsupport::ReadFile(marker), "kept");
}

// A plain file in the path makes creation fail, and no level below it may appear.
TEST(CreateFolderPath, StopsAtALevelThatCannotBeCreated) {
  std::wstring base = testsupport::ScratchFolder(L"blocked");
  std::wstring file = base + L"plain-file";
  testsupport::WriteFile(file, "x");
  // A file stands where a folder level should be.
  EXPECT_FALSE(app::CreateFolderPath(file + L"\\Below\\Deeper"));
  EXPECT_FALSE(testsupport::IsFolder(file + L"\\Below"));
}

}  // namespace
