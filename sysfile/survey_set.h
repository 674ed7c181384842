// What the survey tool writes for one clean reference installation, as rules over the system facts.
// Portable: no Windows header.
//
// A set is one folder: "set.txt" (ASCII lines "key=value": version=major.minor, sp=<service-pack major>,
// language=<decimal UI language>, arch=x86|x64, browser=<browser level>), the clean files below
// "default\gdr\<path below the Windows folder>", and "versions.txt" (UTF-8 lines "name<TAB>FileVersion text").
// Paths inside the set are lower case (ASCII): Windows finds a file whatever the case of its name, the index
// keys are lower case, and one spelling keeps the lists' "MSgina.dll" and "WININET.dll" from becoming two
// files on the Linux side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sysfile/system_facts.h"

namespace sysfile {

// One examined file: where the lists put it, and its folder below the Windows folder ("system32",
// "system32\drivers", "" for the Windows folder itself), lower case.
struct SurveyEntry {
  std::wstring folder;      // the real folder, "C:\WINDOWS\system32"
  std::wstring listedName;  // as stored in the list: "msiexec.exe " keeps its trailing space
  std::wstring setFolder;
};

// The system-folder list, its drivers list, the Windows-folder list, then the browser files, in that order and
// with their repeats (the writer stores each path once). False, with *problem, when the system folder does not
// lie below the Windows folder.
bool ListSurveyEntries(const SystemFacts& facts, std::vector<SurveyEntry>* entries, std::wstring* problem);

// The file's place in the set: "default\gdr\" + setFolder + "\" + name, lower case.
std::wstring SetFilePath(const std::wstring& setFolder, const std::wstring& fileName);

// set.txt for this system. False, with *problem, when the release has no name in the file server's vocabulary
// (xp, 2003, vista, win7; chs, enu; sp0 to sp3): such a set would be refused when it is published.
bool DescribeSet(const SystemFacts& facts, uint32_t browserLevel, std::string* text, std::wstring* problem);

// A FileVersion text that a line of versions.txt can hold: not empty, no control characters.
bool IsStorableVersionText(const std::wstring& text);

}  // namespace sysfile
