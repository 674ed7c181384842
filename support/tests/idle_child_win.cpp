// Waits until its standard input ends (the test closes the pipe), then exits. Started with no pipe for its
// input (as a repair starts a program it put back), it stays ten minutes, until it is ended.
#include <windows.h>

int main() {
  char byte = 0;
  DWORD read = 0;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE || GetFileType(in) != FILE_TYPE_PIPE) {
    Sleep(10 * 60 * 1000);
    return 0;
  }
  while (ReadFile(in, &byte, 1, &read, nullptr) && read) {
  }
  return 0;
}
