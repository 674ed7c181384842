// Waits until its standard input ends (the test closes the pipe), then exits.
#include <windows.h>

int main() {
  char byte = 0;
  DWORD read = 0;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  while (ReadFile(in, &byte, 1, &read, nullptr) && read) {
  }
  return 0;
}
