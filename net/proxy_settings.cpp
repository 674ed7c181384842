/*
 * Turns the Proxy section into ProxySettings and those into a session plan. Mode 0 returns before
 * any other key is read and plans a direct session. Mode 2 reads host and port and plans a named
 * proxy. Any other mode uses the system's configuration, and credentials apply in both non-direct
 * cases.
 */
#include "net/proxy_settings.h"

namespace RezIru {

ProxySettings ReadProxySettings(IProfileSection& section) {
  ProxySettings s;
  s.mode = section.ReadInt(L"Mode", 1);
  if (s.mode == 0) return s;
  if (s.mode == 2) {
    s.host = section.ReadString(L"Host");
    s.port = section.ReadInt(L"Port", 8080);
  }
  s.needAuth = section.ReadInt(L"Needauth", 0);
  if (s.needAuth) {
    s.user = section.ReadString(L"Login");
    s.password = section.ReadString(L"Password");
  }
  s.bypassLocal = section.ReadInt(L"Bypassproxyserverforlocaladdress", 1);
  return s;
}

ProxySessionPlan PlanProxySession(const ProxySettings& settings) {
  ProxySessionPlan plan{ProxyAccess::SystemConfiguration, std::wstring(), false};
  if (settings.mode == 0) {
    plan.access = ProxyAccess::Direct;
    return plan;
  }
  if (settings.mode == 2) {
    plan.access = ProxyAccess::Named;
    plan.proxyName = settings.host;
    // Host "proxy" with port 8080 gives "proxy:8080"; a port of 0 or below leaves the host alone.
    if (settings.port > 0) plan.proxyName += L":" + std::to_wstring(settings.port);
  }
  plan.setCredentials = settings.needAuth != 0;
  return plan;
}

}  // namespace RezIru
