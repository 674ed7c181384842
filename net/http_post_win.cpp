/*
 * Sends one POST over the connection's request handle and, when asked, reads the answer into a
 * string. OpenRequest replaces any earlier request of the connection. Headers are then added one
 * by one, and the body goes out inside the HttpSendRequestW call. The answer is read only after a
 * 200, and only up to its announced Content-Length.
 */
#include <new>
#include <string>

#include "net/http_query_win.h"
#include "net/http_result_win.h"
#include "net/inet_handle_win.h"
#include "support/win/result_win.h"

namespace RezIru {

namespace {

void AddHeader(HINTERNET request, const std::wstring& line, DWORD flags) {
  // A header that cannot be added is left out; the server decides whether it can do without.
  HttpAddRequestHeadersW(request, line.c_str(), static_cast<DWORD>(line.size()), flags);
}

}  // namespace

HRESULT CInetHttpConnection::HttpPost(const wchar_t* hostHeader, DWORD timeoutMs, const wchar_t* path,
                                      const wchar_t* contentType, const std::string& body, std::string* answer,
                                      DWORD* status) {
  if (!Handle()) return E_HANDLE;
  if (!path || !contentType) return E_POINTER;
  // HttpSendRequestW takes the body length as a DWORD, so a longer body is refused here rather
  // than cut short by the cast.
  if (body.size() > MAXDWORD) return E_INVALIDARG;
  RETURN_IF_FAILED(OpenRequest(L"POST", path, timeoutMs));
  HINTERNET request = m_request.Handle();
  if (hostHeader) AddHeader(request, std::wstring(L"Host: ") + hostHeader, HTTP_ADDREQ_FLAG_REPLACE);
  // Written by hand from the same byte count that HttpSendRequestW receives.
  AddHeader(request, L"Content-Length: " + std::to_wstring(body.size()), HTTP_ADDREQ_FLAG_ADD);
  AddHeader(request, std::wstring(L"Content-Type: ") + contentType, HTTP_ADDREQ_FLAG_ADD);
  AddHeader(request, L"Accept: */*", HTTP_ADDREQ_FLAG_ADD);
  RETURN_LAST_ERROR_IF_FALSE(HttpSendRequestW(request, nullptr, 0, const_cast<char*>(body.data()),
                                              static_cast<DWORD>(body.size())));

  DWORD code = 0;
  RETURN_IF_FAILED(QueryNumber(request, HTTP_QUERY_STATUS_CODE, &code));
  // The status is handed out before the check, so the caller learns it even when the call gives
  // E_FAIL.
  if (status) *status = code;
  if (code != HTTP_STATUS_OK) return E_FAIL;
  // Without a string for the answer, the body stays unread until the request is closed.
  if (!answer) return S_OK;

  DWORD length = 0;
  RETURN_IF_FAILED(QueryNumber(request, HTTP_QUERY_CONTENT_LENGTH, &length));
  // Checked before the resize, so an answer announced above 0x100000 bytes allocates nothing.
  if (length > kMaxPostAnswerLength) return E_FAIL;
  std::string received;
  try {
    received.resize(length);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // One read may return part of the answer when it arrives in pieces: read until it is whole or ends.
  DWORD total = 0;
  HRESULT hr = S_OK;
  while (total < length) {
    DWORD read = 0;
    // Each read goes straight into the string at offset total and asks only for what is still
    // missing, so nothing is written past length.
    if (!InternetReadFile(request, &received[total], length - total, &read)) {
      hr = LastErrorResult();
      break;
    }
    if (read == 0) {
      hr = kTruncatedBodyResult;
      break;
    }
    total += read;
  }
  // On a read error or an early end, the caller gets the part that arrived with the failing code:
  // 300 of 1000 bytes leave a 300-byte answer and kTruncatedBodyResult.
  received.resize(total);
  answer->swap(received);
  return hr;
}

}  // namespace RezIru
