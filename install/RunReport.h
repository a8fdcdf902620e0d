// What the failure box says about each file the run could not install, in
// the chosen language and in plain words. The engine's message number
// stays in brackets for whoever has to look further.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace install {

struct FileProblem {
  std::wstring file;  // as the run named it (a path)
  int engine_code = 0;       // the engine's message number, 0 when none
  DWORD system_error = 0;    // the system's error code, 0 when none
};

// "<file>: <what went wrong> [<number>]".
std::wstring ProblemLine(const FileProblem& problem, bool russian);
// The engine's message in plain words ("the file is damaged").
std::wstring EngineProblemText(int code, bool russian);

// The lines of at most `limit` problems, one per file, then a line saying
// how many more there were.
std::wstring ProblemLines(const std::vector<FileProblem>& problems, bool russian,
                          size_t limit = 5);

}  // namespace install
