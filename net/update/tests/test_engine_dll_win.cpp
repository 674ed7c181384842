// A stand-in engine DLL of this build that does nothing: the factory gives no engine.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

extern "C" __declspec(dllexport) void* f(int) { return nullptr; }
