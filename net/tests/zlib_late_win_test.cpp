// Run alone from a private copy of its folder (tests/http/with-servers, NET_PRIVATE_FOLDER=1): zlib1.dll is
// missing at first and arrives later; the failed load must not stick. (Under Wine the library that then loads
// is Wine's own zlib1.dll, which its WinINet has loaded already; a library without zlib's entry points is
// tested in zlib_loader_test.cpp.)
#include <gtest/gtest.h>

#include <string>

#include "net/download_win.h"
#include "net/tests/test_servers_win.h"
#include "net/zlib_loader_win.h"

namespace RezIru {
namespace {

using namespace testing_servers;

std::wstring OwnFolder() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring file(path, n);
  return file.substr(0, file.find_last_of(L'\\') + 1);
}

std::wstring WindowsPath(std::wstring unixPath) {
  for (wchar_t& c : unixPath) {
    if (c == L'/') c = L'\\';
  }
  return L"Z:" + unixPath;
}

TEST(ZlibLoader, TriesAgainUntilTheLibraryIsThere) {
  ASSERT_NE(0, FaultPort()) << "run through tests/http/with-servers";
  const std::wstring zlibSource = WindowsPath(Environment(L"NET_ZLIB_DLL"));
  const std::wstring zlibHere = OwnFolder() + L"zlib1.dll";
  ASSERT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(zlibHere.c_str())) << "not run from a private folder";
  const std::string plain = PlainText();

  // Missing: compressed answers fail, plain ones still arrive.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), LoadZlib());
  std::string body = "untouched";
  EXPECT_EQ(E_FAIL, DownloadUrlToMemory(FaultUrl(L"/gzip-caps").c_str(), &body));
  EXPECT_EQ("untouched", body);
  EXPECT_EQ(S_OK, DownloadUrlToMemory(FaultUrl(L"/plain").c_str(), &body));
  EXPECT_TRUE(body == plain);

  // The real one: the next call loads it.
  ASSERT_TRUE(CopyFileW(zlibSource.c_str(), zlibHere.c_str(), FALSE)) << GetLastError();
  EXPECT_EQ(S_OK, DownloadUrlToMemory(FaultUrl(L"/gzip-caps").c_str(), &body));
  EXPECT_TRUE(body == plain) << body.size() << " bytes";
}

}  // namespace
}  // namespace RezIru
