// sysfile-survey.exe <folder>: writes the system-file set of this (clean, reference) Windows into a new or
// empty folder, and prints each examined file it leaves out with the reason.
// Exit codes: 0 the set is written; 1 it is not (the message says why); 2 bad arguments.
#include <windows.h>

#include <string>

#include "sysfile/survey_win.h"
#include "sysfile/system_facts_win.h"

namespace {

// A console gets the text as it is; a pipe or file gets UTF-8.
void Print(DWORD stream, const std::wstring& line) {
  HANDLE out = GetStdHandle(stream);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  const std::wstring text = line + L"\r\n";
  DWORD written = 0;
  if (GetFileType(out) == FILE_TYPE_CHAR &&
      WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
    return;
  int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (length <= 0) return;
  std::string bytes(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], length, nullptr, nullptr);
  WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::wstring Hex(HRESULT hr) {
  wchar_t text[16];
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  text[0] = L'0';
  text[1] = L'x';
  for (int i = 0; i < 8; ++i) text[2 + i] = kDigits[(static_cast<unsigned long>(hr) >> (28 - 4 * i)) & 0xF];
  return std::wstring(text, 10);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2 || argv[1][0] == L'\0' || argv[1][0] == L'-' || std::wstring(argv[1]) == L"/?") {
    Print(STD_ERROR_HANDLE, L"usage: sysfile-survey.exe <folder>");
    Print(STD_ERROR_HANDLE, L"  writes the system files of this clean Windows as a set into <folder>, which must be");
    Print(STD_ERROR_HANDLE, L"  new or empty: set.txt, default\\gdr\\<path below the Windows folder>, versions.txt");
    return 2;
  }
  std::wstring folder = argv[1];
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();

  sysfile::SystemFacts facts;
  HRESULT hr = sysfile::ReadSystemFacts(&facts);
  if (FAILED(hr)) {
    Print(STD_ERROR_HANDLE, L"sysfile-survey: cannot read the system facts (" + Hex(hr) + L")");
    return 1;
  }
  sysfile::SurveyResult result;
  std::wstring error;
  hr = sysfile::WriteSurveySet(facts, sysfile::ReadBrowserLevel(facts), folder, &result, &error);
  for (const std::wstring& line : result.leftOut) Print(STD_OUTPUT_HANDLE, L"left out: " + line);
  if (FAILED(hr)) {
    Print(STD_ERROR_HANDLE, L"sysfile-survey: " + error + L" (" + Hex(hr) + L")");
    return 1;
  }
  Print(STD_OUTPUT_HANDLE, std::to_wstring(result.written) + L" files written to " + folder);
  return 0;
}
