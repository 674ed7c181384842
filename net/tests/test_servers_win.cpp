/*
 * Helpers the HTTP tests share to reach the loopback servers started by with-servers. Each
 * server's port comes from an environment variable and becomes a URL or port number, which is
 * empty or 0 when the variable is unset. The file helpers map the vendor server's Unix content and
 * log paths onto Wine's Z: drive. SignServedFolder asks the re-sign service for a new signature.
 * VendorRequestsSince reads the access log from a byte offset, so a test takes the log's length
 * first and later reads only what followed.
 */
#include "net/tests/test_servers_win.h"

#include <cstdio>
#include <vector>

namespace RezIru {
namespace testing_servers {

namespace {

std::wstring LoopbackUrl(const wchar_t* portVariable, const std::wstring& path) {
  std::wstring port = Environment(portVariable);
  return port.empty() ? std::wstring() : L"http://127.0.0.1:" + port + path;
}

}  // namespace

std::wstring Environment(const wchar_t* name) {
  wchar_t value[1024];
  DWORD n = GetEnvironmentVariableW(name, value, 1024);
  // Returns empty when the variable is unset or empty (n is 0). It also returns empty when the
  // value needs 1024 or more characters, because n is then the buffer size required, not a length.
  return (n == 0 || n >= 1024) ? std::wstring() : std::wstring(value, n);
}

std::wstring FaultUrl(const std::wstring& path) { return LoopbackUrl(L"NET_FAULT_PORT", path); }
std::wstring VendorUrl(const std::wstring& path) { return LoopbackUrl(L"NET_VENDOR_PORT", path); }
std::wstring FaultHost() { return L"127.0.0.1"; }
// _wtoi of an empty string yields 0, which the test fixtures reject with ASSERT_NE(0, ...).
INTERNET_PORT FaultPort() { return static_cast<INTERNET_PORT>(_wtoi(Environment(L"NET_FAULT_PORT").c_str())); }
INTERNET_PORT VendorPort() { return static_cast<INTERNET_PORT>(_wtoi(Environment(L"NET_VENDOR_PORT").c_str())); }

std::string PlainText() {
  std::string text;
  char line[40];
  for (int i = 0; i < 2000; ++i) {
    // Each line is 24 characters: 18 of text, five zero-padded digits (7 becomes "00007") and a
    // newline. The 2000 lines give 48000 bytes.
    int n = std::snprintf(line, sizeof(line), "Tessaro test body %05d\n", i);
    text.append(line, static_cast<size_t>(n));
  }
  return text;
}

bool LooksGzipped(const std::string& bytes) {
  // Checks the gzip magic bytes 1F 8B and a length above 18 bytes, the size of a bare gzip header
  // plus trailer.
  return bytes.size() > 18 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
         static_cast<unsigned char>(bytes[1]) == 0x8B;
}

std::wstring VendorContentPath(const std::string& relative) {
  // Wine maps the Unix root to Z:.
  std::wstring path = L"Z:" + Environment(L"NET_VENDOR_CONTENT") + L"/" + std::wstring(relative.begin(), relative.end());
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

bool ReadFileBytes(const std::wstring& path, std::string* bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::string content;
  char chunk[65536];
  DWORD read = 0;
  bool ok = true;
  while ((ok = ReadFile(file, chunk, sizeof(chunk), &read, nullptr) != FALSE) && read > 0) content.append(chunk, read);
  CloseHandle(file);
  // *bytes is replaced only when every read succeeded; the loop ends at a zero-byte read, which
  // means end of file.
  if (ok) bytes->swap(content);
  return ok;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  // Starting at index 3 skips the "Z:\" root. For Z:\a\b\c.txt this creates Z:\a and then Z:\a\b,
  // ignoring failures for folders that already exist.
  for (size_t slash = path.find(L'\\', 3); slash != std::wstring::npos; slash = path.find(L'\\', slash + 1)) {
    CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
  }
  // CREATE_ALWAYS truncates an existing file.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size();
  CloseHandle(file);
  return ok;
}

bool SignServedFolder(const std::wstring& folderAndQuery) {
  const std::wstring port = Environment(L"NET_PUBLISH_PORT");
  if (port.empty()) return false;
  const std::wstring url = L"http://127.0.0.1:" + port + L"/sign/" + folderAndQuery;
  HINTERNET session = InternetOpenW(L"content test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  if (!session) return false;
  bool ok = false;
  // Reload without cache writes makes every call reach the service, even when the same URL was
  // requested before.
  HINTERNET request = InternetOpenUrlW(session, url.c_str(), nullptr, 0,
                                       INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
  if (request) {
    DWORD status = 0, length = sizeof status;
    // Only status 200 counts as success; the body is never read.
    ok = HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr) &&
         status == 200;
    InternetCloseHandle(request);
  }
  InternetCloseHandle(session);
  return ok;
}

std::string VendorAccessLog() {
  std::string log;
  // A missing log gives an empty string, because ReadFileBytes leaves log untouched on failure.
  ReadFileBytes(L"Z:" + Environment(L"NET_VENDOR_ACCESS_LOG"), &log);
  return log;
}

std::vector<std::string> VendorRequestsSince(size_t mark) {
  const std::string log = VendorAccessLog();
  std::vector<std::string> out;
  size_t at = mark;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    // "METHOD\tTARGET\tSTATUS\tBYTES" -> "TARGET STATUS"
    const size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
    if (a != std::string::npos && b != std::string::npos)
      out.push_back(line.substr(a + 1, b - a - 1) + " " + line.substr(b + 1, c == std::string::npos ? c : c - b - 1));
    // Moves past the newline; after the final line this moves past the log's end and stops the
    // loop.
    at = end + 1;
  }
  return out;
}

}  // namespace testing_servers
}  // namespace RezIru
