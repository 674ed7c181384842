/*
 * Files each finding under a plug-in number. Add builds a query from the CLSID, the MD5 and the
 * path and asks the library for an entry. If none matches, it falls back to m_unknownNumbers,
 * keyed by view and by the case-folded CLSID or path, so an unknown plug-in keeps its number
 * across Clear. Findings accumulate in the record, whose shown fields come from the latest
 * finding.
 */
#include "engine/core/plugin_table_win.h"

#include <cstring>
#include <cwctype>

#include "engine/library/library_lookup.h"

namespace vplug {
std::wstring Lower(std::wstring s) {
  // Folds each code unit on its own with towlower.
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

namespace {

std::wstring FileNameOf(const std::wstring& path) {
  // Both kinds of separator are accepted.
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// What identifies a plug-in the library does not know: its class in its view, else its server path.
std::wstring UnknownKey(const Finding& f) {
  // Example: a finding in view 2 with CLSID text {AB} gets the key c|2|{ab}; with no CLSID, a DLL
  // path C:\X.dll in view 0 gets p|0|c:\x.dll.
  std::wstring view = std::to_wstring(static_cast<unsigned>(f.view));
  if (f.hasClsid) return L"c|" + view + L"|" + Lower(f.clsidText);
  return L"p|" + view + L"|" + Lower(f.dllPath.empty() ? f.registeredPath : f.dllPath);
}

void FillFields(const Finding& f, const pluginlib::Entry* entry, PluginRecord* record) {
  record->path = f.dllPath.empty() ? f.registeredPath : f.dllPath;
  if (entry) {
    record->name.assign(entry->name.begin(), entry->name.end());
    record->type.assign(entry->type.begin(), entry->type.end());
    record->maker.assign(entry->maker.begin(), entry->maker.end());
    record->description.assign(entry->description.begin(), entry->description.end());
    return;
  }
  // Without a library entry, the name falls back in order to the version description, the product,
  // the file name and the CLSID text.
  if (!f.versionDescription.empty()) record->name = f.versionDescription;
  else if (!f.versionProduct.empty()) record->name = f.versionProduct;
  else if (!record->path.empty()) record->name = FileNameOf(record->path);
  else record->name = f.clsidText;
  record->type = PlaceTypeText(f.place);
  record->maker = f.versionCompany;
  record->description = f.versionDescription;
}

}  // namespace

const wchar_t* PlaceTypeText(Place place) {
  switch (place) {
    case Place::kBrowserHelper: return L"浏览器辅助对象";
    case Place::kToolbar: return L"IE工具栏";
    case Place::kExtension: return L"IE扩展";
    case Place::kUrlSearchHook: return L"URL搜索钩子";
    case Place::kShellExecuteHook: return L"ShellExecute钩子";
    case Place::kActiveX: return L"ActiveX控件";
  }
  // Any other place gives an empty type.
  return L"";
}

LONG PluginTable::Add(const Finding& finding) {
  pluginlib::Bytes16 clsid{}, md5{};
  pluginlib::String path = finding.dllPath.empty() ? finding.registeredPath : finding.dllPath;
  pluginlib::PluginQuery query;
  if (finding.hasClsid) {
    std::memcpy(clsid.data(), &finding.clsid, clsid.size());
    query.clsid = &clsid;
  }
  if (finding.hasMd5) {
    md5 = finding.md5;
    query.md5 = &md5;
  }
  if (!path.empty()) query.path = &path;

  // With no library every plug-in counts as unknown.
  const pluginlib::LookupResult found = m_library ? pluginlib::Lookup(*m_library, query) : pluginlib::LookupResult{};
  LONG number = 0;
  DWORD level = pluginlib::kUnknownLevel;
  if (found.entry) {
    number = found.entry->number;
    level = found.entry->level;
  } else {
    const std::wstring key = UnknownKey(finding);
    auto known = m_unknownNumbers.find(key);
    if (known != m_unknownNumbers.end()) {
      number = known->second;
    } else {
      number = pluginlib::AllocateUnknownNumber();
      // Nothing is stored on failure, so a later Add with the same key tries again.
      if (number == 0) return 0;
      m_unknownNumbers.emplace(key, number);
    }
  }
  // The first finding creates the record; each later one overwrites the shown fields.
  PluginRecord& record = m_records[number];
  record.number = number;
  record.level = level;
  FillFields(finding, found.entry, &record);
  record.findings.push_back(finding);
  return number;
}

const PluginRecord* PluginTable::Find(LONG number) const {
  auto it = m_records.find(number);
  return it == m_records.end() ? nullptr : &it->second;
}

}  // namespace vplug
