// Move-only owners of Windows handles. Each kind names its close function and its empty value, so the type
// says which close runs. Closing keeps the caller's last error intact.
#pragma once

#include <windows.h>
#include <winsvc.h>

namespace RezIru {

template <typename Traits>
class UniqueHandle {
public:
  using T = typename Traits::Type;

  UniqueHandle() = default;
  explicit UniqueHandle(T h) : m_h(h) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& o) noexcept : m_h(o.release()) {}
  UniqueHandle& operator=(UniqueHandle&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  ~UniqueHandle() { reset(); }

  T get() const { return m_h; }
  explicit operator bool() const { return m_h != Traits::Empty(); }

  void reset(T h = Traits::Empty()) {
    if (m_h != Traits::Empty()) {
      DWORD err = GetLastError();
      Traits::Close(m_h);
      SetLastError(err);
    }
    m_h = h;
  }
  // Gives the handle up without closing it (Detach).
  T release() {
    T h = m_h;
    m_h = Traits::Empty();
    return h;
  }
  // For APIs that fill a handle: whatever was held is closed first.
  T* put() {
    reset();
    return &m_h;
  }

private:
  T m_h = Traits::Empty();
};

namespace detail {
struct KernelTraits {
  using Type = HANDLE;
  static HANDLE Empty() { return nullptr; }
  static void Close(HANDLE h) { CloseHandle(h); }
};
struct FileTraits {
  using Type = HANDLE;
  static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { CloseHandle(h); }
};
struct FindTraits {
  using Type = HANDLE;
  static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { FindClose(h); }
};
struct RegKeyTraits {
  using Type = HKEY;
  static HKEY Empty() { return nullptr; }
  static void Close(HKEY h) { RegCloseKey(h); }
};
struct ModuleTraits {
  using Type = HMODULE;
  static HMODULE Empty() { return nullptr; }
  static void Close(HMODULE h) { FreeLibrary(h); }
};
struct GdiTraits {
  using Type = HGDIOBJ;
  static HGDIOBJ Empty() { return nullptr; }
  static void Close(HGDIOBJ h) { DeleteObject(h); }
};
struct IconTraits {
  using Type = HICON;
  static HICON Empty() { return nullptr; }
  static void Close(HICON h) { DestroyIcon(h); }
};
struct LocalTraits {
  using Type = HLOCAL;
  static HLOCAL Empty() { return nullptr; }
  static void Close(HLOCAL h) { LocalFree(h); }
};
struct ServiceTraits {
  using Type = SC_HANDLE;
  static SC_HANDLE Empty() { return nullptr; }
  static void Close(SC_HANDLE h) { CloseServiceHandle(h); }
};
struct SidTraits {
  using Type = PSID;
  static PSID Empty() { return nullptr; }
  static void Close(PSID h) { FreeSid(h); }
};
}  // namespace detail

using KernelHandle = UniqueHandle<detail::KernelTraits>;  // threads, events, processes, tokens: null is empty
using FileHandle = UniqueHandle<detail::FileTraits>;      // CreateFile: INVALID_HANDLE_VALUE is empty
using FindHandle = UniqueHandle<detail::FindTraits>;
using RegKey = UniqueHandle<detail::RegKeyTraits>;
using ModuleHandle = UniqueHandle<detail::ModuleTraits>;
using GdiObject = UniqueHandle<detail::GdiTraits>;
using IconHandle = UniqueHandle<detail::IconTraits>;
using LocalMemory = UniqueHandle<detail::LocalTraits>;  // what the system returns for LocalFree (descriptors)
using ServiceHandle = UniqueHandle<detail::ServiceTraits>;  // the service manager and the services it opens
using AllocatedSid = UniqueHandle<detail::SidTraits>;       // AllocateAndInitializeSid

}  // namespace RezIru
