// What a run that died (killed, power lost) left behind, dealt with at the
// next start of the installer, wizard or unattended, before anything else
// changes: each journal it left is rolled back, so that the machine is as
// it was before that run (a half-extracted product is no product; the new
// run installs it whole), and the private folders of earlier runs are
// removed from the temporary folder. Only while this process holds the
// single-run mutex (SingleRun.h): then no journal belongs to a live run.
#pragma once

#include <string>
#include <vector>

namespace install {

struct RecoveryReport {
  // The installation folders of the interrupted runs that were undone.
  std::vector<std::wstring> undone;
  // What could not be undone (it stays in its journal for the next start).
  std::vector<std::wstring> not_undone;
  // Journals named in the list of runs in progress that could not be read
  // or are not the run's (taken off the list, not acted upon).
  unsigned unreadable = 0;
  // Private folders of earlier runs removed, and those that could not be
  // (they hold something else).
  unsigned folders_removed = 0;
  unsigned folders_left = 0;

  bool FoundInterruptedRun() const {
    return !undone.empty() || !not_undone.empty() || unreadable != 0;
  }
  // What was found and done, one line each, in English (the log).
  std::vector<std::wstring> LogLines() const;
  // For the wizard's message; empty when no interrupted run was undone
  // or tried (an unreadable journal is only logged).
  std::wstring Message(bool russian) const;
};

// `temp_root`: the temporary folder (ending in '\') the private folders
// are made in.
RecoveryReport RecoverInterruptedRuns(const std::wstring& temp_root);

// Whether a run into `installation_folder` (ending in '\') died and left
// its journal.
bool InterruptedRunInto(const std::wstring& installation_folder);

// Rolls back the journal of an interrupted run into `installation_folder`
// (ending in '\'), if there is one; for the uninstaller of a half-installed
// folder. False when there is none. `not_undone` gets what stays.
bool UndoInterruptedRunInto(const std::wstring& installation_folder,
                            std::vector<std::wstring>& not_undone);

}  // namespace install
