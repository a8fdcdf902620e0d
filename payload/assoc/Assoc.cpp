// The sample product's file-association helper. The sample registers
// nothing: it only has to be there, run and succeed.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return 0; }
