#include "net/download_win.h"

#include <new>

#include "net/file_sink_win.h"
#include "net/gunzip.h"
#include "net/http_result_win.h"
#include "net/inet_handle_win.h"
#include "net/memory_sink_win.h"
#include "net/zlib_loader_win.h"
#include "support/win/result_win.h"

namespace RezIru {

namespace {

// Host names and paths longer than this make the URL fail to crack.
constexpr DWORD kUrlPartLength = 260;

// Opens a session, cracks url and GETs it into the sink. The session is closed before this returns.
HRESULT Fetch(const wchar_t* url, IInetHttpDownloadFile* sink, BOOL gzip) {
  CInetSession session;
  session.Attach(OpenInternetSession());
  if (!session.Handle()) return E_HANDLE;

  wchar_t host[kUrlPartLength] = {};
  wchar_t path[kUrlPartLength] = {};  // keeps the query: no separate buffer is given for it
  URL_COMPONENTSW parts = {};
  parts.dwStructSize = sizeof(parts);
  parts.lpszHostName = host;
  parts.dwHostNameLength = kUrlPartLength;
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = kUrlPartLength;
  RETURN_LAST_ERROR_IF_FALSE(InternetCrackUrlW(url, 0, ICU_ESCAPE, &parts));
  return session.ConnectAndGet(host, parts.nPort, path, sink, gzip);
}

}  // namespace

HRESULT DownloadUrlToFile(const wchar_t* url, const wchar_t* filePath) {
  if (!url || !filePath) return E_POINTER;
  HANDLE file = CreateFileW(filePath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastErrorResult();
  CInetHttpDownloadFile sink(file);
  HRESULT hr = Fetch(url, &sink, FALSE);
  sink.Close();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT DownloadUrlToMemory(const wchar_t* url, std::string* body) {
  if (!url || !body) return E_POINTER;
  CInetHttpDownloadMemory sink;
  HRESULT hr = Fetch(url, &sink, TRUE);
  if (FAILED(hr)) return hr;
  const char* data = sink.Data();
  const size_t received = static_cast<size_t>(sink.Position());

  if (hr == S_FALSE) {  // sent plain
    try {
      body->assign(data, received);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  InflateEntryPoints zlib;
  if (FAILED(LoadZlib(&zlib))) return E_FAIL;
  if (Gunzip(zlib, data, received, kMaxMemoryBodyLength, body) != GunzipStatus::kOk) return E_FAIL;
  return S_OK;
}

}  // namespace RezIru
