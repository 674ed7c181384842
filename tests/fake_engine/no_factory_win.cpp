// An engine DLL without the factory export "f", for the load-failure path.
#include <windows.h>

extern "C" __declspec(dllexport) int __stdcall b(int) { return 0; }
