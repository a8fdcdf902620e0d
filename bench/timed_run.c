/* Starts a command line, waits for the process to end and prints
 * "<milliseconds> <exit code>": the installer benchmark's stopwatch for
 * silent installations, the same for every installer it compares. A program
 * still running after three minutes (an installer that does not know the
 * silent switch waits for a user) is ended and reported as "timeout".
 *
 *   timed_run.exe program.exe [arguments...]
 */
#include <windows.h>
#include <stdio.h>

/* The command line after our own program's name. */
static wchar_t* RestOfCommandLine(void) {
  wchar_t* p = GetCommandLineW();
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') ++p;
    if (*p) ++p;
  } else {
    while (*p && *p != L' ' && *p != L'\t') ++p;
  }
  while (*p == L' ' || *p == L'\t') ++p;
  return p;
}

int wmain(void) {
  wchar_t* command = RestOfCommandLine();
  if (!*command) {
    fprintf(stderr, "usage: timed_run.exe program.exe [arguments...]\n");
    return 2;
  }
  STARTUPINFOW startup = {sizeof startup};
  PROCESS_INFORMATION process;
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  if (!CreateProcessW(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
    fprintf(stderr, "timed_run: cannot start %ls (error %lu)\n", command, GetLastError());
    return 2;
  }
  if (WaitForSingleObject(process.hProcess, 180000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    printf("timeout\n");
    return 1;
  }
  QueryPerformanceCounter(&end);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  printf("%.1f %lu\n", (double)(end.QuadPart - start.QuadPart) * 1000.0 / (double)frequency.QuadPart,
         (unsigned long)code);
  return 0;
}
