// What the online-game tests share: a published game laid out in a scratch folder, the shell's list of recently
// run programs and the games' registry values seeded (and removed again), the served lists changed and signed
// again, and the requests the vendor server answered.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace test {

// The published files of one game version as installed, copied below `folder` (without trailing backslash).
bool LayOutGame(const std::string& versionId, const std::wstring& folder);

// A file of the served "/wfile/common/" folder by its name there ("cfversion.xml", "crossfire_3010410/cf.xml").
std::wstring ServedGamePath(const std::string& name);
// Signs the served lists again (the manifest names cfversion.xml and every cf.xml).
bool ResignGameLists();

// A served file changed for one test and put back (and its lists signed again when asked) when it ends.
class ServedFileChange {
public:
  ServedFileChange(const std::string& name, const std::string& bytes, bool resign);
  ~ServedFileChange();
  ServedFileChange(const ServedFileChange&) = delete;
  ServedFileChange& operator=(const ServedFileChange&) = delete;
  bool Ok() const { return m_ok; }

private:
  std::wstring m_path;
  std::string m_before;
  bool m_resign, m_ok = false;
};

// One program path among the recently run programs (where this Windows version keeps them), removed again with
// the key when this ends if the key was made for it.
class RecentProgram {
public:
  explicit RecentProgram(const std::wstring& programPath);
  ~RecentProgram();
  RecentProgram(const RecentProgram&) = delete;
  RecentProgram& operator=(const RecentProgram&) = delete;

private:
  HKEY m_root;
  std::wstring m_key, m_name;
};

// A string value written for one test; the key and value are removed again when it ends.
class SeededValue {
public:
  SeededValue(HKEY root, const wchar_t* key, REGSAM view, const wchar_t* name, const std::wstring& value);
  ~SeededValue();
  SeededValue(const SeededValue&) = delete;
  SeededValue& operator=(const SeededValue&) = delete;

private:
  HKEY m_root;
  std::wstring m_key;
  REGSAM m_view;
};

// The access log's targets answered since `mark` (a length of the log taken earlier), "TARGET STATUS" each.
std::vector<std::string> RequestsSince(size_t mark);
size_t AccessLogMark();

// Text as the Tools.log text holds it: the ANSI code page.
std::string Ansi(const std::wstring& text);

// Whole files.
std::string FileBytes(const std::wstring& path);
bool PutFileBytes(const std::wstring& path, const std::string& bytes);

}  // namespace test
