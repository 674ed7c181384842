// Names and paths of the system-file lookup on the file server and in the local cache. Portable: no Windows
// header. The x64 build asks for its own answers ("wininet.dll.x64"): the signed answer names its architecture.
#pragma once

#include <cstdint>
#include <string>

#include "net/update/content_paths.h"

namespace sysfile {

std::wstring LookupName(const std::wstring& fileName, RezIru::BuildArch arch);  // lower case: "wininet.dll" / "wininet.dll.x64"

std::wstring SysInfoUrlPath(const std::wstring& lookupName);           // "/wfile/sys3_info/" + name + ".json"
std::wstring SysInfoSignatureUrlPath(const std::wstring& lookupName);  // "/wfile/sys3_info/" + name + ".json.sig"
std::wstring SysCommonUrlPath(const std::wstring& md5);                // "/wfile/sys3_common/" + md5
std::wstring DefSysUrlPath(const std::wstring& versionKey, const std::wstring& fileName);  // "/wfile/def_sys/k/name"
std::wstring IndexUrlPath(const std::wstring& indexFileName);          // "/wfile/common/crfile/" + name
// "/sysfiles2/files/" + key (x64: key + ".x64") + "/" + md5
std::wstring CleanFileUrlPath(const std::wstring& systemKey, RezIru::BuildArch arch, const std::wstring& md5);

constexpr wchar_t kCacheFolder[] = L"Lib\\sfm3kb\\";  // below the all-users application data
constexpr wchar_t kTempFolder[] = L"Temp\\";          // below the all-users application data

std::wstring CleanCopyCacheName(const std::wstring& md5);  // "fileskb\\" + md5, below kCacheFolder
std::wstring DefaultCopyCacheName(const std::wstring& fileName, const std::wstring& versionKey);  // name + "\\" + key
std::wstring TempFileName(const uint8_t guidBytes[16]);    // "sfm3kb_" + 32 lower-case hex digits, below kTempFolder

}  // namespace sysfile
