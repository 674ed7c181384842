// Loading zlib by path: a library that is missing or lacks zlib's entry points is refused and not kept loaded.
#include "net/zlib_loader_win.h"

#include <gtest/gtest.h>

#include <string>

namespace RezIru {
namespace {

std::wstring OwnFolder() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring file(path, n);
  return file.substr(0, file.find_last_of(L'\\') + 1);
}

TEST(ZlibLoader, LoadsOnlyZlib) {
  struct Row {
    const wchar_t* name;
    HRESULT result;
  };
  const Row rows[] = {
      {L"zlib1.dll", S_OK},  // the copy the build puts beside the program
      {L"missing.dll", HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
      {L"not_zlib.dll", HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)},  // a library, but not zlib (from the build)
  };
  for (const Row& row : rows) {
    const std::wstring path = OwnFolder() + row.name;
    SCOPED_TRACE(std::string(path.begin(), path.end()));
    ModuleHandle module;
    InflateEntryPoints entryPoints;
    EXPECT_EQ(row.result, LoadZlibLibrary(path.c_str(), &module, &entryPoints));
    const bool loaded = row.result == S_OK;
    EXPECT_EQ(loaded, static_cast<bool>(module));
    EXPECT_EQ(loaded, entryPoints.inflateInit2Fn && entryPoints.inflateFn && entryPoints.inflateEndFn);
    if (!loaded) {
      EXPECT_EQ(nullptr, GetModuleHandleW(path.c_str())) << "left loaded";
    }
  }
}

}  // namespace
}  // namespace RezIru
