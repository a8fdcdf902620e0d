// Stands in for a running copy of the product: a windowless process that
// waits until it is terminated (or two minutes pass).
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  Sleep(120000);
  return 7;
}
