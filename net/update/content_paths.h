// Where each build finds its program and engine on the vendor's servers, and where the engine lies locally.
// The i686 build keeps the original paths; the x86-64 build has its own program and DLLs (a DLL of the other
// build fails to load with error 193, and one program file for both would "update" one of them at every start).
// The plug-in library is data and shared. Portable: no Windows header.
#pragma once

#include <array>
#include <cstddef>

namespace RezIru {

enum class BuildArch { kX86, kX64 };

// The build this code is compiled into.
constexpr BuildArch ThisBuildArch() {
#if defined(_WIN64) || defined(__x86_64__) || defined(__aarch64__)
  return BuildArch::kX64;
#else
  return BuildArch::kX86;
#endif
}

// The folder of the engine files on the file server; its signed manifest.txt lists every file below it.
constexpr char kEngineFolder[] = "/wfile/common/crfile/";

// "/killer/Tessaro.exe" (i686) or "/killer/x64/Tessaro.exe" (x86-64), on the download server.
const wchar_t* ProgramDownloadPath(BuildArch arch);

struct EngineFile {
  const char* manifestName;  // as the folder's manifest lists it: "vplugeng.dll", "x64/vplugeng.dll"
  const wchar_t* urlPath;    // on the file server: kEngineFolder + manifestName
  const wchar_t* localName;  // below the engine's local folder: "vplugeng.dll", "data\\pluginlib.dat"
};

constexpr size_t kEngineFileCount = 3;

// The engine DLL, its companion and the plug-in library, in the order they are fetched.
const std::array<EngineFile, kEngineFileCount>& EngineFiles(BuildArch arch);

// The signed list of the engine folder and its signature, kept locally beside the plug-in library.
constexpr char kManifestName[] = "manifest.txt";
constexpr char kSignatureName[] = "manifest.sig";
constexpr wchar_t kLocalManifest[] = L"data\\manifest.txt";
constexpr wchar_t kLocalSignature[] = L"data\\manifest.sig";

}  // namespace RezIru
