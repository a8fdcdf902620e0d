// The run's journal, private folder, held archive and failure lines
// in-process: a rollback leaves folders, files and the registry key exactly
// as they were (replaced files byte for byte); the private folder's access
// list names only administrators and the system; the payload's copy cannot
// be opened by anyone else while the run holds it.
#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "InstallChecks.h"
#include "InstallFolder.h"
#include "InstallRun.h"
#include "InstallState.h"
#include "PrivateFolder.h"
#include "RunJournal.h"
#include "RunReport.h"
#include "TemporaryArchive.h"
#include "WizardTestSupport.h"

using namespace insttest;

namespace {

// CREATE_ALWAYS truncates or replaces an existing file, but it fails on a file marked read-only,
// so callers must clear that attribute first. Share mode 0 holds the file exclusively until
// CloseHandle. A failed ASSERT only returns from this helper, so the calling test carries on.
void WriteText(const std::wstring& path, const std::string& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(f);
}

// Every file (with its bytes) and folder below `root`.
std::map<std::wstring, std::string> Tree(const std::wstring& root) {
  // Keys are relative to `root`, which must end in a backslash because "*" is appended directly.
  // Folders get a trailing backslash and a "<folder>" marker. For example, kept\old.txt yields
  // "kept\" and "kept\old.txt" with its bytes. A missing root gives an empty map. Attributes are
  // not recorded, so the tests check them separately.
  std::map<std::wstring, std::string> tree;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((root + L"*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return tree;
  do {
    const std::wstring name = found.cFileName;
    // Skipping the self and parent entries keeps the recursion from looping on itself.
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      tree[name + L"\\"] = "<folder>";
      for (auto& [sub, bytes] : Tree(root + name + L"\\")) tree[name + L"\\" + sub] = bytes;
    } else {
      tree[name] = ReadBytes(root + name);
    }
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return tree;
}

// Writing under HKEY_LOCAL_MACHINE needs an elevated process. RegSetKeyValueW creates the key if
// it is absent, and the rollback test deletes it at its end.
const std::wstring kKey = L"Software\\Telvoria Journal Test";

}  // namespace

// Builds a known state, snapshots it, makes every kind of change the journal covers, rolls back,
// and compares names, bytes, attributes and registry values with the snapshot.
TEST(Journal, RollbackPutsFilesFoldersAndKeyBack) {
  const std::wstring root = FreshFolder(L"tljournal");
  const std::wstring originals = FreshFolder(L"tloriginals");
  CreateDirectoryW((root + L"kept").c_str(), nullptr);
  WriteText(root + L"kept\\old.txt", "the original bytes\r\n\x01\x02");
  WriteText(root + L"kept\\untouched.txt", "not written by the run");
  // The read-only bit is set after the bytes are written. Its value is captured below, so the test
  // can prove the attributes come back as well as the content.
  SetFileAttributesW((root + L"kept\\old.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  // Sizes are in bytes and include the terminator: "Old" is 3 characters plus 1, times
  // sizeof(wchar_t), which is 8 bytes.
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, kKey.c_str(), L"DisplayName", REG_SZ, L"Old",
                            4 * sizeof(wchar_t)),
            ERROR_SUCCESS);
  // "Someone" is 7 characters plus the terminator, so 16 bytes. Publisher is never listed to the
  // journal, so it must survive untouched.
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, kKey.c_str(), L"Publisher", REG_SZ, L"Someone",
                            8 * sizeof(wchar_t)),
            ERROR_SUCCESS);
  // The snapshot comes after all setup, so anything still different after the rollback is the
  // run's leftover.
  const auto before = Tree(root);
  const DWORD old_attributes = GetFileAttributesW((root + L"kept\\old.txt").c_str());

  install::RunJournal journal(originals);
  // What a run does: new folders and files, a replaced file, the key.
  journal.BeforeCreatingFolders(root + L"new\\deeper\\");
  ASSERT_TRUE(CreateDirectoryW((root + L"new").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((root + L"new\\deeper").c_str(), nullptr));
  // The file does not exist yet, and the call still succeeds. The rollback must then delete the
  // file rather than restore it.
  ASSERT_TRUE(journal.BeforeWritingFile(root + L"new\\deeper\\made.txt"));
  WriteText(root + L"new\\deeper\\made.txt", "new");
  ASSERT_TRUE(journal.BeforeWritingFile(root + L"kept\\old.txt"));
  // Without clearing read-only, WriteText's CREATE_ALWAYS open would fail and the replacement
  // would never happen.
  SetFileAttributesW((root + L"kept\\old.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
  WriteText(root + L"kept\\old.txt", "replaced");
  // Replaced twice: the first original is the one that comes back.
  ASSERT_TRUE(journal.BeforeWritingFile(root + L"kept\\old.txt"));
  WriteText(root + L"kept\\old.txt", "replaced again");
  // Recorded as a file the run made, not one it is about to replace, so no original is kept for
  // it.
  journal.CreatedFile(root + L"kept\\link(1).lnk");
  WriteText(root + L"kept\\link(1).lnk", "link");
  // Rollback is checked below only for the read-only bit on this folder.
  journal.BeforeChangingAttributes(root + L"kept");
  SetFileAttributesW((root + L"kept").c_str(), FILE_ATTRIBUTE_READONLY);
  // DisplayIcon did not exist before and DisplayName did. After rollback the first must be gone
  // and the second back to "Old".
  journal.BeforeWritingKey(kKey, {L"DisplayIcon", L"DisplayName"});
  RegSetKeyValueW(HKEY_LOCAL_MACHINE, kKey.c_str(), L"DisplayName", REG_SZ, L"New",
                  4 * sizeof(wchar_t));
  RegSetKeyValueW(HKEY_LOCAL_MACHINE, kKey.c_str(), L"DisplayIcon", REG_SZ, L"x", 2 * sizeof(wchar_t));
  const std::wstring new_key = kKey + L" New";
  // This key did not exist at all, so the rollback must remove the key itself (checked at the
  // end).
  journal.BeforeWritingKey(new_key, {L"DisplayName"});
  RegSetKeyValueW(HKEY_LOCAL_MACHINE, new_key.c_str(), L"DisplayName", REG_SZ, L"N",
                  2 * sizeof(wchar_t));
  EXPECT_FALSE(Tree(originals).empty()) << "the original is kept while the run lasts";

  // Rollback returns the paths it could not undo; an empty list means everything was put back.
  EXPECT_EQ(journal.Rollback(), std::vector<std::wstring>{});
  EXPECT_EQ(Tree(root), before);
  EXPECT_EQ(GetFileAttributesW((root + L"kept\\old.txt").c_str()), old_attributes);
  EXPECT_EQ(GetFileAttributesW((root + L"kept").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  std::wstring value;
  EXPECT_TRUE(ReadMachineString(kKey, L"DisplayName", value));
  EXPECT_EQ(value, L"Old");
  EXPECT_TRUE(ReadMachineString(kKey, L"Publisher", value));
  EXPECT_FALSE(ReadMachineString(kKey, L"DisplayIcon", value));
  EXPECT_FALSE(MachineKeyExists(new_key));
  EXPECT_TRUE(Tree(originals).empty()) << "the originals go at the end";
  // Removes the test key, since the rollback restores it rather than deleting it.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey.c_str());
}

// After Commit the run's bytes stay, the kept originals are gone, and a later Rollback has nothing
// left to undo.
TEST(Journal, CommitKeepsTheRunsWorkAndDropsTheOriginals) {
  const std::wstring root = FreshFolder(L"tljournal");
  const std::wstring originals = FreshFolder(L"tloriginals");
  WriteText(root + L"old.txt", "old");
  install::RunJournal journal(originals);
  ASSERT_TRUE(journal.BeforeWritingFile(root + L"old.txt"));
  WriteText(root + L"old.txt", "new");
  journal.Commit();
  EXPECT_EQ(ReadBytes(root + L"old.txt"), "new");
  EXPECT_TRUE(Tree(originals).empty());
  EXPECT_TRUE(journal.Rollback().empty()) << "nothing is undone after the commit";
  EXPECT_EQ(ReadBytes(root + L"old.txt"), "new");
}

TEST(Journal, AFileWhoseOriginalCannotBeKeptIsRefused) {
  const std::wstring root = FreshFolder(L"tljournal");
  const std::wstring originals = FreshFolder(L"tloriginals");
  WriteText(root + L"busy.dll", "in use");
  // Another program holds the file and shares nothing.
  HANDLE held = CreateFileW((root + L"busy.dll").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
  // Because the holder shares nothing, the journal cannot open the file to copy its original, and
  // must refuse.
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  install::RunJournal journal(originals);
  EXPECT_FALSE(journal.BeforeWritingFile(root + L"busy.dll"));
  // Read right after the call and before CloseHandle, so the error code still belongs to the
  // refused call. ERROR_SHARING_VIOLATION is 32.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(held);
  // A refused file leaves no entry, so its bytes stay as they were.
  EXPECT_TRUE(journal.Rollback().empty());
  EXPECT_EQ(ReadBytes(root + L"busy.dll"), "in use");
}

TEST(Journal, WhatCannotBeUndoneIsReported) {
  const std::wstring root = FreshFolder(L"tljournal");
  install::RunJournal journal(FreshFolder(L"tloriginals"));
  ASSERT_TRUE(journal.BeforeWritingFile(root + L"made.txt"));
  WriteText(root + L"made.txt", "new");
  // The handle shares reading only, without FILE_SHARE_DELETE. Deleting the run's new file during
  // rollback therefore fails, and its path is the one returned.
  HANDLE held = CreateFileW((root + L"made.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(journal.Rollback(), std::vector<std::wstring>{root + L"made.txt"});
  CloseHandle(held);
}

TEST(PrivateFolder, OnlyAdministratorsAndTheSystemHaveAccess) {
  const std::wstring temp = FreshFolder(L"tlprivate");
  install::PrivateFolder folder;
  folder.Create(temp);
  ASSERT_FALSE(folder.Path().empty());
  // Compares only the first temp.size() + 14 characters, the temporary folder plus a 14-character
  // name prefix. The rest of the name varies, as the second folder below shows.
  EXPECT_EQ(folder.Path().compare(0, temp.size() + 14, temp + L"TelvoriaSetup-"), 0);
  // The access list asked for: protected, full access for the system
  // (S-1-5-18) and the Administrators group (S-1-5-32-544) only.
  PSECURITY_DESCRIPTOR asked = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      install::kPrivateFolderAcl, SDDL_REVISION_1, &asked, nullptr));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(asked, &control, &revision);
  EXPECT_TRUE(control & SE_DACL_PROTECTED) << "nothing inherited from the temporary folder";
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  // Both flags are required: a descriptor with no DACL present would grant everyone access.
  ASSERT_TRUE(GetSecurityDescriptorDacl(asked, &present, &dacl, &defaulted) && present && dacl);
  std::vector<std::wstring> trustees;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(ace->Mask, static_cast<DWORD>(FILE_ALL_ACCESS));
    LPWSTR sid = nullptr;
    // SidStart is where the SID begins inside the ACE, so its address is the SID itself.
    ConvertSidToStringSidW(reinterpret_cast<PSID>(&ace->SidStart), &sid);
    // If the conversion fails, "?" is stored, which makes the comparison below fail rather than be
    // skipped.
    trustees.push_back(sid ? sid : L"?");
    LocalFree(sid);
  }
  LocalFree(asked);
  // Sorting makes the check independent of ACE order. "S-1-5-18" sorts first because '1' is less
  // than '3'.
  std::sort(trustees.begin(), trustees.end());
  EXPECT_EQ(trustees, (std::vector<std::wstring>{L"S-1-5-18", L"S-1-5-32-544"}));
  // And the folder has it, where the file system keeps access lists.
  if (FileSystemKeepsAccessLists())
    EXPECT_EQ(DaclText(folder.Path()), L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)");
  else
    std::printf("note: this file system keeps no access lists; the folder's was not read back\n");
  // A second folder is a new one; removing leaves nothing behind.
  install::PrivateFolder other;
  other.Create(temp);
  EXPECT_NE(other.Path(), folder.Path());
  // The path is copied before Remove, so the existence check does not depend on what Path()
  // returns afterwards.
  const std::wstring path = folder.Path();
  folder.Remove();
  EXPECT_FALSE(Exists(path));
}

TEST(TemporaryArchive, NobodyElseCanOpenTheCopyWhileTheRunHoldsIt) {
  const std::wstring temp = FreshFolder(L"tlheld");
  install::TemporaryArchive archive;
  archive.Write(temp, L"TESTPAYLOAD");
  // The bytes the run must read back are the build's payload archive. An empty file would make the
  // comparison meaningless.
  const std::string expected = ReadBytes(wiztest::BuildDir() + L"payload\\Setup_files.zip");
  ASSERT_FALSE(expected.empty());
  // Every way to read, change, replace or remove it is refused.
  for (DWORD access : std::initializer_list<DWORD>{GENERIC_READ, GENERIC_WRITE, DELETE}) {
    HANDLE h = CreateFileW(archive.Path().c_str(), access,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "access " << access;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  // Deleting it, replacing it by a move, and renaming it away must all fail too.
  EXPECT_FALSE(DeleteFileW(archive.Path().c_str()));
  WriteText(temp + L"planted.zip", "planted");
  EXPECT_FALSE(MoveFileExW((temp + L"planted.zip").c_str(), archive.Path().c_str(),
                           MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(MoveFileW(archive.Path().c_str(), (temp + L"moved.zip").c_str()));
  // What the run reads is what it wrote.
  std::string read(expected.size() + 10, '\0');
  const int64_t got = archive.Stream().Read(read.data(), static_cast<int64_t>(read.size()));
  read.resize(static_cast<size_t>(got));
  EXPECT_EQ(read, expected);
  const std::wstring path = archive.Path();
  archive.Remove();
  EXPECT_FALSE(Exists(path));
}

TEST(Report, PlainWordsPerFileInBothLanguages) {
  struct Case {
    install::FileProblem problem;
    const wchar_t* english;
    const wchar_t* russian;
  } cases[] = {
      {{L"Telvoria PDF Viewer\\assoc.exe", 25151, 0},
       L"Telvoria PDF Viewer\\assoc.exe: the file is damaged [25151]",
       L"Telvoria PDF Viewer\\assoc.exe: файл повреждён [25151]"},
      {{L"a.dll", 25717, 0}, L"a.dll: the file could not be decrypted [25717]",
       L"a.dll: файл не удалось расшифровать [25717]"},
      {{L"a.dll", 25160, 0}, L"a.dll: there is not enough space on the disk [25160]",
       L"a.dll: на диске недостаточно места [25160]"},
      {{L"a.dll", 0, ERROR_SHARING_VIOLATION},
       L"a.dll: another program has the file open; it was left as it was [32]",
       L"a.dll: файл открыт другой программой и оставлен без изменений [32]"},
      // The engine's folder probe, and a question it had nobody to ask.
      {{L"C:\\Apps\\", 25279, 0}, L"C:\\Apps\\: Setup cannot write into this folder [25279]",
       L"C:\\Apps\\: программа установки не может записывать в эту папку [25279]"},
      {{L"a.dll", 25281, 0}, L"a.dll: the file could not be extracted [25281]",
       L"a.dll: файл не удалось извлечь [25281]"},
      // A message without plain words keeps the engine's own text.
      {{L"a.dll", 25192, 0}, L"a.dll: File not found [25192]", L"a.dll: File not found [25192]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(install::ProblemLine(c.problem, false), c.english);
    EXPECT_EQ(install::ProblemLine(c.problem, true), c.russian);
  }
  // Seven problems with a limit of 5. The test expects six line breaks and a closing "…and 2 more"
  // (7 − 5 = 2).
  std::vector<install::FileProblem> many(7, {L"x", 25151, 0});
  const std::wstring lines = install::ProblemLines(many, false, 5);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), L'\n'), 6);
  EXPECT_NE(lines.find(L"…and 2 more"), std::wstring::npos);
}

// The failure report says the changes were undone only when they were;
// otherwise it says not all were, and names what stays.
TEST(Report, UndoneOnlyWhenEverythingWasUndone) {
  tl::unzip::TUnZip engine;
  install::InstallRun run(engine, install::BuiltInIdentity());
  for (const bool russian : {false, true}) {
    const std::wstring undone = russian ? L"Изменения, внесённые программой установки, отменены."
                                        : L"The changes Setup made have been undone.";
    // An empty list of leftovers is the only case that may say the changes were undone.
    EXPECT_NE(run.FailureReport(russian, {}).find(undone), std::wstring::npos);
    const std::wstring report = run.FailureReport(russian, {L"C:\\Apps\\kept.dll"});
    EXPECT_EQ(report.find(undone), std::wstring::npos) << Narrow(report);
    EXPECT_NE(report.find(russian ? L"Не все изменения программы установки удалось отменить."
                                  : L"Not every change Setup made could be undone."),
              std::wstring::npos)
        << Narrow(report);
    // The leftover path must appear on its own line, followed by a newline.
    EXPECT_NE(report.find(L"C:\\Apps\\kept.dll\n"), std::wstring::npos) << Narrow(report);
  }
}

// The folder rules the folder page and the unattended run share: what is
// refused, in plain words in both languages, and where the length limit
// lies.
TEST(InstallFolder, FoldersTheProductCannotLiveWith) {
  const size_t limit = install::LongestBaseFolder();
  ASSERT_GT(limit, 100u);
  ASSERT_LT(limit, install::kLongestPath);
  // Padding "C:\" with x until it reaches the limit, then turning the last character into a
  // backslash, gives a folder of exactly `limit` characters. With a limit of 150, that is 3 + 147
  // characters, the last one '\'.
  std::wstring at_limit = L"C:\\";
  while (at_limit.size() < limit) at_limit += L"x";
  at_limit.back() = L'\\';
  struct Case {
    std::wstring base;
    const wchar_t* english;  // nullptr: accepted
    const wchar_t* russian;
  };
  // "y\" makes the path 2 characters too long. COM10 and Console pass because only the exact
  // reserved names count. lpt1 and aux.txt fail, so case and an extension do not help.
  const Case cases[] = {
      {L"C:\\Program Files\\Telvoria\\", nullptr, nullptr},
      {L"\\\\server\\share\\Apps\\", nullptr, nullptr},
      {L"D:\\", nullptr, nullptr},
      {at_limit, nullptr, nullptr},
      {at_limit + L"y\\", L"The folder's path is too long (", L"Путь к папке слишком длинный ("},
      {L"C:\\Dotted.\\", L"A folder name cannot end in a dot or a space: \"Dotted.\"",
       L"Имя папки не может оканчиваться точкой или пробелом: «Dotted.»"},
      {L"C:\\Spaced \\x\\", L"cannot end in a dot or a space: \"Spaced \"", L"«Spaced »"},
      {L"C:\\a\\\\b\\", L"an empty name", L"пустое имя"},
      {L"C:\\CON\\", L"\"CON\" is a name Windows keeps for a device", L"«CON» — имя устройства"},
      {L"C:\\NUL\\x\\", L"\"NUL\" is a name Windows keeps", L"«NUL»"},
      {L"C:\\x\\aux.txt\\", L"\"aux.txt\" is a name Windows keeps", L"«aux.txt»"},
      {L"C:\\x\\COM9\\", L"\"COM9\"", L"«COM9»"},
      {L"C:\\x\\lpt1\\", L"\"lpt1\"", L"«lpt1»"},
      {L"C:\\x\\COM10\\", nullptr, nullptr},
      {L"C:\\x\\Console\\", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.base));
    const std::wstring english = install::BaseFolderProblem(c.base, false);
    const std::wstring russian = install::BaseFolderProblem(c.base, true);
    // A null English text means the folder is accepted, so both languages must return an empty
    // string.
    if (!c.english) {
      EXPECT_EQ(english, L"");
      EXPECT_EQ(russian, L"");
      continue;
    }
    EXPECT_NE(english.find(c.english), std::wstring::npos) << Narrow(english);
    EXPECT_NE(russian.find(c.russian), std::wstring::npos) << Narrow(russian);
    // Every refusal must end by asking for another folder, in either language.
    EXPECT_NE(english.find(L"Choose another folder."), std::wstring::npos);
    EXPECT_NE(russian.find(L"Выберите другую папку."), std::wstring::npos);
  }
  // A second installation goes where the first is.
  const std::wstring installed = L"C:\\Apps\\Telvoria PDF Viewer\\";
  // With no earlier installation, any folder is accepted.
  EXPECT_EQ(install::OtherInstallationProblem(installed, L"", false), L"");
  // The same folder written in other letter case counts as the same place.
  EXPECT_EQ(install::OtherInstallationProblem(L"c:\\apps\\TELVORIA PDF VIEWER\\", installed,
                                              false),
            L"");
  // A different folder is refused, and the message names where the existing installation lives.
  EXPECT_NE(install::OtherInstallationProblem(L"C:\\Other\\Telvoria PDF Viewer\\", installed,
                                              false)
                .find(L"Telvoria PDF Viewer is already installed in \"C:\\Apps\\Telvoria PDF "
                      L"Viewer\\\"."),
            std::wstring::npos);
}
