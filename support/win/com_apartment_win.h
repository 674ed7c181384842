// COM for the current thread for the life of a scope, undone only when this scope did it (a thread already in
// another apartment model keeps it untouched).
#pragma once

#include <windows.h>
#include <objbase.h>

namespace RezIru {

class ComApartment {
public:
  explicit ComApartment(DWORD model = COINIT_APARTMENTTHREADED) : m_hr(CoInitializeEx(nullptr, model)) {}
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (SUCCEEDED(m_hr)) CoUninitialize();
  }

  // S_OK, S_FALSE (already initialised in this model: still counted), or the failure, e.g. RPC_E_CHANGED_MODE.
  HRESULT Result() const { return m_hr; }

private:
  HRESULT m_hr;
};

}  // namespace RezIru
