// Where each build finds its program and its engine: the i686 build keeps the original paths, the x86-64 build has
// its own program and DLLs, and both share the plug-in library.
#include "net/update/content_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace RezIru {
namespace {

TEST(ContentPaths, ProgramFilePerBuild) {
  EXPECT_STREQ(ProgramDownloadPath(BuildArch::kX86), L"/killer/Tessaro.exe");
  EXPECT_STREQ(ProgramDownloadPath(BuildArch::kX64), L"/killer/x64/Tessaro.exe");
}

TEST(ContentPaths, EngineFilesPerBuild) {
  struct Row {
    BuildArch arch;
    const char* manifestName;
    const wchar_t* urlPath;
    const wchar_t* localName;
  } rows[] = {
      {BuildArch::kX86, "vplugeng.dll", L"/wfile/common/crfile/vplugeng.dll", L"vplugeng.dll"},
      {BuildArch::kX86, "vplugext.dll", L"/wfile/common/crfile/vplugext.dll", L"vplugext.dll"},
      {BuildArch::kX86, "pluginlib.dat", L"/wfile/common/crfile/pluginlib.dat", L"data\\pluginlib.dat"},
      {BuildArch::kX64, "x64/vplugeng.dll", L"/wfile/common/crfile/x64/vplugeng.dll", L"vplugeng.dll"},
      {BuildArch::kX64, "x64/vplugext.dll", L"/wfile/common/crfile/x64/vplugext.dll", L"vplugext.dll"},
      {BuildArch::kX64, "pluginlib.dat", L"/wfile/common/crfile/pluginlib.dat", L"data\\pluginlib.dat"},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    const EngineFile& file = EngineFiles(rows[i].arch)[i % kEngineFileCount];
    EXPECT_STREQ(file.manifestName, rows[i].manifestName) << i;
    EXPECT_STREQ(file.urlPath, rows[i].urlPath) << i;
    EXPECT_STREQ(file.localName, rows[i].localName) << i;
    // Each URL is the engine folder followed by the manifest's name, so the manifest covers what is fetched.
    const std::string expected = std::string(kEngineFolder) + file.manifestName;
    EXPECT_EQ(std::wstring(file.urlPath), std::wstring(expected.begin(), expected.end())) << i;
  }
}

}  // namespace
}  // namespace RezIru
