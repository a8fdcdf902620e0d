#include "tools/tlunzip/terminal.h"

#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace tlunzip {

namespace {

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
      on_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &t) == 0;
    }
#endif
  }
  ~NoEcho() {
    if (!on_) return;
#ifdef _WIN32
    SetConsoleMode(in_, mode_);
    std::fputc('\n', stderr);  // the Enter that was not echoed
#else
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

bool ReadAnswer(const std::string& question, std::string& answer, bool keepBlanks) {
  std::fprintf(stderr, "%s", question.c_str());
  std::fflush(stderr);
  if (!std::getline(std::cin, answer)) return false;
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

}  // namespace tlunzip
