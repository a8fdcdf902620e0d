// The shell-integration operations in-process: link names, numbered links
// when an old link cannot be removed, the uninstall entry, the pin that the
// system does not offer, the folder icon.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>

#include "InstallChecks.h"
#include "ShellIntegration.h"

using namespace insttest;

namespace {

struct ComScope {
  ComScope() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~ComScope() { CoUninitialize(); }
};

}  // namespace

TEST(Shell, LinkFileNames) {
  const std::vector<std::wstring> taken = {L"C:\\g\\App.lnk", L"C:\\g\\App(1).lnk",
                                           L"C:\\g\\Foo Viewer 2.5.lnk"};
  auto exists = [&](const std::wstring& f) {
    return std::find(taken.begin(), taken.end(), f) != taken.end();
  };
  struct Case {
    const wchar_t* link_name;
    const wchar_t* file;
  } cases[] = {
      {L"C:\\g\\Other", L"C:\\g\\Other.lnk"},
      {L"C:\\g\\Web.Site", L"C:\\g\\Web.Site.lnk"},   // a dot in the name stays in it
      {L"C:\\g\\Foo Viewer 2.6", L"C:\\g\\Foo Viewer 2.6.lnk"},
      {L"C:\\g\\Foo Viewer 2.5", L"C:\\g\\Foo Viewer 2.5(1).lnk"},  // numbered whole
      {L"C:\\g\\Foo Viewer 2.5 WebSite", L"C:\\g\\Foo Viewer 2.5 WebSite.lnk"},
      {L"C:\\g.d\\Name", L"C:\\g.d\\Name.lnk"},       // a dot in a folder is not one
      {L"C:\\g\\App", L"C:\\g\\App(2).lnk"},          // taken names are numbered
  };
  for (const Case& c : cases)
    EXPECT_EQ(install::FreeLinkFileName(c.link_name, exists), c.file) << c.file;
}

// A vendor's product name with a version: a second installation deletes
// the link the first one made (same name) and saves its own under it, so
// there is one link, not one more per installation.
TEST(Shell, ProductNameWithADotKeepsOneLinkAcrossInstallations) {
  ComScope com;
  const std::wstring folder = FreshFolder(L"tldotted");
  const std::wstring target = L"C:\\Program Files\\Foo\\Foo Viewer 2.5\\Foo.exe";
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(install::DeleteIfExists(folder + L"Foo Viewer 2.5.lnk"));
    install::CreateShellLink(target, folder + L"Foo Viewer 2.5", L"", L"Foo Viewer");
  }
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((folder + L"*.lnk").c_str(), &found);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  do names.push_back(found.cFileName);
  while (FindNextFileW(h, &found));
  FindClose(h);
  EXPECT_EQ(names, std::vector<std::wstring>{L"Foo Viewer 2.5.lnk"});
  EXPECT_EQ(ReadLink(folder + L"Foo Viewer 2.5.lnk").target, target);
}

TEST(Shell, LinkThatCannotBeReplacedGetsANumberedName) {
  ComScope com;
  const std::wstring folder = FreshFolder(L"tllinks");
  const std::wstring target = L"C:\\Program Files\\Telvoria\\Telvoria PDF Viewer\\TL_PDFViewer.exe";
  install::CreateShellLink(target, folder + L"App", L"", L"TL PDF Viewer");
  ASSERT_TRUE(Exists(folder + L"App.lnk"));
  // An old link held open without delete sharing cannot be removed.
  HANDLE held = CreateFileW((folder + L"App.lnk").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(install::DeleteIfExists(folder + L"App.lnk"));
  install::CreateShellLink(target, folder + L"App", L"", L"TL PDF Viewer");
  install::CreateShellLink(target, folder + L"App", L"", L"TL PDF Viewer");
  CloseHandle(held);
  for (const wchar_t* name : {L"App(1).lnk", L"App(2).lnk"}) {
    LinkInfo link = ReadLink(folder + name);
    ASSERT_TRUE(link.loaded) << std::string(name, name + wcslen(name));
    EXPECT_EQ(link.target, target);
    EXPECT_EQ(link.working_folder, L"C:\\Program Files\\Telvoria\\Telvoria PDF Viewer\\");
    EXPECT_EQ(link.description, L"TL PDF Viewer");
  }
  EXPECT_TRUE(install::DeleteIfExists(folder + L"App.lnk"));
  EXPECT_TRUE(install::DeleteIfExists(folder + L"App.lnk")) << "a missing file is no failure";
}

TEST(Shell, UninstallEntryKeepsOtherValues) {
  const std::wstring key =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Telvoria PDF Viewer";
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"Publisher", REG_SZ, L"Telvoria",
                            9 * sizeof(wchar_t)),
            ERROR_SUCCESS);
  install::WriteUninstallEntry(L"C:\\P\\TL_PDFViewer.exe", L"Telvoria PDF Viewer v4.0",
                               L"\"C:\\P\\Uninstall.exe\"");
  std::wstring value;
  EXPECT_TRUE(ReadMachineString(key, L"Publisher", value));
  EXPECT_TRUE(ReadMachineString(key, L"DisplayIcon", value));
  EXPECT_EQ(value, L"C:\\P\\TL_PDFViewer.exe");
  EXPECT_TRUE(ReadMachineString(key, L"UninstallString", value));
  EXPECT_EQ(value, L"\"C:\\P\\Uninstall.exe\"");
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
}

TEST(Shell, PinAndFolderIcon) {
  ComScope com;
  const std::wstring folder = FreshFolder(L"tlicon");
  // No pin verb here, nor a folder: nothing happens and nothing is raised.
  install::InvokeShellVerb(folder, L"missing.exe", 5386);
  install::InvokeShellVerb(folder + L"nowhere\\", L"x.exe", 5386);
  install::SetFolderIcon(folder, folder + L"PDFIcons.dll", 1);
  EXPECT_NE(ReadBytes(folder + L"desktop.ini").find("PDFIcons.dll"), std::string::npos);
  install::SetFolderIcon(folder + L"nowhere\\", L"x.dll", 1);  // ignored
}
