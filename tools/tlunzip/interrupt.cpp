#include "tools/tlunzip/interrupt.h"

#include <atomic>
#include <csignal>

#ifdef _WIN32
#include <windows.h>
#endif

#include "tools/tlunzip/terminal.h"

namespace tlunzip {

namespace {

std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

#ifdef _WIN32
BOOL CALLBACK OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  gInterrupted = true;
  return TRUE;
}
#else
void OnSignal(int) {
  gInterrupted = true;
  // A prompt may have the echo off: the user must get the terminal back
  // whatever happens next.
  RestoreTerminalFromSignal();
}
#endif

}  // namespace

void CatchInterrupts() {
#ifdef _WIN32
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a read at a prompt returns, so the question ends. SIGINT
  // goes back to its default after the first one (a second Ctrl-C ends the
  // process at once).
  // A signal ignored when tlunzip started (a background job of a script)
  // stays ignored.
  auto take = [&sa](int signal, int flags) {
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) return;
    sa.sa_flags = flags;
    sigaction(signal, &sa, nullptr);
  };
  take(SIGTERM, 0);
  take(SIGHUP, 0);
  take(SIGINT, SA_RESETHAND);
#endif
}

bool Interrupted() { return gInterrupted; }

}  // namespace tlunzip
