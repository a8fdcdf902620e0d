// The installer's exit codes, for the unattended run and the wizard alike:
// scripts and deployment tools read them. A code keeps its meaning once
// published; new outcomes get new numbers.
#pragma once

namespace install {

enum SetupExitCode : int {
  kSetupInstalled = 0,
  kSetupFailed = 1,               // the run failed; its changes were undone
  kSetupBadArguments = 2,         // wrong command line or folder refused; nothing was done
  kSetupOldWindows = 3,           // refused: this Windows is not supported
  kSetupNotAdministrator = 4,     // refused: no administrator rights
  kSetupFailedNotUndone = 5,      // the run failed and not everything could be undone
  kSetupAnotherRun = 6,           // another installation or removal runs; nothing was done
  kSetupCancelledBeforeRun = 7,   // the user left the wizard before Install; nothing was done
  kSetupCancelledDuringRun = 8,   // the user cancelled the run; its changes were undone
  kSetupProductRunning = 9,       // /NOCLOSEAPPLICATIONS and the product runs; nothing was done
};

// The outcome of this process so far, returned as its exit code. The wizard
// starts out "cancelled before the run" and its steps move it on.
SetupExitCode Outcome();
void SetOutcome(SetupExitCode code);

}  // namespace install
