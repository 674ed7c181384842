// Tools.log as a test that runs the real program sees it: kept and put back around the test, and read back as
// log messages.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace test {

// The all-users Tools.log, as it was before the test, put back when the test ends.
class ToolsLogKeeper {
public:
  ToolsLogKeeper();
  ~ToolsLogKeeper();
  ToolsLogKeeper(const ToolsLogKeeper&) = delete;
  ToolsLogKeeper& operator=(const ToolsLogKeeper&) = delete;

  const std::wstring& path() const { return m_path; }
  const std::string& before() const { return m_before; }
  // What the program added to the file since the test began (empty when it rewrote it).
  std::string Added() const;

private:
  std::wstring m_path;
  std::string m_before;
  bool m_existed = false;
};

// The messages of the log lines in a Tools.log body (ANSI: "<stamp> <message> \r\n" each, the stamp 20
// characters), without their stamps and line ends; a line of another shape is kept whole, marked.
std::vector<std::wstring> ToolsLogMessages(const std::string& body);

}  // namespace test
