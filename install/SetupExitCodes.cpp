/*
 * Holds the process outcome: kSetupCancelledBeforeRun until SetOutcome changes it.
 */
#include "SetupExitCodes.h"

namespace install {

namespace {
SetupExitCode outcome = kSetupCancelledBeforeRun;
}  // namespace

SetupExitCode Outcome() { return outcome; }
void SetOutcome(SetupExitCode code) { outcome = code; }

}  // namespace install
