// Time marks of the installation run for the installer benchmark. Only a
// build configured with -DTL_RUN_TRACE=ON records them (into the file named
// by TELVORIA_RUN_TRACE); the shipped installer compiles them away.
#pragma once

#ifdef TL_RUN_TRACE
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#endif

namespace install {

inline void TraceMark([[maybe_unused]] const char* event) {
#ifdef TL_RUN_TRACE
  static FILE* out = [] {
    const char* path = std::getenv("TELVORIA_RUN_TRACE");
    return path ? std::fopen(path, "w") : nullptr;
  }();
  if (!out) return;
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  std::fprintf(out, "%.3f %s\n", now.QuadPart * 1000.0 / frequency.QuadPart, event);
  std::fflush(out);
#endif
}

}  // namespace install
