// Around a test of code that logs or asks for a restart: starts the Tools.log text anew, gives the bytes added
// since, and puts the restart flag back as it was when the test ends.
#pragma once

#include <windows.h>

#include <string>

#include "support/win/process_flags_win.h"
#include "support/win/tools_log_win.h"

namespace test {

class ToolsLogCapture {
public:
  ToolsLogCapture() : m_restartBefore(g_needRestart) { Restart(); }
  ~ToolsLogCapture() { InterlockedExchange(&g_needRestart, m_restartBefore); }
  ToolsLogCapture(const ToolsLogCapture&) = delete;
  ToolsLogCapture& operator=(const ToolsLogCapture&) = delete;

  // A new pass header, nothing added yet, no restart asked for.
  void Restart() {
    ResetToolsLog();
    InterlockedExchange(&g_needRestart, 0);
    Mark();
  }
  // Counts only what is added from here on (the text and the flag are kept).
  void Mark() { m_header = CopyToolsLogText().size(); }
  std::string Added() const { return CopyToolsLogText().substr(m_header); }

private:
  LONG m_restartBefore;
  size_t m_header = 0;
};

}  // namespace test
