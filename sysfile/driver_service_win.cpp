/*
 * Finds, registers and starts the kernel driver service for a driver file through the service
 * control manager. DriverServiceFor enumerates every driver service, reads each one's image path,
 * and compares it in normalized form with the normalized target path. RegisterDriverService reuses
 * the name of the service found that way; otherwise it uses the file name, opening that service if
 * it exists or creating a demand-start kernel driver service. StartDriverService then takes the
 * name that RegisterDriverService returned. Each public function opens and closes its own manager
 * handle, and no state is shared between calls.
 */
#include "sysfile/driver_service_win.h"

#include <vector>

#include "support/path_win.h"
#include "support/win/handle_win.h"
#include "support/win/result_win.h"

namespace sysfile {
namespace {

// An image path as the service manager stores it (under "\SystemRoot\", relative to the Windows folder as
// "system32\...", after "\??\", quoted) in the form paths are compared in.
std::wstring ComparableImagePath(std::wstring image) {
  // A quoted path keeps only the text between the first quote and the next one, which drops any
  // arguments; with no closing quote, everything after the opening quote is kept. For example,
  // "\"C:\x.sys\" -a" becomes C:\x.sys.
  if (image.size() >= 2 && image.front() == L'"') {
    const size_t close = image.find(L'"', 1);
    image = image.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
  }
  RezIru::NormalizePath(image);
  return image;
}

// The image path of one service, or empty when its configuration cannot be read.
std::wstring ImagePathOf(SC_HANDLE manager, const wchar_t* name) {
  RezIru::ServiceHandle service(OpenServiceW(manager, name, SERVICE_QUERY_CONFIG));
  if (!service) return L"";
  DWORD needed = 0;
  // This first call has no buffer and only reports the size needed, so its failure is expected.
  QueryServiceConfigW(service.get(), nullptr, 0, &needed);
  // A zero size or one above 64 KiB yields empty, so that one unreadable service is skipped rather
  // than ending the search.
  if (needed == 0 || needed > 64 * 1024) return L"";
  std::vector<BYTE> buffer(needed);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  // lpBinaryPathName points inside buffer, so it is copied into the returned string before buffer
  // is freed.
  if (!QueryServiceConfigW(service.get(), config, needed, &needed) || !config->lpBinaryPathName) return L"";
  return config->lpBinaryPathName;
}

// Returns the text after the last backslash or slash, or the whole path when it has neither.
std::wstring FileNameOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::wstring DriverServiceFor(const std::wstring& path) {
  std::wstring wanted = path;
  RezIru::NormalizePath(wanted);
  RezIru::ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE));
  // An empty normalized path returns before enumeration, so it never matches a service whose image
  // path also normalizes to empty.
  if (!manager || wanted.empty()) return L"";
  // The list is read whole: a service manager holds a few hundred entries at most.
  DWORD needed = 0, count = 0, resume = 0;
  // A call without a buffer fails with ERROR_MORE_DATA and sets needed; any other error, or a zero
  // size, means the list cannot be read.
  EnumServicesStatusW(manager.get(), SERVICE_DRIVER, SERVICE_STATE_ALL, nullptr, 0, &needed, &count, &resume);
  if (GetLastError() != ERROR_MORE_DATA || needed == 0) return L"";
  std::vector<BYTE> buffer(needed);
  auto* services = reinterpret_cast<ENUM_SERVICE_STATUSW*>(buffer.data());
  // resume is reset so that the real call starts again from the first entry.
  resume = 0;
  if (!EnumServicesStatusW(manager.get(), SERVICE_DRIVER, SERVICE_STATE_ALL, services, needed, &needed, &count,
                           &resume)) {
    return L"";
  }
  // The first matching service in enumeration order wins.
  for (DWORD i = 0; i < count; ++i) {
    const std::wstring image = ImagePathOf(manager.get(), services[i].lpServiceName);
    if (!image.empty() && ComparableImagePath(image) == wanted) return services[i].lpServiceName;
  }
  return L"";
}

HRESULT RegisterDriverService(const std::wstring& path, std::wstring* serviceName) {
  RezIru::ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) return RezIru::LastErrorResult();
  const std::wstring existing = DriverServiceFor(path);
  // When no service loads this file, the name is the file name: C:\drv\foo.sys gives the service
  // "foo.sys".
  const std::wstring name = existing.empty() ? FileNameOf(path) : existing;
  // The service is opened only to learn whether it exists, and SERVICE_QUERY_STATUS is enough for
  // that.
  RezIru::ServiceHandle service(OpenServiceW(manager.get(), name.c_str(), SERVICE_QUERY_STATUS));
  if (!service) {
    // Only a missing service leads to creation; any other error, such as access denied, is
    // returned.
    if (GetLastError() != ERROR_SERVICE_DOES_NOT_EXIST) return RezIru::LastErrorResult();
    // The display name equals the service name, and there is no load order group, dependency or
    // account.
    service.reset(CreateServiceW(manager.get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                 SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, path.c_str(),
                                 nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!service) return RezIru::LastErrorResult();
  }
  *serviceName = name;
  return S_OK;
}

HRESULT StartDriverService(const std::wstring& serviceName) {
  RezIru::ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return RezIru::LastErrorResult();
  RezIru::ServiceHandle service(OpenServiceW(manager.get(), serviceName.c_str(), SERVICE_START));
  if (!service) return RezIru::LastErrorResult();
  // A service that is already running counts as success, so a repeated start is harmless.
  if (StartServiceW(service.get(), 0, nullptr) || GetLastError() == ERROR_SERVICE_ALREADY_RUNNING) return S_OK;
  return RezIru::LastErrorResult();
}

}  // namespace sysfile
