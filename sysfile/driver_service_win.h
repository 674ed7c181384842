// The kernel driver service that makes a put-back driver file load: registered under the file's own name unless
// some driver service already loads that very file, then started.
#pragma once

#include <windows.h>

#include <string>

namespace sysfile {

// The name of the driver service whose image path names path (compared in their normal forms), or empty.
std::wstring DriverServiceFor(const std::wstring& path);

// The service that loads the driver at path: the one DriverServiceFor finds; otherwise the service named after
// the file name (opened when it exists, else created: kernel driver, demand start, normal error control, the
// path as image path). *serviceName names it.
HRESULT RegisterDriverService(const std::wstring& path, std::wstring* serviceName);

// StartService; a service already running counts as started.
HRESULT StartDriverService(const std::wstring& serviceName);

}  // namespace sysfile
