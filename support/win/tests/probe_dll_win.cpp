// A do-nothing library: the module path test loads it from a folder deeper than MAX_PATH.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
