// The shell-integration operations in-process: link names, numbered links
// when an old link cannot be removed, the uninstall entry, the pin that the
// system does not offer, the folder icon, launching as the desktop's user.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "Driver.h"
#include "InstallChecks.h"
#include "InstallState.h"
#include "PrivateFolder.h"
#include "ShellIntegration.h"
#include "UserLaunch.h"
#include "WizardTestSupport.h"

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

namespace {

// A value's type and raw data under HKEY_LOCAL_MACHINE.
bool ReadMachineValue(const std::wstring& key, const wchar_t* name, DWORD& type,
                      std::vector<BYTE>& data) {
  DWORD size = 0;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type,
                   nullptr, &size) != ERROR_SUCCESS)
    return false;
  data.resize(size);
  return RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type,
                      data.data(), &size) == ERROR_SUCCESS;
}

}  // namespace

TEST(Shell, UninstallEntryWritesEveryValueAndKeepsOthers) {
  const std::wstring key =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Telvoria PDF Viewer";
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"Comments", REG_SZ, L"mine",
                            5 * sizeof(wchar_t)),
            ERROR_SUCCESS);
  install::UninstallValues v;
  v.display_icon = L"C:\\P\\TL_PDFViewer.exe";
  v.display_name = L"Telvoria PDF Viewer v4.0";
  v.uninstall_string = L"\"C:\\P\\Uninstall.exe\"";
  v.quiet_uninstall_string = L"\"C:\\P\\Uninstall.exe\" /S";
  v.display_version = L"4.0";
  v.publisher = L"Telvoria";
  v.install_location = L"C:\\P\\";
  v.url_info_about = L"https://www.telvoria.example/pdf-viewer/";
  v.estimated_size_kb = 1234;
  install::WriteUninstallEntry(v);
  std::wstring value;
  EXPECT_TRUE(ReadMachineString(key, L"Comments", value));
  EXPECT_EQ(value, L"mine");
  const std::pair<const wchar_t*, std::wstring> texts[] = {
      {L"DisplayIcon", v.display_icon},         {L"DisplayName", v.display_name},
      {L"UninstallString", v.uninstall_string}, {L"QuietUninstallString", v.quiet_uninstall_string},
      {L"DisplayVersion", v.display_version},   {L"Publisher", v.publisher},
      {L"InstallLocation", v.install_location}, {L"URLInfoAbout", v.url_info_about}};
  for (const auto& [name, expected] : texts) {
    SCOPED_TRACE(std::string(name, name + wcslen(name)));
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(ReadMachineValue(key, name, type, data));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_TRUE(ReadMachineString(key, name, value));
    EXPECT_EQ(value, expected);
  }
  const std::pair<const wchar_t*, DWORD> numbers[] = {
      {L"EstimatedSize", 1234}, {L"NoModify", 1}, {L"NoRepair", 1}, {L"AllUsers", 0}};
  for (const auto& [name, expected] : numbers) {
    SCOPED_TRACE(std::string(name, name + wcslen(name)));
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(ReadMachineValue(key, name, type, data));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    ASSERT_EQ(data.size(), sizeof(DWORD));
    DWORD number = 0;
    memcpy(&number, data.data(), sizeof number);
    EXPECT_EQ(number, expected);
  }
  // The journal is told every value the entry writes.
  std::vector<std::wstring> names = install::UninstallValueNames();
  EXPECT_EQ(names.size(), std::size(texts) + std::size(numbers));
  for (const auto& [name, expected] : texts)
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());
  for (const auto& [name, expected] : numbers)
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());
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

namespace {

// Waits for the sample product's window, closes it, and tells whether it
// came.
bool ViewerCameAndClosed() {
  HWND window = nullptr;
  const bool came = tldriver::WaitUntil(
      [&] { return (window = FindWindowByCaption(L"Telvoria PDF Viewer 4.0")) != nullptr; },
      20000);
  if (window) {
    tldriver::PostClose(window);
    tldriver::WaitUntil([&] { return !IsWindow(window); }, 10000);
  }
  return came;
}

}  // namespace

// Launch as the user: through the desktop's shell when this process runs
// elevated and that shell answers, else directly as before; either way
// the program starts.
TEST(Shell, LaunchAsTheDesktopUser) {
  ComScope com;
  const std::wstring folder = FreshFolder(L"tllaunch");
  const std::wstring viewer = folder + L"TL_PDFViewer.exe";
  ASSERT_TRUE(CopyFileW((wiztest::BuildDir() + L"payload\\bin\\TL_PDFViewer.exe").c_str(),
                        viewer.c_str(), FALSE));
  const bool desktop_shell = install::OpenThroughDesktopShell(viewer, folder);
  std::printf("note: elevated: %s; the desktop's shell %s\n",
              install::RunsElevated() ? "yes" : "no",
              desktop_shell ? "started the program" : "cannot be reached here");
  if (desktop_shell) EXPECT_TRUE(ViewerCameAndClosed()) << "the desktop's shell started nothing";
  const install::LaunchWay way = install::LaunchAsDesktopUser(nullptr, viewer, folder);
  EXPECT_EQ(way, install::RunsElevated() && desktop_shell ? install::LaunchWay::DesktopShell
                                                          : install::LaunchWay::Direct);
  EXPECT_TRUE(ViewerCameAndClosed()) << "the program did not start";
  // Not elevated (Windows XP knows no elevation): today's call.
  EXPECT_EQ(install::LaunchAsDesktopUser(nullptr, viewer, folder, false),
            install::LaunchWay::Direct);
  EXPECT_TRUE(ViewerCameAndClosed()) << "the program did not start directly";
  EXPECT_EQ(install::LaunchAsDesktopUser(nullptr, folder + L"missing.exe", folder, false),
            install::LaunchWay::Failed);
  EXPECT_EQ(install::LaunchAsDesktopUser(nullptr, folder + L"missing.exe", folder),
            desktop_shell && install::RunsElevated() ? install::LaunchWay::DesktopShell
                                                     : install::LaunchWay::Failed);
}

// A file in the installer's private folder made readable for the user's
// own (unelevated) viewer, and for nobody else.
TEST(Shell, DescriptionReadableByTheUserOnly) {
  install::PrivateFolder folder;
  folder.Create(FreshFolder(L"tlreadable"));
  const std::wstring file = folder.Path() + L"Description.txt";
  WriteFileBytes(file, "text");
  ASSERT_TRUE(install::LetTheUserRead(file));
  if (!FileSystemKeepsAccessLists()) {
    std::printf("note: this file system keeps no access lists; the file's was not read back\n");
  } else {
    const std::wstring dacl = DaclText(file);
    EXPECT_EQ(dacl.rfind(L"D:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;FR;;;S-1-5-", 0), 0u) << Narrow(dacl);
  }
  EXPECT_EQ(ReadBytes(file), "text");
  DeleteFileW(file.c_str());
}
