// The boot-start driver vlbc.sys and its kernel service "VlqaBootCheck". We ship no driver: a source is
// installed only when it passes the signature test, so without one the delayed move of Windows is used.
#pragma once

#include <windows.h>

#include <string>

#include "sysfile/signature_test_win.h"

namespace sysfile {

constexpr wchar_t kBootDriverName[] = L"vlbc.sys";
constexpr wchar_t kBootServiceName[] = L"VlqaBootCheck";

// "<system folder>\Drivers\vlbc.sys".
std::wstring BootDriverTarget();
// The program's own folder + "vlbc.sys".
std::wstring BootDriverSource();

// Puts source at BootDriverTarget() unless the installed file's fixed version is at least the source's, then
// creates or reconfigures the service (kernel driver, boot start, normal error control, the image path quoted
// when it holds a space, group "Boot Bus Extender"). A source that fails signatureTest counts as missing:
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), nothing installed.
HRESULT InstallBootDriver(const std::wstring& source, ISignatureTest& signatureTest);
HRESULT InstallBootDriver(const std::wstring& source);  // SystemSignatureTest()

// Deletes the five configuration files, the service, and (only when the service went) the driver file.
HRESULT RemoveBootDriver();

}  // namespace sysfile
