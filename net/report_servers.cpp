/*
 * Gives each server role its deployed host unless a test stored another. The overrides live in one
 * array of four strings, made on first use and never freed. A returned pointer stays valid until a
 * Set call changes that role.
 */
#include "net/report_servers.h"

#include <string>

#include "deploy_config.h"

namespace RezIru {
namespace {

enum Role { kUsage, kPlugStat, kDownload, kFile, kRoleCount };

// Empty: the deployment setting. Tests set these before they use the servers, from the thread that will.
std::wstring& Override(Role role) {
  // Never deleted, so the strings also outlive static destruction at process exit.
  static std::wstring* hosts = new std::wstring[kRoleCount];
  return hosts[role];
}

const wchar_t* Host(Role role, const wchar_t* deployed) {
  // An empty override counts as none, so clearing one with null restores the deployed host.
  return Override(role).empty() ? deployed : Override(role).c_str();
}

}  // namespace

const wchar_t* UsageServer() { return Host(kUsage, TESSARO_USAGE_HOST); }
const wchar_t* PlugStatServer() { return Host(kPlugStat, TESSARO_PLUGSTAT_HOST); }
const wchar_t* DownloadServer() { return Host(kDownload, TESSARO_DOWNLOAD_HOST); }
const wchar_t* FileServer() { return Host(kFile, TESSARO_FILE_HOST); }

void SetReportServersForTesting(const wchar_t* usageHost, const wchar_t* plugStatHost) {
  // Null becomes an empty string, which Host treats as unset.
  Override(kUsage) = usageHost ? usageHost : L"";
  Override(kPlugStat) = plugStatHost ? plugStatHost : L"";
}

void SetContentServersForTesting(const wchar_t* downloadHost, const wchar_t* fileHost) {
  Override(kDownload) = downloadHost ? downloadHost : L"";
  Override(kFile) = fileHost ? fileHost : L"";
}

}  // namespace RezIru
