#include "sysfile/signature_test_win.h"

#include <windows.h>
#include <softpub.h>
#include <wintrust.h>

#include <vector>

#include "support/win/handle_win.h"

namespace sysfile {
namespace {

using AcquireContextFn = BOOL(WINAPI*)(HANDLE*, const GUID*, DWORD);
using ReleaseContextFn = BOOL(WINAPI*)(HANDLE, DWORD);
using CalcHashFn = BOOL(WINAPI*)(HANDLE, DWORD*, BYTE*, DWORD);
using EnumCatalogFn = HANDLE(WINAPI*)(HANDLE, BYTE*, DWORD, DWORD, HANDLE*);
using ReleaseCatalogFn = BOOL(WINAPI*)(HANDLE, HANDLE, DWORD);
using VerifyTrustFn = LONG(WINAPI*)(HWND, GUID*, LPVOID);

// The six functions, looked up once; the library stays loaded for the life of the process.
struct WinTrust {
  AcquireContextFn acquire = nullptr;
  ReleaseContextFn release = nullptr;
  CalcHashFn calcHash = nullptr;
  EnumCatalogFn enumCatalog = nullptr;
  ReleaseCatalogFn releaseCatalog = nullptr;
  VerifyTrustFn verify = nullptr;
  bool complete = false;

  WinTrust() {
    // From the system folder by full path: a WINTRUST.DLL beside the program must not answer for it.
    wchar_t folder[MAX_PATH];
    const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH - 16) return;
    HMODULE module = LoadLibraryW((std::wstring(folder, n) + L"\\WINTRUST.DLL").c_str());
    if (!module) return;
    complete = Find(module, "CryptCATAdminAcquireContext", &acquire) &&
               Find(module, "CryptCATAdminReleaseContext", &release) &&
               Find(module, "CryptCATAdminCalcHashFromFileHandle", &calcHash) &&
               Find(module, "CryptCATAdminEnumCatalogFromHash", &enumCatalog) &&
               Find(module, "CryptCATAdminReleaseCatalogContext", &releaseCatalog) &&
               Find(module, "WinVerifyTrust", &verify);
  }

  template <typename Fn>
  static bool Find(HMODULE module, const char* name, Fn* fn) {
    *fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return *fn != nullptr;
  }
};

const WinTrust& Library() {
  static const WinTrust library;  // thread-safe initialisation: once per process
  return library;
}

// The embedded signature: verify (state action 1), then close the state (2). State action 3 alone would ask
// nothing on Wine, which answers it with success for any path, even a missing one; on Windows the verdict of
// verify is the same.
bool HasValidEmbeddedSignature(const WinTrust& trust, const std::wstring& path) {
  WINTRUST_FILE_INFO file = {};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = path.c_str();
  WINTRUST_DATA data = {};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG verdict = trust.verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  trust.verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return verdict == ERROR_SUCCESS;
}

// The file's hash in any catalog of the system.
bool IsInACatalog(const WinTrust& trust, HANDLE admin, const std::wstring& path) {
  RezIru::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
  if (!file) return false;
  std::vector<BYTE> hash(20);
  // Grown to the size the function returns: Windows fails with ERROR_INSUFFICIENT_BUFFER, Wine returns TRUE
  // with error 122 and the larger size; either way a returned size above the buffer means "again".
  for (int round = 0; round < 4; ++round) {
    DWORD size = static_cast<DWORD>(hash.size());
    SetLastError(ERROR_SUCCESS);
    const BOOL ok = trust.calcHash(file.get(), &size, hash.data(), 0);
    if (size > hash.size() && size <= 1024) {
      hash.resize(size);
      continue;
    }
    if (!ok || GetLastError() == ERROR_INSUFFICIENT_BUFFER || size == 0) return false;
    HANDLE catalog = trust.enumCatalog(admin, hash.data(), size, 0, nullptr);
    if (!catalog) return false;
    trust.releaseCatalog(admin, catalog, 0);
    return true;
  }
  return false;
}

class SystemTest final : public ISignatureTest {
public:
  bool IsSigned(const std::wstring& path) override {
    const WinTrust& trust = Library();
    if (!trust.complete) return false;
    HANDLE admin = nullptr;
    if (!trust.acquire(&admin, nullptr, 0)) return false;
    const bool signedFile = HasValidEmbeddedSignature(trust, path) || IsInACatalog(trust, admin, path);
    trust.release(admin, 0);
    return signedFile;
  }
};

}  // namespace

ISignatureTest& SystemSignatureTest() {
  static SystemTest test;
  return test;
}

}  // namespace sysfile
