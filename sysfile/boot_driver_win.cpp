#include "sysfile/boot_driver_win.h"

#include <cstdint>

#include "support/win/handle_win.h"
#include "support/win/program_paths_win.h"
#include "support/win/result_win.h"
#include "sysfile/boot_files_win.h"
#include "sysfile/file_version_win.h"

namespace sysfile {
namespace {

constexpr wchar_t kBootServiceGroup[] = L"Boot Bus Extender";

// The configuration files the driver reads; the program writes only the first, the driver owns the others.
constexpr const wchar_t* kRemovedConfigs[] = {kBootCleanConfig, kBootReplaceConfig, L"VlqaRegBootClean.config",
                                              L"VlqaDriverApproved.config", L"VlqaDriverBlocked.config"};

// The fixed file version as one number, most significant half first; no version information counts as 0.
uint64_t FixedVersion(const std::wstring& path) {
  uint32_t ms = 0, ls = 0;
  if (!ReadFixedFileVersion(path, &ms, &ls)) return 0;
  return static_cast<uint64_t>(ms) << 32 | ls;
}

// Deletes a file; one that is not there counts as deleted.
HRESULT DeleteIfPresent(const std::wstring& path) {
  if (DeleteFileW(path.c_str())) return S_OK;
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return S_OK;
  return HRESULT_FROM_WIN32(error);
}

// Puts the driver's bytes in place. The source is copied first into the drivers folder, which only
// administrators can write, and the signature and version are read from that copy: what is placed is what was
// checked, whatever happens to the source meanwhile.
HRESULT PlaceDriverFile(const std::wstring& source, const std::wstring& target, ISignatureTest& signatureTest) {
  if (GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES) {
    // A source whose folder is missing is as missing as one whose name is.
    const DWORD error = GetLastError();
    return error == ERROR_PATH_NOT_FOUND ? HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) : RezIru::LastErrorResult();
  }
  const std::wstring staged = target + L".new";
  if (!CopyFileW(source.c_str(), staged.c_str(), FALSE)) return RezIru::LastErrorResult();
  HRESULT hr = S_OK;
  if (!signatureTest.IsSigned(staged)) {
    hr = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);  // an unsigned driver counts as none
  } else if (FixedVersion(target) < FixedVersion(staged)) {
    if (!MoveFileExW(staged.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      hr = RezIru::LastErrorResult();
    }
  }
  DeleteFileW(staged.c_str());  // gone already after a move
  return hr;
}

HRESULT RegisterService(const std::wstring& target) {
  const std::wstring imagePath = target.find(L' ') == std::wstring::npos ? target : L"\"" + target + L"\"";
  RezIru::ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) return RezIru::LastErrorResult();
  RezIru::ServiceHandle service(OpenServiceW(manager.get(), kBootServiceName, SERVICE_ALL_ACCESS));
  if (service) {
    RETURN_LAST_ERROR_IF_FALSE(ChangeServiceConfigW(service.get(), SERVICE_KERNEL_DRIVER, SERVICE_BOOT_START,
                                                    SERVICE_ERROR_NORMAL, imagePath.c_str(), kBootServiceGroup,
                                                    nullptr, nullptr, nullptr, nullptr, nullptr));
    return S_OK;
  }
  if (GetLastError() != ERROR_SERVICE_DOES_NOT_EXIST) return RezIru::LastErrorResult();
  service.reset(CreateServiceW(manager.get(), kBootServiceName, kBootServiceName, SERVICE_ALL_ACCESS,
                               SERVICE_KERNEL_DRIVER, SERVICE_BOOT_START, SERVICE_ERROR_NORMAL, imagePath.c_str(),
                               kBootServiceGroup, nullptr, nullptr, nullptr, nullptr));
  return service ? S_OK : RezIru::LastErrorResult();
}

// Deletes the service. One that does not exist counts as deleted: nothing can start the driver then.
HRESULT DeleteBootService() {
  RezIru::ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) return RezIru::LastErrorResult();
  RezIru::ServiceHandle service(OpenServiceW(manager.get(), kBootServiceName, DELETE));
  if (!service) {
    return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST ? S_OK : RezIru::LastErrorResult();
  }
  RETURN_LAST_ERROR_IF_FALSE(DeleteService(service.get()));
  return S_OK;
}

}  // namespace

std::wstring BootDriverTarget() {
  const std::wstring& system = RezIru::GetProgramPaths().systemFolder;
  return system.empty() ? std::wstring() : system + L"\\Drivers\\" + kBootDriverName;
}

std::wstring BootDriverSource() { return RezIru::GetProgramPaths().programFolder + kBootDriverName; }

HRESULT InstallBootDriver(const std::wstring& source, ISignatureTest& signatureTest) {
  if (source.empty()) return E_INVALIDARG;
  const std::wstring target = BootDriverTarget();
  if (target.empty()) return E_FAIL;
  RETURN_IF_FAILED(PlaceDriverFile(source, target, signatureTest));
  return RegisterService(target);
}

HRESULT InstallBootDriver(const std::wstring& source) { return InstallBootDriver(source, SystemSignatureTest()); }

HRESULT RemoveBootDriver() {
  HRESULT result = S_OK;
  for (const wchar_t* name : kRemovedConfigs) {
    const std::wstring path = BootConfigPath(name);
    const HRESULT hr = path.empty() ? E_FAIL : DeleteIfPresent(path);
    if (SUCCEEDED(result)) result = hr;
  }
  const HRESULT serviceGone = DeleteBootService();
  if (FAILED(serviceGone)) return serviceGone;
  const std::wstring driver = BootDriverTarget();
  const HRESULT hr = driver.empty() ? E_FAIL : DeleteIfPresent(driver);
  return SUCCEEDED(result) ? hr : result;
}

}  // namespace sysfile
