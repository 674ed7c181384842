/*
 * Splits a report URL into host, path and port with InternetCrackUrlW. Each part is copied out by
 * the length the call reports, and the output is reset first, so a failure leaves it empty.
 */
#include "net/report_inet_win.h"

#include <vector>

namespace RezIru {

bool SplitUrl(const std::wstring& url, DWORD flags, UrlParts* parts) {
  *parts = UrlParts();
  // No part is longer than the URL; unescaping (ICU_ESCAPE) only shortens.
  const DWORD count = static_cast<DWORD>(url.size() + 1);
  std::vector<wchar_t> host(count), path(count);
  URL_COMPONENTSW c = {};
  c.dwStructSize = sizeof c;
  c.lpszHostName = host.data();
  c.dwHostNameLength = count;
  c.lpszUrlPath = path.data();
  c.dwUrlPathLength = count;
  // On return the lengths count characters without the NUL, so each assign copies exactly its
  // part.
  if (!InternetCrackUrlW(url.c_str(), static_cast<DWORD>(url.size()), flags, &c)) return false;
  parts->host.assign(host.data(), c.dwHostNameLength);
  parts->path.assign(path.data(), c.dwUrlPathLength);
  parts->port = c.nPort;
  return true;
}

}  // namespace RezIru
