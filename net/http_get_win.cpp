#include <cwchar>

#include "net/http_query_win.h"
#include "net/http_result_win.h"
#include "net/inet_handle_win.h"
#include "support/win/result_win.h"

namespace RezIru {

namespace {

constexpr DWORD kGetTimeoutMs = 30000;  // connect, send and receive each
constexpr DWORD kReadChunk = 4096;

// True when the answer says Content-Encoding: gzip, in any letter case.
bool IsGzipEncoded(HINTERNET request) {
  wchar_t encoding[32] = {};
  DWORD length = sizeof(encoding) - sizeof(wchar_t);
  if (!HttpQueryInfoW(request, HTTP_QUERY_CONTENT_ENCODING, encoding, &length, nullptr)) return false;
  return _wcsicmp(encoding, L"gzip") == 0;
}

}  // namespace

HRESULT CInetHttpConnection::HttpGet(const wchar_t* path, IInetHttpDownloadFile* sink) {
  if (!Handle()) return E_HANDLE;
  if (!path || !sink) return E_POINTER;
  RETURN_IF_FAILED(OpenRequest(L"GET", path, kGetTimeoutMs));
  HINTERNET request = m_request.Handle();
  if (m_gzip) {
    // Without it the server sends the body plain, which is just as good.
    HttpAddRequestHeadersW(request, L"Accept-Encoding: gzip,deflate", static_cast<DWORD>(-1),
                           HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
  }
  RETURN_LAST_ERROR_IF_FALSE(HttpSendRequestW(request, nullptr, 0, nullptr, 0));

  DWORD status = 0;
  RETURN_IF_FAILED(QueryNumber(request, HTTP_QUERY_STATUS_CODE, &status));
  if (status != HTTP_STATUS_OK) return HttpStatusResult(status);
  // Only answers of announced length are read: without one there is no way to tell a whole body from a cut one.
  DWORD length = 0;
  RETURN_IF_FAILED(QueryNumber(request, HTTP_QUERY_CONTENT_LENGTH, &length));

  // Lengths of 2 GiB and more arrive negative, and both sinks refuse them.
  RETURN_IF_FAILED(sink->SetSize(static_cast<int32_t>(length)));
  RETURN_IF_FAILED(sink->Seek(0, 0));
  BYTE chunk[kReadChunk];
  DWORD received = 0;
  while (received < length) {
    DWORD wanted = length - received < kReadChunk ? length - received : kReadChunk;
    DWORD read = 0;
    RETURN_LAST_ERROR_IF_FALSE(InternetReadFile(request, chunk, wanted, &read));
    if (read == 0) break;  // the server closed early
    if (read > wanted) return E_FAIL;
    RETURN_IF_FAILED(sink->Write(chunk, static_cast<int32_t>(read)));
    received += read;
  }
  RETURN_IF_FAILED(sink->Flush());
  RETURN_IF_FAILED(sink->SetEnd());
  // A cut body is kept as far as it came (the file ends there) but is no success.
  if (received < length) return kTruncatedBodyResult;

  if (!m_gzip) return S_OK;
  return IsGzipEncoded(request) ? S_OK : S_FALSE;
}

}  // namespace RezIru
