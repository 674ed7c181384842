// The plug-ins of one scan: every finding gets the number of its plug-in (the library's entry number, or a
// negative number for a plug-in the library does not know), and the fields the program shows.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/library/library.h"
#include "engine/scan/registration_win.h"

namespace vplug {

struct PluginRecord {
  LONG number = 0;
  DWORD level = pluginlib::kUnknownLevel;
  std::wstring name, type, maker, description, path;  // path: the latest finding's DLL
  std::vector<Finding> findings;                       // every registration of the plug-in, in scan order
};

class PluginTable {
public:
  explicit PluginTable(std::shared_ptr<const pluginlib::Library> library) : m_library(std::move(library)) {}

  // Forgets the last scan's plug-ins; an unknown plug-in keeps its number for the life of the table.
  void Clear() { m_records.clear(); }

  // Files a finding under its plug-in and returns the number; 0 when numbers ran out.
  LONG Add(const Finding& finding);

  const PluginRecord* Find(LONG number) const;
  const std::map<LONG, PluginRecord>& records() const { return m_records; }

private:
  std::shared_ptr<const pluginlib::Library> m_library;
  std::map<LONG, PluginRecord> m_records;
  std::map<std::wstring, LONG> m_unknownNumbers;  // by CLSID and view, or by path and view
};

// The form in which the engine compares paths, CLSIDs and key names: letter case folded.
std::wstring Lower(std::wstring s);

// The type text shown for a registration place.
const wchar_t* PlaceTypeText(Place place);

}  // namespace vplug
