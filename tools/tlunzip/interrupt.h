// Ctrl-C and termination requests: noted, so that a run stops between blocks
// (the engine removes what it was writing) and ends with exit code 80.
#pragma once

namespace tlunzip {

// From now on SIGINT, SIGTERM and SIGHUP (on Windows: Ctrl-C, Ctrl-Break and
// closing the console) are noted instead of ending the process. A second
// SIGINT ends it at once, as usual.
void CatchInterrupts();

// True once such a request came.
bool Interrupted();

}  // namespace tlunzip
