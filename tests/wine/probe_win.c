/* Runs and ends with 0: where it cannot, the Wine at hand cannot run programs of this build (some kernels give a
   64-bit process no 32-bit code segment, so no Wine there runs 32-bit Windows code). */
#include <windows.h>

int main(void) { return GetCurrentProcessId() != 0 ? 0 : 1; }
