/*
 * Reads the engine's files from the folder of the module that holds this code. LoadLibraryFile
 * reads the library file whole under a size limit, hands the bytes to ReadLibrary and maps its
 * result to an HRESULT. Companion::Load resolves the companion's five exports and keeps the module
 * only when all are present and the versions agree. LoadEngineFiles runs both steps and fills
 * *files only after each has succeeded.
 */
#include "engine/core/engine_files_win.h"

#include <new>
#include <vector>

#include "support/win/handle_win.h"
#include "support/win/module_file_name_win.h"
#include "support/win/result_win.h"

namespace vplug {

std::wstring EngineFolder() {
  HMODULE self = nullptr;
  // The address of this function picks out the module that contains it rather than the host
  // executable. Because the reference count is left unchanged, no FreeLibrary is needed.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&EngineFolder), &self))
    return std::wstring();
  return RezIru::FolderOfPath(RezIru::ModuleFileName(self));
}

HRESULT LoadLibraryFile(const std::wstring& path, pluginlib::Library* library) {
  std::vector<uint8_t> bytes;
  {
    RezIru::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    RETURN_LAST_ERROR_IF_FALSE(file);
    LARGE_INTEGER size;
    RETURN_LAST_ERROR_IF_FALSE(GetFileSizeEx(file.get(), &size));
    // One byte beyond the limit is enough for the reader to refuse an oversized file.
    if (size.QuadPart > static_cast<LONGLONG>(pluginlib::kMaxFileLength) + 1)
      return HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
    try {
      // A size too large to allocate becomes E_OUTOFMEMORY instead of an exception.
      bytes.resize(static_cast<size_t>(size.QuadPart));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    DWORD got = 0;
    // An empty file skips ReadFile and reaches the reader with a length of 0.
    if (!bytes.empty()) {
      RETURN_LAST_ERROR_IF_FALSE(ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr));
      bytes.resize(got);  // a file that shrank between the size and the read is judged by what was read
    }
  }
  pluginlib::ReadError error = pluginlib::ReadLibrary(bytes.data(), bytes.size(), library);
  switch (error) {
    case pluginlib::ReadError::kNone: return S_OK;
    case pluginlib::ReadError::kUnknownVersion: return HRESULT_FROM_WIN32(ERROR_UNSUPPORTED_TYPE);
    case pluginlib::ReadError::kOutOfMemory: return E_OUTOFMEMORY;
    default: return HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
  }
}

namespace {

template <typename Fn>
Fn Export(HMODULE module, const char* name) {
  // The cast goes through void* because GetProcAddress returns a function pointer of another type.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

Companion::~Companion() { Unload(); }

void Companion::Unload() {
  // The pointers are cleared before the module is released, so none is left pointing into an
  // unloaded image.
  quarantineAndRemove = nullptr;
  enumQuarantine = nullptr;
  restore = nullptr;
  quarantineFolder = nullptr;
  m_module.reset();
}

HRESULT Companion::Load(const std::wstring& path) {
  // Unloading first means a failed Load leaves the object unloaded rather than keeping a previous
  // module.
  Unload();
  // By full path, and its own imports searched from its folder, never the current directory's copy.
  RezIru::ModuleHandle module(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  RETURN_LAST_ERROR_IF_FALSE(module);
  auto version = Export<ExtVersionFn>(module.get(), "ExtVersion");
  auto quarantine = Export<ExtQuarantineAndRemoveFn>(module.get(), "ExtQuarantineAndRemove");
  auto enumerate = Export<ExtEnumQuarantineFn>(module.get(), "ExtEnumQuarantine");
  auto restoreFn = Export<ExtRestoreFn>(module.get(), "ExtRestore");
  auto folder = Export<ExtQuarantineFolderFn>(module.get(), "ExtQuarantineFolder");
  if (!version || !quarantine || !enumerate || !restoreFn || !folder) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  // The version is checked before the handle is stored, so on a mismatch the local handle releases
  // the module.
  if (version() != kCompanionVersion) return HRESULT_FROM_WIN32(ERROR_REVISION_MISMATCH);
  m_module = std::move(module);
  quarantineAndRemove = quarantine;
  enumQuarantine = enumerate;
  restore = restoreFn;
  quarantineFolder = folder;
  return S_OK;
}

HRESULT LoadEngineFiles(EngineFiles* files) {
  const std::wstring folder = EngineFolder();
  if (folder.empty()) return RezIru::LastErrorResult();
  auto library = std::make_shared<pluginlib::Library>();
  RETURN_IF_FAILED(LoadLibraryFile(folder + L"data\\pluginlib.dat", library.get()));
  std::unique_ptr<Companion> companion(new (std::nothrow) Companion());
  if (!companion) return E_OUTOFMEMORY;
  RETURN_IF_FAILED(companion->Load(folder + L"vplugext.dll"));
  // *files is assigned only here, so any earlier failure leaves the caller's struct unchanged.
  files->library = std::move(library);
  files->companion = std::move(companion);
  return S_OK;
}

}  // namespace vplug
