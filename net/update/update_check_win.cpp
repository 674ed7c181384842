#include "net/update/update_check_win.h"

#include <windows.h>
#include <shellapi.h>
#include <wininet.h>

#include <cstdio>
#include <cstdlib>

#include "net/http_query_win.h"
#include "net/report_inet_win.h"
#include "net/report_servers.h"
#include "net/update/content_paths.h"
#include "net/update/program_head.h"
#include "support/win/handle_win.h"
#include "support/win/internet_handle_win.h"
#include "support/win/module_file_name_win.h"

namespace RezIru {

namespace {

// Connect, send and receive: a server that accepts and then stalls must not hold the window for long.
constexpr DWORD kTimeoutMs = 10000;

constexpr wchar_t kNewerText[] = L"检查到主程序有最新版本,请下载最新版本使用!";
constexpr wchar_t kNewerCaption[] = L"Tessaro";

struct Head {
  unsigned char bytes[kProgramHeadLength];
  size_t length = 0;
};

// A failed option leaves WinINet's default, which is no reason to give up the check.
void SetTimeouts(HINTERNET handle) {
  DWORD timeout = kTimeoutMs;
  for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT})
    InternetSetOptionW(handle, option, &timeout, sizeof timeout);
}

HINTERNET OpenSession() {
  wchar_t agent[32];
  std::swprintf(agent, sizeof agent / sizeof agent[0], L"Tessaro%lX", static_cast<unsigned long>(GetCurrentThreadId()));
  HINTERNET session = InternetOpenW(agent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  // Windows hands the root handle's time-outs down to the request.
  if (session) SetTimeouts(session);
  return session;
}

bool StatusIs200(HINTERNET request) {
  DWORD status = 0;
  return SUCCEEDED(QueryNumber(request, HTTP_QUERY_STATUS_CODE, &status)) && status == 200;
}

// Up to 512 bytes of the answer: the body may come in pieces, so read until the head is whole or the body ends.
bool ReadServedHead(HINTERNET request, Head* head) {
  while (head->length < kProgramHeadLength) {
    DWORD read = 0;
    if (!InternetReadFile(request, head->bytes + head->length, static_cast<DWORD>(kProgramHeadLength - head->length),
                          &read))
      return false;
    if (read == 0) break;
    head->length += read;
  }
  return true;
}

bool FetchHead(const wchar_t* url, Head* head) {
  UrlParts parts;
  if (!SplitUrl(url, 0, &parts)) return false;
  InternetHandle session(OpenSession());
  if (!session) return false;
  InternetHandle connection(
      InternetConnectW(session.get(), parts.host.c_str(), parts.port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection) return false;
  // Wine's WinINet takes only the connect time-out from the root handle, and a request's time-outs from its
  // connection when it is sent: set on the request after that, they never reach the socket, and a body that
  // never comes holds the read until the server gives up.
  SetTimeouts(connection.get());
  InternetHandle request(HttpOpenRequestW(connection.get(), L"GET", parts.path.c_str(), nullptr, nullptr, nullptr,
                                          INTERNET_FLAG_RELOAD | INTERNET_FLAG_KEEP_CONNECTION, 0));
  if (!request || !HttpSendRequestW(request.get(), nullptr, 0, nullptr, 0) || !StatusIs200(request.get()))
    return false;
  // The handles close request first (declared in opening order).
  return ReadServedHead(request.get(), head);
}

bool ReadOwnHead(Head* head) {
  const std::wstring path = ModuleFileName(nullptr);
  if (path.empty()) return false;
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD read = 0;
  if (!ReadFile(file.get(), head->bytes, sizeof head->bytes, &read, nullptr)) return false;
  head->length = read;
  return true;
}

}  // namespace

std::wstring ProgramDownloadUrl() {
  return std::wstring(L"http://") + DownloadServer() + ProgramDownloadPath(ThisBuildArch());
}

bool IsNewerProgramAt(const wchar_t* url) {
  if (!url) return false;
  Head served, own;
  if (!FetchHead(url, &served) || !ReadOwnHead(&own)) return false;
  return IsNewerProgramHead(served.bytes, served.length, own.bytes, own.length, ThisBuildArch());
}

void CheckForUpdate() {
  const std::wstring url = ProgramDownloadUrl();
  if (!IsNewerProgramAt(url.c_str())) return;
  if (MessageBoxW(nullptr, kNewerText, kNewerCaption, MB_ICONQUESTION | MB_OKCANCEL) == IDOK)
    ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  exit(0);
}

}  // namespace RezIru
