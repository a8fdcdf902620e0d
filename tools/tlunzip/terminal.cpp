#include "tools/tlunzip/terminal.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <pthread.h>
#endif

#include "tools/tlunzip/interrupt.h"

namespace tlunzip {

namespace {

#ifndef _WIN32
// The terminal as it was before the echo went off, for a signal handler.
termios gSavedTerminal{};
std::atomic<bool> gTerminalChanged{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");
#endif

// Echo of standard input off for as long as it lives.
class NoEcho {
 public:
  NoEcho() {
#ifdef _WIN32
    in_ = GetStdHandle(STD_INPUT_HANDLE);
    if (GetConsoleMode(in_, &mode_)) on_ = SetConsoleMode(in_, mode_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
#else
    if (tcgetattr(STDIN_FILENO, &saved_) == 0) {
      termios t = saved_;
      t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      t.c_lflag |= ECHONL;
      gSavedTerminal = saved_;
      gTerminalChanged = true;
      on_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &t) == 0;
      if (!on_) gTerminalChanged = false;
    }
#endif
  }
  ~NoEcho() {
    if (!on_) return;
#ifdef _WIN32
    SetConsoleMode(in_, mode_);
    std::fputc('\n', stderr);  // the Enter that was not echoed
#else
    gTerminalChanged = false;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
#endif
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

 private:
  bool on_ = false;
#ifdef _WIN32
  HANDLE in_ = nullptr;
  DWORD mode_ = 0;
#else
  termios saved_{};
#endif
};

#ifdef _WIN32
bool ReadLine(std::string& line) { return static_cast<bool>(std::getline(std::cin, line)); }
#else
// One line of standard input; false at its end or once an interrupt came.
// The interrupt signals are let through only while waiting for input
// (pselect), so one that comes just before the wait ends it as well as one
// that comes during it.
bool ReadLine(std::string& line) {
  sigset_t stops, before;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, sig);
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  line.clear();
  bool ok = true;
  for (;;) {
    if (Interrupted()) {
      ok = false;
      break;
    }
    fd_set in;
    FD_ZERO(&in);
    FD_SET(STDIN_FILENO, &in);
    if (pselect(STDIN_FILENO + 1, &in, nullptr, nullptr, nullptr, &before) < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    char c = 0;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;  // the end of input
      break;
    }
    if (c == '\n') break;
    line += c;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return ok;
}
#endif

bool ReadAnswer(const std::string& question, std::string& answer, bool keepBlanks) {
  std::fprintf(stderr, "%s", question.c_str());
  std::fflush(stderr);
  if (!ReadLine(answer)) {
    std::fputc('\n', stderr);  // the question's line ends (Ctrl-D, Ctrl-C)
    return false;
  }
  while (!answer.empty() && (answer.back() == '\r' || (!keepBlanks && answer.back() == ' '))) answer.pop_back();
  return true;
}

}  // namespace

bool Interactive() {
#ifdef _WIN32
  return _isatty(_fileno(stdin)) && _isatty(_fileno(stderr));
#else
  return isatty(fileno(stdin)) && isatty(fileno(stderr));
#endif
}

bool AskLine(const std::string& question, std::string& answer) { return ReadAnswer(question, answer, false); }

bool AskSecret(const std::string& question, std::string& answer) {
  NoEcho quiet;
  return ReadAnswer(question, answer, true);  // a password may end in a blank
}

Replace AskReplace(const std::string& shownName, std::string& newName) {
  for (;;) {
    std::string a;
    if (!AskLine("replace " + shownName + "? [y]es, [n]o, [A]ll, [N]one, [r]ename: ", a)) return Replace::No;
    if (a == "y" || a == "Y" || a == "yes") return Replace::Yes;
    if (a == "n" || a == "no") return Replace::No;
    if (a == "A") return Replace::All;
    if (a == "N") return Replace::None;
    if (a == "r" || a == "R") {
      if (!AskLine("new name: ", newName)) return Replace::No;
      if (!newName.empty()) return Replace::Rename;
      continue;
    }
    std::fprintf(stderr, "error:  invalid response [%s]\n", a.c_str());
  }
}

void RestoreTerminalFromSignal() {
#ifndef _WIN32
  // tcsetattr is async-signal-safe; the state was saved before the change.
  if (gTerminalChanged) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
#endif
}

}  // namespace tlunzip
