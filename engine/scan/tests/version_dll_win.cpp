// A do-nothing DLL whose version resource the scanner test reads as data. Never loaded to run by the scanner.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
