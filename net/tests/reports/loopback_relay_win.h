// A minimal HTTP relay on loopback for the plug-in report tests: it records every request head, forwards each
// request to the vendor server (as a proxy, or in front of it as the report host) and can
//   - demand proxy credentials: a request without the expected Proxy-Authorization gets 407;
//   - hold the first request it forwards until the test releases it, so that reports queue up meanwhile.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace reports_test {

class CLoopbackRelay {
public:
  explicit CLoopbackRelay(unsigned short targetPort);
  CLoopbackRelay(const CLoopbackRelay&) = delete;
  CLoopbackRelay& operator=(const CLoopbackRelay&) = delete;
  ~CLoopbackRelay();  // stops listening, ends every connection, lets a held request go

  // Listens on 127.0.0.1 at a free port. False when that fails.
  bool Start();
  unsigned short Port() const { return m_port; }

  // Requests must carry "Proxy-Authorization: <value>" (for example "Basic dGVzczpwdzE=").
  void RequireProxyAuthorization(const std::string& value) { m_authorization = value; }
  void HoldFirstRequest() { m_hold = true; }
  // Waits until the first request is held (false after timeoutMs), and lets it go.
  bool WaitUntilHeld(DWORD timeoutMs) { return WaitForSingleObject(m_held, timeoutMs) == WAIT_OBJECT_0; }
  void Release() { SetEvent(m_release); }

  // Request heads in arrival order (request line and headers).
  std::vector<std::string> Heads() const;

private:
  void AcceptLoop();
  void Serve(SOCKET client);
  bool Forward(const std::string& head, std::string* answer);

  unsigned short m_targetPort;
  unsigned short m_port = 0;
  SOCKET m_listener = INVALID_SOCKET;
  std::string m_authorization;
  bool m_hold = false;
  bool m_heldOnce = false;
  HANDLE m_held, m_release;
  mutable std::mutex m_mutex;  // guards the members below and m_heldOnce
  std::vector<std::string> m_heads;
  std::vector<SOCKET> m_clients;
  std::vector<std::thread> m_threads;
  std::thread m_acceptor;
};

}  // namespace reports_test
