/*
 * Finds the second-process marker anywhere in a command line, ignoring case.
 */
#include "app/app_state_win.h"

#include <cwctype>

bool IsSecondProcessCommandLine(const wchar_t* commandLine) {
  static const wchar_t kMarker[] = L" second_proc";
  if (!commandLine) return false;
  // Twelve characters, leaving out the array's terminating null.
  const size_t markerLength = (sizeof(kMarker) / sizeof(kMarker[0])) - 1;
  for (const wchar_t* p = commandLine; *p; ++p) {
    size_t i = 0;
    while (i < markerLength && p[i] && std::towlower(p[i]) == kMarker[i]) ++i;
    if (i == markerLength) return true;
  }
  return false;
}
