#include "net/update/url_download_win.h"

#include <urlmon.h>
#include <wininet.h>

#include "support/win/com_apartment_win.h"
#include "support/win/handle_win.h"
#include "support/win/section_lock_win.h"

namespace RezIru {

namespace {

volatile LONG g_stallLimit = 0;

DWORD StallLimit() {
  const LONG limit = InterlockedCompareExchange(&g_stallLimit, 0, 0);
  return limit > 0 ? static_cast<DWORD>(limit) : kDownloadStallMilliseconds;
}

// Counts the time since the last sign of progress. A silent server sends no progress at all, so a watchdog
// thread aborts the binding itself; a slow one gets E_ABORT back from its next progress call.
// It also takes the HTTP status: a server's error page is no file.
class StallWatch : public IBindStatusCallback, public IHttpNegotiate {
public:
  explicit StallWatch(DWORD limit) : m_limit(limit), m_last(GetTickCount()) {
    InitializeCriticalSection(&m_section);
  }
  ~StallWatch() {
    if (m_binding) m_binding->Release();
    DeleteCriticalSection(&m_section);
  }
  StallWatch(const StallWatch&) = delete;
  StallWatch& operator=(const StallWatch&) = delete;

  bool Aborted() {
    SectionLock lock(&m_section);
    return m_aborted;
  }

  // The watchdog's check: true once the binding was aborted.
  bool AbortIfStalled() {
    IBinding* binding = nullptr;
    {
      SectionLock lock(&m_section);
      if (m_aborted) return true;
      if (GetTickCount() - m_last <= m_limit) return false;
      m_aborted = true;
      binding = m_binding;
      if (binding) binding->AddRef();
    }
    // Outside the lock: the abort may call back into this object from either thread.
    if (binding) {
      binding->Abort();
      binding->Release();
    }
    return true;
  }

  // IUnknown: lives on the caller's stack for the length of the download.
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IBindStatusCallback) {
      *out = static_cast<IBindStatusCallback*>(this);
      return S_OK;
    }
    if (riid == IID_IHttpNegotiate) {
      *out = static_cast<IHttpNegotiate*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  STDMETHODIMP OnStartBinding(DWORD, IBinding* binding) override {
    SectionLock lock(&m_section);
    if (binding) {
      binding->AddRef();
      if (m_binding) m_binding->Release();
      m_binding = binding;
    }
    m_last = GetTickCount();
    return S_OK;
  }
  STDMETHODIMP GetPriority(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP OnLowResource(DWORD) override { return S_OK; }
  STDMETHODIMP OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override {
    SectionLock lock(&m_section);
    if (m_aborted || GetTickCount() - m_last > m_limit) {
      m_aborted = true;
      return E_ABORT;
    }
    m_last = GetTickCount();
    return S_OK;
  }
  STDMETHODIMP OnStopBinding(HRESULT, LPCWSTR) override {
    SectionLock lock(&m_section);
    if (m_binding) {
      m_binding->Release();
      m_binding = nullptr;
    }
    return S_OK;
  }
  STDMETHODIMP GetBindInfo(DWORD* flags, BINDINFO*) override {
    // Always from the server: what was cached may be an older set.
    if (flags) *flags |= BINDF_GETNEWESTVERSION | BINDF_NOWRITECACHE | BINDF_PRAGMA_NO_CACHE;
    return S_OK;
  }
  STDMETHODIMP OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return S_OK; }
  STDMETHODIMP OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

  // IHttpNegotiate
  STDMETHODIMP BeginningTransaction(LPCWSTR, LPCWSTR, DWORD, LPWSTR* additionalHeaders) override {
    if (additionalHeaders) *additionalHeaders = nullptr;
    return S_OK;
  }
  STDMETHODIMP OnResponse(DWORD status, LPCWSTR, LPCWSTR, LPWSTR* additionalHeaders) override {
    if (additionalHeaders) *additionalHeaders = nullptr;
    SectionLock lock(&m_section);
    m_status = status;
    return S_OK;
  }

  // The last HTTP status seen; 0 when none came.
  DWORD Status() {
    SectionLock lock(&m_section);
    return m_status;
  }

private:
  CRITICAL_SECTION m_section;
  const DWORD m_limit;
  DWORD m_last;
  IBinding* m_binding = nullptr;
  bool m_aborted = false;
  DWORD m_status = 0;
};

struct Watchdog {
  StallWatch* watch;
  HANDLE done;
};

DWORD WINAPI WatchForStall(void* parameter) {
  Watchdog* dog = static_cast<Watchdog*>(parameter);
  while (WaitForSingleObject(dog->done, 200) == WAIT_TIMEOUT) {
    if (dog->watch->AbortIfStalled()) break;
  }
  return 0;
}

}  // namespace

HRESULT DownloadUrlWithStallLimit(const std::wstring& url, const std::wstring& file) {
  ComApartment com;
  DeleteUrlCacheEntryW(url.c_str());  // fails harmlessly when nothing is cached
  StallWatch watch(StallLimit());
  KernelHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!done) return E_OUTOFMEMORY;
  Watchdog dog = {&watch, done.get()};
  KernelHandle thread(CreateThread(nullptr, 0, WatchForStall, &dog, 0, nullptr));
  if (!thread) return E_OUTOFMEMORY;
  HRESULT hr = URLDownloadToFileW(nullptr, url.c_str(), file.c_str(), 0, &watch);
  SetEvent(done.get());
  WaitForSingleObject(thread.get(), INFINITE);
  if (watch.Aborted()) return E_ABORT;
  if (FAILED(hr)) return hr;
  const DWORD status = watch.Status();
  return status == 200 ? S_OK : kDownloadHttpStatusBase + static_cast<HRESULT>(status);
}

void SetDownloadStallLimitForTesting(DWORD milliseconds) {
  InterlockedExchange(&g_stallLimit, static_cast<LONG>(milliseconds));
}

}  // namespace RezIru
