#include "sysfile/lookup_names.h"

#include "sysfile/system_key.h"

namespace sysfile {

// Lower case: Windows names a file in any case ("WININET.dll" in the browser list), the file server publishes
// its answers under lower-case names and may tell case apart; the answer's own name is compared without case.
std::wstring LookupName(const std::wstring& fileName, RezIru::BuildArch arch) {
  std::wstring name = fileName;
  for (wchar_t& c : name) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return arch == RezIru::BuildArch::kX64 ? name + L".x64" : name;
}

std::wstring SysInfoUrlPath(const std::wstring& lookupName) { return L"/wfile/sys3_info/" + lookupName + L".json"; }

std::wstring SysInfoSignatureUrlPath(const std::wstring& lookupName) { return SysInfoUrlPath(lookupName) + L".sig"; }

std::wstring SysCommonUrlPath(const std::wstring& md5) { return L"/wfile/sys3_common/" + md5; }

std::wstring DefSysUrlPath(const std::wstring& versionKey, const std::wstring& fileName) {
  return L"/wfile/def_sys/" + versionKey + L"/" + fileName;
}

std::wstring IndexUrlPath(const std::wstring& indexFileName) { return L"/wfile/common/crfile/" + indexFileName; }

std::wstring CleanFileUrlPath(const std::wstring& systemKey, RezIru::BuildArch arch, const std::wstring& md5) {
  return L"/sysfiles2/files/" + CleanFileKeyFolder(systemKey, arch) + L"/" + md5;
}

std::wstring CleanCopyCacheName(const std::wstring& md5) { return L"fileskb\\" + md5; }

std::wstring DefaultCopyCacheName(const std::wstring& fileName, const std::wstring& versionKey) {
  return fileName + L"\\" + versionKey;
}

std::wstring TempFileName(const uint8_t guidBytes[16]) {
  static const wchar_t kHex[] = L"0123456789abcdef";
  std::wstring name = L"sfm3kb_";
  for (int i = 0; i < 16; ++i) {
    name += kHex[guidBytes[i] >> 4];
    name += kHex[guidBytes[i] & 0xF];
  }
  return name;
}

}  // namespace sysfile
