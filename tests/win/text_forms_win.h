// Test helpers: wide text as the UTF-8 bytes a journal holds, and a text's CR LF lines.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace test {

inline std::string Utf8(const std::wstring& text) {
  std::string out(text.size() * 4 + 1, '\0');
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0],
                                    static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(n > 0 ? n : 0);
  return out;
}

// The lines ended by CR LF (an unended last line is left out).
inline std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

}  // namespace test
