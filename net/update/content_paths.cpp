/*
 * Maps a build to its program's download path and its table of engine files; callers choose only
 * by BuildArch.
 */
#include "net/update/content_paths.h"

namespace RezIru {

const wchar_t* ProgramDownloadPath(BuildArch arch) {
  return arch == BuildArch::kX64 ? L"/killer/x64/Tessaro.exe" : L"/killer/Tessaro.exe";
}

const std::array<EngineFile, kEngineFileCount>& EngineFiles(BuildArch arch) {
  static const std::array<EngineFile, kEngineFileCount> x86 = {{
      {"vplugeng.dll", L"/wfile/common/crfile/vplugeng.dll", L"vplugeng.dll"},
      {"vplugext.dll", L"/wfile/common/crfile/vplugext.dll", L"vplugext.dll"},
      {"pluginlib.dat", L"/wfile/common/crfile/pluginlib.dat", L"data\\pluginlib.dat"},
  }};
  // Same local names as the x86 table, so a machine's engine folder holds one build's set; only
  // the DLLs' manifest names and URLs differ.
  static const std::array<EngineFile, kEngineFileCount> x64 = {{
      {"x64/vplugeng.dll", L"/wfile/common/crfile/x64/vplugeng.dll", L"vplugeng.dll"},
      {"x64/vplugext.dll", L"/wfile/common/crfile/x64/vplugext.dll", L"vplugext.dll"},
      {"pluginlib.dat", L"/wfile/common/crfile/pluginlib.dat", L"data\\pluginlib.dat"},
  }};
  return arch == BuildArch::kX64 ? x64 : x86;
}

}  // namespace RezIru
