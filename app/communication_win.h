// How a long-running cleaner asks, between its steps, whether the user wants it to stop.
#pragma once

#include <windows.h>

struct ICommunication {
  virtual BOOL IsStopRequested() = 0;
};
