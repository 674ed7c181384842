// Owners of WinINet handles: one CInetSession holds the whole chain of session, connection and request, and
// closes them request first.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <string>

#include "net/download_sink_win.h"
#include "support/win/internet_handle_win.h"

namespace RezIru {

class CInetHandle {
public:
  CInetHandle() = default;
  CInetHandle(const CInetHandle&) = delete;
  CInetHandle& operator=(const CInetHandle&) = delete;
  virtual ~CInetHandle() { CInetHandle::Close(); }

  // Closes the handle, if any. The last error survives.
  virtual void Close();

  // Takes the handle over (closing any held before).
  void Attach(HINTERNET handle);
  // Gives the handle up without closing it.
  HINTERNET Detach();
  HINTERNET Handle() const { return m_handle.get(); }

private:
  InternetHandle m_handle;
};

class CInetConnection : public CInetHandle {};
class CInetFile : public CInetHandle {};
// One HTTP request handle.
class CInetHttpFile : public CInetFile {};

class CInetHttpConnection : public CInetConnection {
public:
  ~CInetHttpConnection() override { CInetHttpConnection::Close(); }
  void Close() override;

  // Ask the server for a compressed body in HttpGet.
  void SetGzip(BOOL gzip) { m_gzip = gzip; }

  // Streams the body of a GET of path into the sink. S_OK: the body is complete (with gzip asked: and
  // gzip-encoded); S_FALSE: with gzip asked, the body is plain. A status other than 200 gives
  // HttpStatusResult(status) and leaves the sink untouched.
  HRESULT HttpGet(const wchar_t* path, IInetHttpDownloadFile* sink);

  // Sends body to path with the content type; hostHeader, answer and status are optional. Any status but 200
  // gives E_FAIL; answers announced above kMaxPostAnswerLength are refused.
  HRESULT HttpPost(const wchar_t* hostHeader, DWORD timeoutMs, const wchar_t* path, const wchar_t* contentType,
                   const std::string& body, std::string* answer, DWORD* status);

private:
  // Sets the three time-outs and opens a new request for the verb in place of the previous one.
  HRESULT OpenRequest(const wchar_t* verb, const wchar_t* path, DWORD timeoutMs);

  BOOL m_gzip = FALSE;
  CInetHttpFile m_request;
};

class CInetSession : public CInetHandle {
public:
  ~CInetSession() override { CInetSession::Close(); }
  void Close() override;

  // Connects to host:port in place of the previous connection and GETs path into the sink (see HttpGet).
  HRESULT ConnectAndGet(const wchar_t* host, INTERNET_PORT port, const wchar_t* path, IInetHttpDownloadFile* sink,
                        BOOL gzip);

  CInetHttpConnection& Connection() { return m_connection; }

private:
  CInetHttpConnection m_connection;
};

// A new WinINet session with the system's proxy configuration; null on failure (the last error says why).
HINTERNET OpenInternetSession();

}  // namespace RezIru
