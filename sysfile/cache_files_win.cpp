/*
 * Resolves the lookup's file paths below the all-users application data folder, or below
 * g_testDataFolder when a test has set it. Each folder on the way goes through
 * OpenProgramFolderPath with FileSystemSecurity before a file name is appended to it.
 * OpenCacheFile opens only the folders of a cache name; NewTempFile creates an empty, uniquely
 * named file in the Temp folder.
 */
#include "sysfile/cache_files_win.h"

#include <objbase.h>

#include <cstring>

#include "support/win/folders_win.h"
#include "support/win/handle_win.h"
#include "support/win/program_folder_win.h"
#include "support/win/result_win.h"
#include "sysfile/lookup_names.h"

namespace sysfile {
namespace {

std::wstring g_testDataFolder;

HRESULT OpenBelowData(const std::wstring& relative, std::wstring* folder) {
  const std::wstring data = g_testDataFolder.empty() ? RezIru::CommonAppDataFolder() : g_testDataFolder;
  return RezIru::OpenProgramFolderPath(data, relative, RezIru::FileSystemSecurity(), *folder);
}

}  // namespace

HRESULT OpenCacheFile(const std::wstring& cacheName, std::wstring* path) {
  const std::wstring relative = kCacheFolder + cacheName;
  const size_t slash = relative.find_last_of(L'\\');
  const std::wstring name = relative.substr(slash + 1);
  // A name that ends at a backslash, such as "fileskb\", leaves an empty last part and is refused,
  // as are "." and "..".
  if (name.empty() || name == L"." || name == L"..") return E_INVALIDARG;
  std::wstring folder;
  RETURN_IF_FAILED(OpenBelowData(relative.substr(0, slash + 1), &folder));
  *path = folder + name;
  return S_OK;
}

HRESULT NewTempFile(std::wstring* path) {
  std::wstring folder;
  RETURN_IF_FAILED(OpenBelowData(kTempFolder, &folder));
  GUID guid;
  RETURN_IF_FAILED(CoCreateGuid(&guid));
  uint8_t bytes[16];
  std::memcpy(bytes, &guid, sizeof bytes);
  const std::wstring file = folder + TempFileName(bytes);
  // CREATE_NEW fails instead of overwriting when the name exists; the handle closes at once,
  // leaving an empty file.
  RezIru::FileHandle created(
      CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!created) return RezIru::LastErrorResult();
  *path = file;
  return S_OK;
}

void SetDataFolderForTesting(const std::wstring& folder) { g_testDataFolder = folder; }

}  // namespace sysfile
