// ScanPlugins: walks every place a browser plug-in registers itself (registration.h), in each hive and view,
// and reports one finding per registration. Keys are enumerated first and then looked at, so that a plug-in
// that changes the registry during the scan cannot make the walk skip or repeat items.
//
// Views. HKLM\Software is redirected for 32-bit programs on 64-bit Windows, so every HKLM place is read in
// both views and each finding resolves its CLSID in its own view. HKCU\Software (outside Classes) is one key
// for both (measured under Wine as well), so each HKCU place is read once, and a CLSID found there is resolved
// in each view: one finding per view that registers the class, or one in the 64-bit view when none does.
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "engine/scan/class_registry_win.h"
#include "engine/scan/clsid_text.h"
#include "engine/scan/dll_locator_win.h"
#include "engine/scan/file_facts_win.h"
#include "engine/scan/registration_win.h"
#include "engine/scan/registry_text_win.h"
#include "engine/scan/scan_places_win.h"
#include "engine/scan/server_path.h"
#include "support/wow64_win.h"

namespace vplug {
namespace {

struct ViewSpec {
  View view;
  REGSAM flag;
};

std::vector<ViewSpec> ViewsOfThisWindows() {
  if (RezIru::g_isWow64) return {{View::k64, KEY_WOW64_64KEY}, {View::k32, KEY_WOW64_32KEY}};
  return {{View::kNative, 0}};
}

HKEY RootOf(Hive hive) { return hive == Hive::kMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

std::wstring DisplayPath(Hive hive, const std::wstring& keyPath) {
  return (hive == Hive::kMachine ? L"HKEY_LOCAL_MACHINE\\" : L"HKEY_CURRENT_USER\\") + keyPath;
}

// Names of the subkeys or values of a key, read before any of them is looked at. A name longer than 255
// units cannot be a CLSID, and no key name is longer: such a value name is skipped.
template <typename Enumerate>
std::vector<std::wstring> Names(Enumerate enumerate) {
  std::vector<std::wstring> names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD count = 256;
    LONG err = enumerate(i, name, &count);
    if (err == ERROR_MORE_DATA) continue;
    if (err != ERROR_SUCCESS) break;
    names.emplace_back(name, count);
  }
  return names;
}

std::vector<std::wstring> SubKeyNames(HKEY key) {
  return Names([key](DWORD i, wchar_t* name, DWORD* count) {
    return RegEnumKeyExW(key, i, name, count, nullptr, nullptr, nullptr, nullptr);
  });
}

std::vector<std::wstring> ValueNames(HKEY key) {
  return Names([key](DWORD i, wchar_t* name, DWORD* count) {
    return RegEnumValueW(key, i, name, count, nullptr, nullptr, nullptr, nullptr);
  });
}

bool ParseClsid(const std::wstring& text, GUID* clsid) {
  pluginlib::Bytes16 bytes;
  if (!ParseClsidText(text.data(), text.size(), &bytes)) return false;
  static_assert(sizeof(GUID) == 16, "GUID layout");
  memcpy(clsid, bytes.data(), sizeof(GUID));
  return true;
}

class Scanner {
public:
  explicit Scanner(ScanSink& sink) : m_sink(sink), m_views(ViewsOfThisWindows()) {
    for (const ViewSpec& v : m_views) m_classes.emplace_back(v.view, v.flag);
  }

  // False when a stop was requested.
  bool ScanPlace(const PlaceSpec& place, Hive hive) {
    // HKLM: each view on its own; HKCU: the one shared key, its classes resolved in every view.
    if (hive == Hive::kMachine) {
      for (size_t i = 0; i < m_views.size(); ++i)
        if (!ScanKey(place, hive, m_views[i], {i})) return false;
      return true;
    }
    std::vector<size_t> all;
    for (size_t i = 0; i < m_views.size(); ++i) all.push_back(i);
    return ScanKey(place, hive, m_views[0], all);
  }

private:
  bool ScanKey(const PlaceSpec& place, Hive hive, const ViewSpec& open, const std::vector<size_t>& resolveIn) {
    if (m_sink.StopRequested()) return false;
    RezIru::RegKey key;
    if (RegOpenKeyExW(RootOf(hive), place.keyPath, 0, KEY_READ | open.flag, key.put()) != ERROR_SUCCESS)
      return true;  // nothing registered here
    if (place.kind == PlaceKind::kValuesNamedByClsid) {
      for (const std::wstring& name : ValueNames(key.get())) {
        GUID clsid;
        if (!ParseClsid(name, &clsid)) continue;  // layout and state values live beside the CLSIDs
        if (m_sink.StopRequested()) return false;
        RegistryItem hook{hive, open.view, place.keyPath, name, false};
        m_sink.OnScanning(DisplayPath(hive, hook.keyPath) + L"\\" + name);
        ReportClass(place.place, hook, name, resolveIn);
      }
      return true;
    }
    for (const std::wstring& name : SubKeyNames(key.get())) {
      if (m_sink.StopRequested()) return false;
      RegistryItem hook{hive, open.view, std::wstring(place.keyPath) + L"\\" + name, std::wstring(), true};
      m_sink.OnScanning(DisplayPath(hive, hook.keyPath));
      if (place.kind == PlaceKind::kExtensionKeys) {
        ReportExtension(key.get(), name, hook, resolveIn);
      } else {
        ReportClass(place.place, hook, name, resolveIn);
      }
    }
    return true;
  }

  // IE extensions name a COM object (ClsidExtension) or a program to run (Exec).
  void ReportExtension(HKEY parent, const std::wstring& name, const RegistryItem& hook,
                       const std::vector<size_t>& resolveIn) {
    RezIru::RegKey key;
    RegistryText clsid, exec;
    if (RegOpenKeyExW(parent, name.c_str(), 0, KEY_QUERY_VALUE, key.put()) == ERROR_SUCCESS) {
      if (SUCCEEDED(ReadRegistryText(key.get(), L"ClsidExtension", &clsid))) {
        std::wstring text = ExtractServerPath(clsid.text.data(), clsid.text.size());  // trims blanks and quotes
        GUID parsed;
        if (ParseClsid(text, &parsed)) return ReportClass(Place::kExtension, hook, text, resolveIn);
      }
      ReadRegistryText(key.get(), L"Exec", &exec);
    }
    Finding finding = NewFinding(Place::kExtension, hook, m_views[resolveIn[0]].view);
    finding.registeredPath = exec.text;
    AddFile(&finding);
    m_sink.OnFinding(finding);
  }

  void ReportClass(Place place, const RegistryItem& hook, const std::wstring& clsidText,
                   const std::vector<size_t>& resolveIn) {
    bool reported = false;
    for (size_t i : resolveIn) {
      Finding finding = NewFinding(place, hook, m_views[i].view);
      finding.hasClsid = ParseClsid(clsidText, &finding.clsid);
      if (finding.hasClsid) finding.clsidText = clsidText;
      RegistryText server;
      if (!finding.hasClsid || !m_classes[i].Resolve(clsidText, &finding.classKey, &server)) continue;
      finding.registeredPath = server.text;
      AddFile(&finding);
      m_sink.OnFinding(finding);
      reported = true;
    }
    if (reported) return;
    // Registered with no class behind it (or no CLSID): still a registration, in the first view.
    Finding finding = NewFinding(place, hook, m_views[resolveIn[0]].view);
    finding.hasClsid = ParseClsid(clsidText, &finding.clsid);
    if (finding.hasClsid) finding.clsidText = clsidText;
    m_sink.OnFinding(finding);
  }

  static Finding NewFinding(Place place, const RegistryItem& hook, View view) {
    Finding finding;
    finding.place = place;
    finding.view = view;
    finding.hook = hook;
    finding.hook.view = view;  // an HKCU key is the same in both views: name it in the finding's
    return finding;
  }

  void AddFile(Finding* finding) {
    LocatedDll dll = m_locator.Locate(finding->registeredPath, finding->view);
    finding->dllPath = dll.dllPath;
    if (!dll.openable) return;
    // Several registrations often name one DLL: read each file once per scan.
    std::wstring cacheKey = dll.dllPath;
    CharLowerBuffW(&cacheKey[0], static_cast<DWORD>(cacheKey.size()));
    cacheKey += dll.noRedirection ? L"|64" : L"|";
    auto found = m_files.find(cacheKey);
    if (found == m_files.end()) found = m_files.emplace(cacheKey, ReadFileFacts(dll.dllPath, dll.noRedirection)).first;
    const FileFacts& facts = found->second;
    finding->isRegularFile = facts.isRegularFile;
    finding->hasMd5 = facts.hasMd5;
    finding->md5 = facts.md5;
    finding->versionCompany = facts.company;
    finding->versionDescription = facts.description;
    finding->versionProduct = facts.product;
  }

  ScanSink& m_sink;
  std::vector<ViewSpec> m_views;
  std::vector<ClassRegistry> m_classes;  // per view, in m_views' order
  DllLocator m_locator;
  std::map<std::wstring, FileFacts> m_files;
};

}  // namespace

HRESULT ScanPlugins(ScanSink& sink) {
  try {
    Scanner scanner(sink);
    for (const PlaceSpec& place : kScanPlaces)
      for (Hive hive : {Hive::kMachine, Hive::kUser})
        if ((place.hives & HiveBit(hive)) && !scanner.ScanPlace(place, hive)) return S_FALSE;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;  // nothing throws past the engine's boundary
  }
}

}  // namespace vplug
