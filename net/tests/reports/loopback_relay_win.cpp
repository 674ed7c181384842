#include "net/tests/reports/loopback_relay_win.h"

#include <ws2tcpip.h>

namespace reports_test {
namespace {

bool SendAll(SOCKET s, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    int n = send(s, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads up to the blank line that ends a request head (GET requests carry no body). False at the end of the
// connection or past 64 KiB.
bool ReadHead(SOCKET s, std::string* head) {
  head->clear();
  char c;
  while (head->size() < 65536) {
    if (recv(s, &c, 1, 0) != 1) return false;
    *head += c;
    if (head->size() >= 4 && head->compare(head->size() - 4, 4, "\r\n\r\n") == 0) return true;
  }
  return false;
}

bool HasHeader(const std::string& head, const std::string& line) {
  return head.find("\r\n" + line + "\r\n") != std::string::npos;
}

// The head for the server: its connection and proxy headers dropped, "Connection: close" added, so that the
// server's answer ends with the connection.
std::string UpstreamHead(const std::string& head) {
  std::string out;
  size_t start = 0;
  for (size_t end; (end = head.find("\r\n", start)) != std::string::npos && end > start; start = end + 2) {
    std::string line = head.substr(start, end - start);
    std::string lower;
    for (char ch : line) lower += static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    if (lower.rfind("connection:", 0) == 0 || lower.rfind("proxy-", 0) == 0) continue;
    out += line + "\r\n";
  }
  return out + "Connection: close\r\n\r\n";
}

}  // namespace

CLoopbackRelay::CLoopbackRelay(unsigned short targetPort)
    : m_targetPort(targetPort), m_held(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_release(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
}

CLoopbackRelay::~CLoopbackRelay() {
  SetEvent(m_release);
  if (m_listener != INVALID_SOCKET) closesocket(m_listener);  // ends accept()
  if (m_acceptor.joinable()) m_acceptor.join();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Ends a recv() that waits for a next request on a connection that the client keeps (Wine's WinINet keeps
    // idle connections for a minute; shutdown() does not wake the reader there).
    for (SOCKET& s : m_clients) {
      if (s != INVALID_SOCKET) closesocket(s);
      s = INVALID_SOCKET;
    }  // ends a recv() that waits for the next request
  }
  for (std::thread& t : m_threads) t.join();
  CloseHandle(m_held);
  CloseHandle(m_release);
  WSACleanup();
}

bool CLoopbackRelay::Start() {
  m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (m_listener == INVALID_SOCKET) return false;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_listener, 16) != 0 ||
      getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return false;
  m_port = ntohs(address.sin_port);
  m_acceptor = std::thread(&CLoopbackRelay::AcceptLoop, this);
  return true;
}

std::vector<std::string> CLoopbackRelay::Heads() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_heads;
}

void CLoopbackRelay::AcceptLoop() {
  for (;;) {
    SOCKET client = accept(m_listener, nullptr, nullptr);
    if (client == INVALID_SOCKET) return;  // the listener was closed
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clients.push_back(client);
    m_threads.emplace_back(&CLoopbackRelay::Serve, this, client);
  }
}

void CLoopbackRelay::Serve(SOCKET client) {
  std::string head;
  while (ReadHead(client, &head)) {
    bool hold = false, authorized = false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_heads.push_back(head);
      authorized = m_authorization.empty() || HasHeader(head, "Proxy-Authorization: " + m_authorization);
      if (m_hold && !m_heldOnce && authorized) hold = m_heldOnce = true;
    }
    if (!authorized) {
      // The connection stays open for the retry with credentials.
      if (!SendAll(client, "HTTP/1.1 407 Proxy Authentication Required\r\n"
                           "Proxy-Authenticate: Basic realm=\"relay\"\r\nContent-Length: 0\r\n\r\n"))
        break;
      continue;
    }
    if (hold) {
      SetEvent(m_held);
      WaitForSingleObject(m_release, 120000);
    }
    std::string answer;
    if (!Forward(head, &answer)) answer = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
    // The server's answer ends with its connection, and so does this one.
    SendAll(client, answer);
    break;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  for (SOCKET& s : m_clients) {
    if (s == client) {  // not yet closed by the destructor
      shutdown(client, SD_SEND);
      closesocket(client);
      s = INVALID_SOCKET;
    }
  }
}

bool CLoopbackRelay::Forward(const std::string& head, std::string* answer) {
  SOCKET server = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (server == INVALID_SOCKET) return false;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(m_targetPort);
  DWORD timeoutMs = 60000;
  setsockopt(server, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs);
  bool ok = connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            SendAll(server, UpstreamHead(head));
  char buffer[4096];
  for (int n; ok && (n = recv(server, buffer, sizeof buffer, 0)) > 0;) answer->append(buffer, static_cast<size_t>(n));
  closesocket(server);
  return ok && !answer->empty();
}

}  // namespace reports_test
