/*
 * CInetHandle keeps one HINTERNET, and each derived Close shuts the child handle it owns before
 * its own, so a session closes request, connection, session in turn. OpenRequest and ConnectAndGet
 * drop the previous child before opening a new one, so a connection holds at most one request and
 * a session at most one connection.
 */
#include "net/inet_handle_win.h"

#include "support/win/result_win.h"

namespace RezIru {

void CInetHandle::Close() { m_handle.reset(); }

void CInetHandle::Attach(HINTERNET handle) { m_handle.reset(handle); }

HINTERNET CInetHandle::Detach() { return m_handle.release(); }

void CInetHttpConnection::Close() {
  // The request goes first, since it was opened from this connection's handle.
  m_request.Close();
  CInetHandle::Close();
}

void CInetSession::Close() {
  m_connection.Close();
  CInetHandle::Close();
}

HRESULT CInetHttpConnection::OpenRequest(const wchar_t* verb, const wchar_t* path, DWORD timeoutMs) {
  // Failed time-outs leave WinINet's defaults, which still end a stalled transfer.
  InternetSetOptionW(Handle(), INTERNET_OPTION_CONNECT_TIMEOUT, &timeoutMs, sizeof(timeoutMs));
  InternetSetOptionW(Handle(), INTERNET_OPTION_SEND_TIMEOUT, &timeoutMs, sizeof(timeoutMs));
  InternetSetOptionW(Handle(), INTERNET_OPTION_RECEIVE_TIMEOUT, &timeoutMs, sizeof(timeoutMs));
  // The old request is closed before the new open, so a failed open leaves the connection with
  // none.
  m_request.Close();
  HINTERNET request =
      HttpOpenRequestW(Handle(), verb, path, nullptr, nullptr, nullptr, INTERNET_FLAG_EXISTING_CONNECT, 1);
  if (!request) return LastErrorResult();
  m_request.Attach(request);
  return S_OK;
}

HRESULT CInetSession::ConnectAndGet(const wchar_t* host, INTERNET_PORT port, const wchar_t* path,
                                    IInetHttpDownloadFile* sink, BOOL gzip) {
  if (!Handle()) return E_HANDLE;
  if (!host || !path) return E_POINTER;
  // The old connection and its request are closed before InternetConnectW, so a failed connect
  // leaves the session with no connection.
  m_connection.Close();
  HINTERNET connection =
      InternetConnectW(Handle(), host, port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  if (!connection) return LastErrorResult();
  m_connection.Attach(connection);
  // The gzip choice stays on the connection until the next ConnectAndGet sets it again.
  m_connection.SetGzip(gzip);
  return m_connection.HttpGet(path, sink);
}

// The returned handle is owned by nobody; the caller closes it or gives it to an owner through
// Attach.
HINTERNET OpenInternetSession() {
  return InternetOpenW(L"Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)", INTERNET_OPEN_TYPE_PRECONFIG,
                       nullptr, nullptr, 0);
}

}  // namespace RezIru
