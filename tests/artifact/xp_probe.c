/* A program for the XP import check's own test: built once calling a
   function only newer systems have (the check must refuse it) and once
   calling its XP counterpart (the check must accept it). */
#ifdef TL_PROBE_NEWER_CALL
/* Declared for Vista and later only. */
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#endif
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command, int show) {
  (void)instance;
  (void)previous;
  (void)command;
  (void)show;
#ifdef TL_PROBE_NEWER_CALL
  ULONGLONG ticks = GetTickCount64();
#else
  ULONGLONG ticks = GetTickCount();
#endif
  return (int)(ticks & 1);
}
