// Response header queries shared by the GET and the POST.
#pragma once

#include <windows.h>
#include <wininet.h>

#include "support/win/result_win.h"

namespace RezIru {

// A numeric response header such as HTTP_QUERY_STATUS_CODE or HTTP_QUERY_CONTENT_LENGTH. A missing header fails
// with the query's error (ERROR_HTTP_HEADER_NOT_FOUND).
inline HRESULT QueryNumber(HINTERNET request, DWORD query, DWORD* value) {
  DWORD length = sizeof(*value);
  RETURN_LAST_ERROR_IF_FALSE(HttpQueryInfoW(request, query | HTTP_QUERY_FLAG_NUMBER, value, &length, nullptr));
  return S_OK;
}

}  // namespace RezIru
