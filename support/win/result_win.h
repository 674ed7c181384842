// HRESULT-style results between subsystems, and the one place that turns a Win32 failure into a code.
#pragma once

#include <windows.h>

namespace RezIru {

// The last error as a failure code; never success, even when the failing call left the last error at 0.
inline HRESULT LastErrorResult() {
  DWORD err = GetLastError();
  return err == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(err);
}

inline HRESULT Win32Result(LONG err) { return err == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(err); }

}  // namespace RezIru

// Early returns, each named after the convention of the call it wraps.
#define RETURN_IF_FAILED(expr)                  \
  do {                                          \
    HRESULT hr_ = (expr);                       \
    if (FAILED(hr_)) return hr_;                \
  } while (0)
#define RETURN_LAST_ERROR_IF_FALSE(expr)                      \
  do {                                                        \
    if (!(expr)) return ::RezIru::LastErrorResult();          \
  } while (0)
#define RETURN_IF_REG_FAILED(expr)                                  \
  do {                                                              \
    LONG err_ = (expr);                                             \
    if (err_ != ERROR_SUCCESS) return HRESULT_FROM_WIN32(err_);     \
  } while (0)
