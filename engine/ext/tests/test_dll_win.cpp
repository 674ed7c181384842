// A DLL that does nothing: the quarantine tests load a copy of it to hold it in use.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
