#include "Recovery.h"

#include <windows.h>

#include <cwchar>

#include "BuildSettings.h"
#include "InstallLayout.h"
#include "RunJournal.h"
#include "TextConvert.h"

namespace install {

namespace {

// The name every run's private folder starts with (PrivateFolder.cpp).
constexpr wchar_t kPrivatePrefix[] = L"TelvoriaSetup-";

std::wstring FolderOf(const std::wstring& file) {
  return file.substr(0, file.find_last_of(L'\\') + 1);
}

// The files a run puts into its private folder: the payload's copy, the
// journal and the originals of replaced files. Nothing else is deleted
// from there, and nothing below it is entered.
bool IsRunFile(const std::wstring& name) {
  return _wcsicmp(name.c_str(), L"Setup_files.zip") == 0 ||
         _wcsicmp(name.c_str(), layout::kRunJournalFile) == 0 ||
         _wcsnicmp(name.c_str(), L"original-", 9) == 0;
}

// Empties and removes a private folder of an earlier run (`folder` ends in
// '\'). A folder that is a link to somewhere else is not entered. The
// folder's access list gives administrators full access, which is what we
// run as; a file marked read-only is made deletable first.
bool RemovePrivateFolder(const std::wstring& folder) {
  const std::wstring path = folder.substr(0, folder.size() - 1);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return false;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((folder + L"*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
          !IsRunFile(name))
        continue;
      const std::wstring file = folder + name;
      SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(file.c_str());
    } while (FindNextFileW(h, &found));
    FindClose(h);
  }
  return RemoveDirectoryW(path.c_str()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool SameFolder(const std::wstring& a, const std::wstring& b) {
  return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

// A run killed while the engine wrote a file leaves it under the engine's
// temporary name (".tlz….part", renamed to its own name only when whole),
// which the journal never heard of. They go before the journal is undone, so
// that the folders the run made are empty again. Links are not entered.
void RemoveCutOutputFiles(const std::wstring& folder) {
  if (folder.empty()) return;
  const std::wstring base = folder.back() == L'\\' ? folder : folder + L'\\';
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((base + L"*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L".." || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      RemoveCutOutputFiles(base + name);
    else if (name.size() > 9 && name.compare(0, 4, L".tlz") == 0 && name.compare(name.size() - 5, 5, L".part") == 0)
      DeleteFileW((base + name).c_str());
  } while (FindNextFileW(h, &found));
  FindClose(h);
}

// Rolls back one listed journal; the report says what came of it.
void UndoJournal(const RunJournal::Pending& pending, RecoveryReport& report) {
  RunJournal journal;
  if (!journal.Resume(pending.file, pending.token)) {
    RunJournal::Unlist(pending.file);
    ++report.unreadable;
    return;
  }
  const std::wstring folder = journal.InstallationFolder();
  RemoveCutOutputFiles(folder);
  const std::vector<std::wstring> left = journal.Rollback();
  if (!left.empty()) {
    report.not_undone.insert(report.not_undone.end(), left.begin(), left.end());
    return;
  }
  report.undone.push_back(folder);
  ++(RemovePrivateFolder(FolderOf(pending.file)) ? report.folders_removed : report.folders_left);
}

}  // namespace

RecoveryReport RecoverInterruptedRuns(const std::wstring& temp_root) {
  RecoveryReport report;
  for (const RunJournal::Pending& pending : RunJournal::PendingJournals())
    UndoJournal(pending, report);
  if (temp_root.empty()) return report;
  // What is left of earlier runs: their private folders, but those of
  // journals still waiting to be undone.
  const std::vector<RunJournal::Pending> still = RunJournal::PendingJournals();
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((temp_root + kPrivatePrefix + L"*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return report;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      continue;
    const std::wstring folder = temp_root + found.cFileName + L"\\";
    bool pending = false;
    for (const RunJournal::Pending& p : still) pending |= SameFolder(FolderOf(p.file), folder);
    if (pending) continue;
    ++(RemovePrivateFolder(folder) ? report.folders_removed : report.folders_left);
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return report;
}

bool InterruptedRunInto(const std::wstring& installation_folder) {
  for (const RunJournal::Pending& pending : RunJournal::PendingJournals()) {
    RunJournal journal;
    if (journal.Resume(pending.file, pending.token) &&
        SameFolder(journal.InstallationFolder(), installation_folder))
      return true;
  }
  return false;
}

bool UndoInterruptedRunInto(const std::wstring& installation_folder,
                            std::vector<std::wstring>& not_undone) {
  for (const RunJournal::Pending& pending : RunJournal::PendingJournals()) {
    RunJournal journal;
    if (!journal.Resume(pending.file, pending.token) ||
        !SameFolder(journal.InstallationFolder(), installation_folder))
      continue;
    RemoveCutOutputFiles(installation_folder);
    not_undone = journal.Rollback();
    if (not_undone.empty()) RemovePrivateFolder(FolderOf(pending.file));
    return true;
  }
  return false;
}

std::vector<std::wstring> RecoveryReport::LogLines() const {
  std::vector<std::wstring> lines;
  for (const std::wstring& folder : undone)
    lines.push_back(L"Found an installation into " + folder +
                    L" that was interrupted; its changes were undone.");
  for (const std::wstring& item : not_undone)
    lines.push_back(L"Not undone (tried again at the next start): " + item);
  if (unreadable)
    lines.push_back(ui::DecimalText(unreadable) + L" unreadable journal(s) left alone.");
  if (folders_removed)
    lines.push_back(L"Removed " + ui::DecimalText(folders_removed) +
                    L" temporary folder(s) left by earlier runs.");
  if (folders_left)
    lines.push_back(ui::DecimalText(folders_left) + L" temporary folder(s) hold other files: left.");
  return lines;
}

std::wstring RecoveryReport::Message(bool ru) const {
  if (undone.empty() && not_undone.empty()) return {};
  std::wstring text = ru ? L"Предыдущая установка " TL_PROGRAM_NAME
                           L" была прервана. Внесённые ею изменения отменены."
                         : L"An earlier installation of " TL_PROGRAM_NAME
                           L" was interrupted. The changes it made have been undone.";
  for (const std::wstring& folder : undone) text += L"\n" + folder;
  if (!not_undone.empty()) {
    text += ru ? L"\n\nНе удалось удалить или восстановить:"
               : L"\n\nThese could not be removed or restored:";
    for (const std::wstring& item : not_undone) text += L"\n" + item;
  }
  return text;
}

}  // namespace install
