// The proxy settings that the plug-in reports honour: section "Proxy" of the vendor's shared pubconfig.ini,
// read afresh for every report, and the WinINet session they lead to.
#pragma once

#include <string>

namespace RezIru {

// One section of an INI file.
class IProfileSection {
public:
  virtual ~IProfileSection() = default;
  virtual int ReadInt(const wchar_t* key, int defaultValue) = 0;
  virtual std::wstring ReadString(const wchar_t* key) = 0;  // empty when missing
};

struct ProxySettings {
  int mode = 1;  // 0 direct, 2 the proxy below, anything else the system's proxy configuration
  std::wstring host;
  int port = 0;
  int needAuth = 0;
  std::wstring user;
  std::wstring password;
  int bypassLocal = 1;  // read and kept, without effect
};

// Reads only the keys that the mode asks for: "Mode"; unless it is 0, "Host" and "Port" (mode 2 only),
// "Needauth", "Login" and "Password" (Needauth not 0 only) and "Bypassproxyserverforlocaladdress".
ProxySettings ReadProxySettings(IProfileSection& section);

enum class ProxyAccess { Direct, Named, SystemConfiguration };

struct ProxySessionPlan {
  ProxyAccess access;
  std::wstring proxyName;  // Named: "host" or "host:port" (port above 0)
  bool setCredentials;     // user name and password go on the request
};

ProxySessionPlan PlanProxySession(const ProxySettings& settings);

}  // namespace RezIru
