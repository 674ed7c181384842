#include "repair/repair_report.h"

#include <string>

#include "net/usage_report_win.h"

// The repair sequence names its repairs in ASCII; the usage report takes wide text.
void ReportRepair(const char* name) {
  if (!name) return;
  std::wstring text;
  for (const char* p = name; *p; ++p) text += static_cast<wchar_t>(static_cast<unsigned char>(*p));
  ReportRepair(text.c_str());
}
