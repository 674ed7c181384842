// A browser helper seeded for a test: its registration, its class key tree (values of several types, one
// stored without the terminator its type suggests), a toolbar-style value beside a value that must stay, and
// its DLL file. Everything lives under names of the test's own and is deleted when the object goes.
#pragma once

#include "engine/ext/tests/companion_win.h"

namespace exttest {

constexpr wchar_t kWorkFolder[] = L"C:\\tessaro-ext-test\\";
constexpr wchar_t kBhoRoot[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\";
constexpr wchar_t kClassRoot[] = L"Software\\Classes\\CLSID\\";
constexpr wchar_t kToolbarKey[] = L"Software\\TessaroExtTest\\Toolbar";

struct SeededPlugin {
  std::wstring clsid, bhoKey, classKey, dllPath;
  REGSAM view;
  std::vector<BYTE> dllBytes;

  SeededPlugin(int serial, REGSAM viewFlag = 0) : view(viewFlag) {
    wchar_t text[64];
    swprintf(text, 64, L"{7e57e070-0000-4c11-8a00-%012d}", serial);
    clsid = text;
    bhoKey = kBhoRoot + clsid;
    classKey = kClassRoot + clsid;
    CreateDirectoryW(kWorkFolder, nullptr);
    dllPath = std::wstring(kWorkFolder) + L"bho-" + std::to_wstring(serial) + L".dll";
    for (int i = 0; i < 3000; ++i) dllBytes.push_back(static_cast<BYTE>(i * 7 + serial));
    WriteFileBytes(dllPath, dllBytes);

    SetValue(HKEY_LOCAL_MACHINE, bhoKey, L"NoExplorer", REG_DWORD, {1, 0, 0, 0}, view);
    SetValue(HKEY_LOCAL_MACHINE, classKey, L"", REG_SZ, Bytes(L"Clicker Helper"), view);
    SetValue(HKEY_LOCAL_MACHINE, classKey + L"\\InprocServer32", L"", REG_EXPAND_SZ, Bytes(dllPath), view);
    SetValue(HKEY_LOCAL_MACHINE, classKey + L"\\InprocServer32", L"ThreadingModel", REG_SZ, Bytes(L"Apartment"), view);
    SetValue(HKEY_LOCAL_MACHINE, classKey, L"Blob", REG_BINARY, {0, 1, 0xFF, 0, 0x7F, 0x80}, view);
    SetValue(HKEY_LOCAL_MACHINE, classKey, L"List", REG_MULTI_SZ, Bytes(std::wstring(L"one\0two\0\0", 9), true), view);
    SetValue(HKEY_LOCAL_MACHINE, classKey, L"Unterminated", REG_SZ, Bytes(L"abc", true), view);
    SetValue(HKEY_LOCAL_MACHINE, classKey, L"Empty", REG_BINARY, {}, view);
    SetValue(HKEY_LOCAL_MACHINE, classKey + L"\\Implemented Categories\\{00021494-0000-0000-C000-000000000046}",
             L"", REG_SZ, Bytes(L""), view);
    SetValue(HKEY_CURRENT_USER, kToolbarKey, clsid.c_str(), REG_BINARY, {9, 8, 7});
    SetValue(HKEY_CURRENT_USER, kToolbarKey, L"Keep", REG_DWORD, {2, 0, 0, 0});
  }

  ~SeededPlugin() {
    DeleteTree(HKEY_LOCAL_MACHINE, bhoKey, view);
    DeleteTree(HKEY_LOCAL_MACHINE, classKey, view);
    DeleteTree(HKEY_CURRENT_USER, L"Software\\TessaroExtTest");
    DeleteFileW(dllPath.c_str());
  }

  DWORD ViewNumber() const { return view == KEY_WOW64_32KEY ? 2 : view == KEY_WOW64_64KEY ? 1 : 0; }

  // The three items the engine would pass: the registration, the class key, the toolbar value.
  std::vector<ExtRegistryItem> Items() const {
    return {{1, ViewNumber(), bhoKey.c_str(), nullptr, TRUE},
            {1, ViewNumber(), classKey.c_str(), nullptr, TRUE},
            {2, 0, kToolbarKey, clsid.c_str(), FALSE}};
  }

  ExtRemoval Removal(const std::vector<ExtRegistryItem>& items, BOOL deleteDll = TRUE) const {
    return {sizeof(ExtRemoval), -42, L"Trojan.Synthetic.Clicker", dllPath.c_str(), deleteDll, items.data(),
            static_cast<DWORD>(items.size()), ViewNumber()};
  }

  // Removes through the companion; result is filled as the export fills it.
  HRESULT Remove(const std::vector<ExtRegistryItem>& items, ExtRemovalResult& result, BOOL deleteDll = TRUE) const {
    ExtRemoval removal = Removal(items, deleteDll);
    result = {};
    return Companion::Get().remove(&removal, &result);
  }

  KeyTree BhoTree() const { return Tree(HKEY_LOCAL_MACHINE, bhoKey, view); }
  KeyTree ClassTree() const { return Tree(HKEY_LOCAL_MACHINE, classKey, view); }
};

}  // namespace exttest
