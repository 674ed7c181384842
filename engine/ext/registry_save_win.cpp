// Reading registry items into the manifest's model. Sizes come from RegQueryInfoKeyW; a key that changes
// while it is read (ERROR_MORE_DATA) is asked again a few times before the save gives up.
#include "engine/ext/registry_items_win.h"

#include "support/win/handle_win.h"
#include "support/win/result_win.h"

namespace vplug {
namespace {

// How often a key is read again after ERROR_MORE_DATA before the save gives up.
constexpr int kReadAttempts = 4;

// A key or value that is absent at either step is saved as missing, not as an error.
bool IsMissing(LONG err) { return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND; }

HRESULT ReadValues(HKEY key, const ExtString& subkey, std::vector<SavedValue>& out) {
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    DWORD count = 0, maxName = 0, maxData = 0;
    RETURN_IF_REG_FAILED(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                                          &maxName, &maxData, nullptr, nullptr));
    // The reported maxima exclude the terminator, so two units (or bytes) of slack keep the
    // buffers large enough.
    std::vector<wchar_t> name(maxName + 2);
    std::vector<BYTE> data(maxData + 2);
    // Values are gathered locally, so a retried read does not append duplicates to out.
    std::vector<SavedValue> values;
    LONG err = ERROR_SUCCESS;
    for (DWORD i = 0; err == ERROR_SUCCESS; ++i) {
      DWORD nameCount = static_cast<DWORD>(name.size()), type = 0, length = static_cast<DWORD>(data.size());
      err = RegEnumValueW(key, i, name.data(), &nameCount, nullptr, &type, data.data(), &length);
      // nameCount comes back without the terminator and length as the bytes written, so only the
      // stored name and data are kept.
      if (err == ERROR_SUCCESS)
        values.push_back({subkey, ExtString(name.data(), nameCount), type,
                          std::vector<uint8_t>(data.begin(), data.begin() + length)});
    }
    // ERROR_NO_MORE_ITEMS is the normal end of the enumeration.
    if (err == ERROR_NO_MORE_ITEMS) {
      out.insert(out.end(), values.begin(), values.end());
      return S_OK;
    }
    // ERROR_MORE_DATA means a value grew after the size query; the loop asks for fresh sizes and
    // reads every value again.
    if (err != ERROR_MORE_DATA) return HRESULT_FROM_WIN32(err);
  }
  return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
}

HRESULT ReadSubkeyNames(HKEY key, std::vector<std::wstring>& names) {
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    DWORD maxName = 0;
    RETURN_IF_REG_FAILED(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, &maxName, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr));
    std::vector<wchar_t> name(maxName + 2);
    std::vector<std::wstring> found;
    LONG err = ERROR_SUCCESS;
    for (DWORD i = 0; err == ERROR_SUCCESS; ++i) {
      DWORD nameCount = static_cast<DWORD>(name.size());
      err = RegEnumKeyExW(key, i, name.data(), &nameCount, nullptr, nullptr, nullptr, nullptr);
      if (err == ERROR_SUCCESS) found.emplace_back(name.data(), nameCount);
    }
    if (err == ERROR_NO_MORE_ITEMS) {
      // names is replaced only after a complete enumeration.
      names.swap(found);
      return S_OK;
    }
    if (err != ERROR_MORE_DATA) return HRESULT_FROM_WIN32(err);
  }
  return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
}

HRESULT SaveTree(HKEY key, const ExtString& relative, REGSAM view, SavedItem& saved) {
  // Each key's relative path is recorded before its children's ("" for the item's key itself). For
  // example, "A" comes before "A\B", so a restore can create parents first and empty keys come
  // back too.
  saved.subkeys.push_back(relative);
  RETURN_IF_FAILED(ReadValues(key, relative, saved.values));
  std::vector<std::wstring> children;
  RETURN_IF_FAILED(ReadSubkeyNames(key, children));
  for (const std::wstring& child : children) {
    RezIru::RegKey sub;
    // Children are opened in the same view as the item.
    RETURN_IF_REG_FAILED(RegOpenKeyExW(key, child.c_str(), 0, KEY_READ | view, sub.put()));
    // Relative paths grow with the depth: child "B" of "A" becomes "A\B".
    RETURN_IF_FAILED(SaveTree(sub.get(), relative.empty() ? child : relative + L"\\" + child, view, saved));
  }
  return S_OK;
}

HRESULT SaveValue(HKEY key, SavedItem& saved) {
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    DWORD type = 0, length = 0;
    LONG err = RegQueryValueExW(key, saved.valueName.c_str(), nullptr, &type, nullptr, &length);
    // present stays false for a value that is not there.
    if (IsMissing(err)) return S_OK;
    RETURN_IF_REG_FAILED(err);
    std::vector<uint8_t> data(length);
    err = RegQueryValueExW(key, saved.valueName.c_str(), nullptr, &type, data.data(), &length);
    // The value grew between the two queries; it is asked for again with the new size.
    if (err == ERROR_MORE_DATA) continue;
    if (IsMissing(err)) return S_OK;
    RETURN_IF_REG_FAILED(err);
    data.resize(length);
    saved.present = true;
    // A single value has no subkey; its relative path is empty.
    saved.values.push_back({ExtString(), saved.valueName, type, std::move(data)});
    return S_OK;
  }
  return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
}

}  // namespace

HKEY HiveRoot(uint32_t hive) {
  return hive == 1 ? HKEY_LOCAL_MACHINE : hive == 2 ? HKEY_CURRENT_USER : nullptr;
}

// View 0 adds no flag, so the process's default view is used.
REGSAM ViewFlag(uint32_t view) { return view == 1 ? KEY_WOW64_64KEY : view == 2 ? KEY_WOW64_32KEY : 0; }

HRESULT SaveRegistryItem(const ExtRegistryItem& item, SavedItem& saved) {
  // The item is built in a local copy and moved into saved only on success; a failed save leaves
  // saved untouched.
  SavedItem out;
  out.wholeKey = item.wholeKey != FALSE;
  out.hive = item.hive;
  out.view = item.view;
  out.keyPath = item.keyPath;
  if (!out.wholeKey) out.valueName = item.valueName;
  REGSAM view = ViewFlag(item.view);
  RezIru::RegKey key;
  LONG err = RegOpenKeyExW(HiveRoot(item.hive), item.keyPath, 0, KEY_READ | view, key.put());
  // A missing key saves the item as not present, both for a whole key and for a value in it.
  if (!IsMissing(err)) {
    RETURN_IF_REG_FAILED(err);
    if (out.wholeKey) {
      // A whole key counts as present once it opens, even when it holds nothing.
      out.present = true;
      RETURN_IF_FAILED(SaveTree(key.get(), ExtString(), view, out));
    } else {
      RETURN_IF_FAILED(SaveValue(key.get(), out));
    }
  }
  saved = std::move(out);
  return S_OK;
}

}  // namespace vplug
