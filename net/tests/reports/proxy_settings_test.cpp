// The "Proxy" section: which keys each mode reads, the defaults, and the session each setting leads to.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "net/proxy_settings.h"

namespace RezIru {
namespace {

// An INI section in memory that records the keys read.
class FakeSection : public IProfileSection {
public:
  // The map is taken by value and moved in, so each row's own map can be passed straight in and
  // later edits to it do not reach the section.
  explicit FakeSection(std::map<std::wstring, std::wstring> values) : m_values(std::move(values)) {}
  // The key is recorded before the lookup, so a key missing from the map still counts as read and
  // then yields defaultValue. A present value goes through std::stoi, which throws on text that
  // does not start with a number.
  int ReadInt(const wchar_t* key, int defaultValue) override {
    m_read.push_back(key);
    auto it = m_values.find(key);
    return it == m_values.end() ? defaultValue : std::stoi(it->second);
  }
  // A missing key is recorded like a present one and yields an empty string.
  std::wstring ReadString(const wchar_t* key) override {
    m_read.push_back(key);
    auto it = m_values.find(key);
    return it == m_values.end() ? std::wstring() : it->second;
  }
  // Keys come in read order, repeats kept, so a test can compare the exact sequence.
  const std::vector<std::wstring>& Read() const { return m_read; }

private:
  std::map<std::wstring, std::wstring> m_values;
  std::vector<std::wstring> m_read;
};

// Every key but Mode: each row adds its Mode through With, so any key the reader asks for is
// present and shows in Read().
const std::map<std::wstring, std::wstring> kEverything = {
    {L"Host", L"proxy.lan"}, {L"Port", L"3128"}, {L"Needauth", L"1"}, {L"Login", L"tess"},
    {L"Password", L"pw1"},   {L"Bypassproxyserverforlocaladdress", L"0"}};

// Entries of more replace those of values. For example, With(kEverything, {{L"Needauth", L"0"}})
// keeps the other five keys and sets Needauth to 0.
std::map<std::wstring, std::wstring> With(std::map<std::wstring, std::wstring> values,
                                          const std::map<std::wstring, std::wstring>& more) {
  for (const auto& v : more) values[v.first] = v.second;
  return values;
}

// The sequences are compared whole, so reading a key in a different order, twice or in addition
// fails a row. The empty-file row matches the mode 1 row without credentials, in line with mode 1
// being the default.
TEST(ProxySettings, KeysReadPerMode) {
  struct Row {
    const char* what;
    std::map<std::wstring, std::wstring> file;
    std::vector<std::wstring> read;
  } rows[] = {
      {"direct: nothing after Mode", With(kEverything, {{L"Mode", L"0"}}), {L"Mode"}},
      {"named proxy",
       With(kEverything, {{L"Mode", L"2"}}),
       {L"Mode", L"Host", L"Port", L"Needauth", L"Login", L"Password", L"Bypassproxyserverforlocaladdress"}},
      {"system configuration: no host or port",
       With(kEverything, {{L"Mode", L"1"}}),
       {L"Mode", L"Needauth", L"Login", L"Password", L"Bypassproxyserverforlocaladdress"}},
      {"no credentials without Needauth",
       With(kEverything, {{L"Mode", L"2"}, {L"Needauth", L"0"}}),
       {L"Mode", L"Host", L"Port", L"Needauth", L"Bypassproxyserverforlocaladdress"}},
      {"empty file", {}, {L"Mode", L"Needauth", L"Bypassproxyserverforlocaladdress"}},
  };
  for (const Row& r : rows) {
    FakeSection section(r.file);
    ReadProxySettings(section);
    EXPECT_EQ(r.read, section.Read()) << r.what;
  }
}

// Mode defaults to 1, Needauth to 0 and Bypassproxyserverforlocaladdress to 1. Port keeps 0 unless
// mode 2 reads it, and only then does its default of 8080 apply.
TEST(ProxySettings, ValuesAndDefaults) {
  FakeSection empty({});
  ProxySettings s = ReadProxySettings(empty);
  EXPECT_EQ(1, s.mode);
  EXPECT_EQ(L"", s.host);
  EXPECT_EQ(0, s.port);  // Port's default of 8080 applies only where Port is read
  EXPECT_EQ(0, s.needAuth);
  EXPECT_EQ(1, s.bypassLocal);

  FakeSection noPort({{L"Mode", L"2"}, {L"Host", L"proxy.lan"}});
  EXPECT_EQ(8080, ReadProxySettings(noPort).port);

  FakeSection all(With(kEverything, {{L"Mode", L"2"}}));
  s = ReadProxySettings(all);
  EXPECT_EQ(2, s.mode);
  EXPECT_EQ(L"proxy.lan", s.host);
  EXPECT_EQ(3128, s.port);
  EXPECT_EQ(1, s.needAuth);
  EXPECT_EQ(L"tess", s.user);
  EXPECT_EQ(L"pw1", s.password);
  EXPECT_EQ(0, s.bypassLocal);
}

// Modes 1 and 5 both give SystemConfiguration, so any mode other than 0 and 2 falls there.
// proxyName is "host:port", for example "proxy.lan:3128", or the host alone when port is 0.
// Credentials follow Needauth, but never in mode 0.
TEST(ProxySettings, SessionPlans) {
  struct Row {
    const char* what;
    std::map<std::wstring, std::wstring> file;
    ProxyAccess access;
    std::wstring proxyName;
    bool credentials;
  } rows[] = {
      {"no file: system configuration", {}, ProxyAccess::SystemConfiguration, L"", false},
      {"mode 0 with Needauth: direct, no credentials", With(kEverything, {{L"Mode", L"0"}}), ProxyAccess::Direct, L"",
       false},
      {"mode 2", With(kEverything, {{L"Mode", L"2"}, {L"Needauth", L"0"}}), ProxyAccess::Named, L"proxy.lan:3128",
       false},
      {"mode 2 with Needauth", With(kEverything, {{L"Mode", L"2"}}), ProxyAccess::Named, L"proxy.lan:3128", true},
      {"mode 2, port 0: the host alone", With(kEverything, {{L"Mode", L"2"}, {L"Port", L"0"}}), ProxyAccess::Named,
       L"proxy.lan", true},
      {"mode 2, no port: 8080", {{L"Mode", L"2"}, {L"Host", L"proxy.lan"}}, ProxyAccess::Named, L"proxy.lan:8080",
       false},
      {"mode 1 with Needauth: credentials on the system configuration", With(kEverything, {{L"Mode", L"1"}}),
       ProxyAccess::SystemConfiguration, L"", true},
      {"mode 5 with Needauth", With(kEverything, {{L"Mode", L"5"}}), ProxyAccess::SystemConfiguration, L"", true},
  };
  for (const Row& r : rows) {
    FakeSection section(r.file);
    // The plan is built only from what ReadProxySettings returns, so these rows exercise the
    // reader and the planner together.
    ProxySessionPlan plan = PlanProxySession(ReadProxySettings(section));
    EXPECT_EQ(r.access, plan.access) << r.what;
    EXPECT_EQ(r.proxyName, plan.proxyName) << r.what;
    EXPECT_EQ(r.credentials, plan.setCredentials) << r.what;
  }
}

}  // namespace
}  // namespace RezIru
