/*
 * Tests DownloadEngineFilesTo against the vendor test server. A good server gives the served set
 * and 1. Spoiled or missing content, a closed or silent port, or a differing engine that is loaded
 * gives 0, with the old set kept byte for byte. A file in the place of the data folder gives 0 and
 * an error line, with nothing written. The fixture publishes the standard engine, points the
 * content servers at the vendor port and sets UPDATE_MARKER_FILE, so that loading the marker DLL
 * leaves a file behind. Local and served files are compared as fingerprints, and no temporaries
 * may be left.
 */
#include "net/update/engine_download_win.h"

#include <winsock2.h>
#include <shlobj.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "net/report_servers.h"
#include "net/tests/test_servers_win.h"
#include "net/update/engine_set_win.h"
#include "net/update/tests/engine_content_win.h"
#include "net/update/tests/fake_update_host_win.h"
#include "net/update/url_download_win.h"
#include "tests/win/file_bytes_win.h"
#include "tests/win/scratch_folder_win.h"

namespace {

using RezIru::ThisBuildArch;
namespace servers = RezIru::testing_servers;

// This is the one box text that every failed download shows.
constexpr wchar_t kFailureBox[] = L"下载更新失败,请检查网络连接";

// LocalPath and the set's names are appended directly, so the base needs its trailing backslash.
std::wstring Base(const test::ScratchFolder& scratch) { return scratch.Folder() + L"\\"; }

// The five files of a local set, by local name, and their fingerprints.
std::vector<std::wstring> SetNames() {
  // The engine files come first, then the manifest and then the signature. ServedSetBytes uses the
  // same order, so the two vectors compare element by element.
  std::vector<std::wstring> names;
  for (const auto& file : RezIru::EngineFiles(ThisBuildArch())) names.push_back(file.localName);
  names.push_back(RezIru::kLocalManifest);
  names.push_back(RezIru::kLocalSignature);
  return names;
}
std::vector<std::string> SetBytes(const std::wstring& base) {
  std::vector<std::string> bytes;
  for (const auto& name : SetNames()) bytes.push_back(test::Fingerprint(test::ReadFileBytes(base + name)));
  return bytes;
}
std::vector<std::string> ServedSetBytes() {
  std::vector<std::string> bytes;
  for (const auto& file : RezIru::EngineFiles(ThisBuildArch())) {
    bytes.push_back(test::Fingerprint(test::ReadFileBytes(test::ServedPath(file.manifestName))));
  }
  bytes.push_back(test::Fingerprint(test::ReadFileBytes(test::ServedPath(RezIru::kManifestName))));
  bytes.push_back(test::Fingerprint(test::ReadFileBytes(test::ServedPath(RezIru::kSignatureName))));
  return bytes;
}

// Names left in the base and its data folder other than the set's own: the download's temporaries.
std::vector<std::wstring> Leftovers(const std::wstring& base) {
  std::vector<std::wstring> left;
  // The data folder is searched too, because the library and any temporary made for it live there.
  for (const std::wstring& folder : {base, base + L"data\\"}) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) continue;
    do {
      const std::wstring name = found.cFileName;
      // The dot entries and the data folder itself are not leftovers.
      if (name == L"." || name == L".." || name == L"data") continue;
      bool known = false;
      // Full paths are compared, so "data\pluginlib.dat" matches only the file found in the data
      // folder.
      for (const auto& setName : SetNames()) known = known || base + setName == folder + name;
      if (!known) left.push_back(folder + name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  return left;
}

// A loopback port that nothing listens on.
std::wstring ClosedPortHost() {
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  // The zeroed port makes the system pick a free loopback port. Closing the socket without listen
  // leaves that port with nothing listening, so connections to it are refused.
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  closesocket(s);
  return L"127.0.0.1:" + std::to_wstring(ntohs(address.sin_port));
}

class EngineDownloadTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_served = test::StandardEngine();
    // An empty first file means the variable did not name a readable DLL.
    ASSERT_FALSE(m_served[0].empty()) << "UPDATE_TEST_ENGINE names the stand-in engine DLL";
    ASSERT_TRUE(test::PublishEngine(m_served));
    UseServer(L"127.0.0.1:" + servers::Environment(L"NET_VENDOR_PORT"));
    m_marker = m_scratch.Path(L"marker.txt");
    // The marker DLL writes this path when anything loads it, so the file's presence shows that a
    // refused DLL ran.
    SetEnvironmentVariableW(L"UPDATE_MARKER_FILE", m_marker.c_str());
  }
  void TearDown() override {
    // TearDown clears the test servers and the marker variable so that the next test starts from
    // the program's own settings.
    RezIru::SetContentServersForTesting(nullptr, nullptr);
    SetEnvironmentVariableW(L"UPDATE_MARKER_FILE", nullptr);
  }
  void UseServer(const std::wstring& host) {
    m_host = host;
    // The host is kept in the fixture so that the pointer passed here stays valid after this call.
    RezIru::SetContentServersForTesting(nullptr, m_host.c_str());
  }
  int Download(test::FakeUpdateHost& host, const std::wstring& base) {
    return RezIru::DownloadEngineFilesTo(host, base, ThisBuildArch());
  }
  // A base holding a verified set that was served before this test's content.
  void MakeOldSet(const std::wstring& base) {
    // The older set differs only in its library. It is published and copied with its own manifest
    // and signature, so the local set verifies but differs from what is served next.
    test::EngineBytes old = m_served;
    old[2] = "an older plug-in library\n";
    ASSERT_TRUE(test::PublishEngine(old));
    ASSERT_TRUE(test::CopyServedSet(base));
    ASSERT_TRUE(test::PublishEngine(m_served));
  }
  bool MarkerExists() const { return GetFileAttributesW(m_marker.c_str()) != INVALID_FILE_ATTRIBUTES; }

  test::EngineBytes m_served;
  test::ScratchFolder m_scratch;
  std::wstring m_host, m_marker;
};

TEST_F(EngineDownloadTest, AGoodServerGivesTheServedSetAndOne) {
  test::ScratchFolder scratch;
  const std::wstring base = Base(scratch);
  test::FakeUpdateHost host;
  // 1 reports success; every failing case below expects 0.
  EXPECT_EQ(Download(host, base), 1);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_TRUE(host.lines.empty());
  EXPECT_EQ(SetBytes(base), ServedSetBytes());
  // Whole, not as the server compressed it.
  EXPECT_EQ(test::Fingerprint(test::ReadFileBytes(test::LocalPath(base, 0))), test::Fingerprint(m_served[0]));
  // The staged downloads are all moved in or deleted.
  EXPECT_TRUE(Leftovers(base).empty());
  RezIru::LocalEngineSet set;
  std::wstring refused;
  // The downloaded set also passes the same check that guards loading.
  EXPECT_HRESULT_SUCCEEDED(RezIru::VerifyLocalEngineSet(base, ThisBuildArch(), set, refused));
}

// Each row spoils what the server gives; the old set stays byte for byte, the box comes once, and the refused
// file is named by its path on the server.
TEST_F(EngineDownloadTest, AnyFailureKeepsTheOldSetWhole) {
  const std::wstring engineUrl = RezIru::EngineFiles(ThisBuildArch())[0].urlPath;
  const std::string engineName = RezIru::EngineFiles(ThisBuildArch())[0].manifestName;
  const std::string companionName = RezIru::EngineFiles(ThisBuildArch())[1].manifestName;
  // This DLL writes the marker file when loaded, as the end of the test shows.
  const std::string marker = test::StandInBytes(L"UPDATE_MARKER_ENGINE");
  ASSERT_FALSE(marker.empty());
  const struct {
    const char* what;
    std::function<bool()> spoil;
    std::vector<std::wstring> lines;
  } rows[] = {
      {"a DLL that runs code when loaded, served unsigned in place of the engine",
       [&] { return servers::WriteFileBytes(test::ServedPath(engineName), marker); },
       {L"文件校验失败:" + engineUrl}},
      {"the manifest changed after signing",
       [&] {
         std::string text = test::ReadFileBytes(test::ServedPath(RezIru::kManifestName));
         // One bit near the end of the manifest is flipped, so the text no longer matches its
         // signature. The refusal is logged against the signature's server path.
         text[text.size() - 10] ^= 0x01;
         return servers::WriteFileBytes(test::ServedPath(RezIru::kManifestName), text);
       },
       {L"文件校验失败:/wfile/common/crfile/manifest.sig"}},
      {"no manifest (404)", [&] { return DeleteFileW(test::ServedPath(RezIru::kManifestName).c_str()) != FALSE; },
       {}},
      {"no companion (404)", [&] { return DeleteFileW(test::ServedPath(companionName).c_str()) != FALSE; }, {}},
      {"nothing listens on the port", [&] { UseServer(ClosedPortHost()); return true; }, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row starts from a freshly published set and the vendor port, because the previous row
    // spoiled the content or changed the host.
    ASSERT_TRUE(test::PublishEngine(m_served));
    UseServer(L"127.0.0.1:" + servers::Environment(L"NET_VENDOR_PORT"));
    test::ScratchFolder scratch;
    const std::wstring base = Base(scratch);
    // The old set is made before the spoiling, so it is a valid earlier set.
    MakeOldSet(base);
    const std::vector<std::string> old = SetBytes(base);
    ASSERT_TRUE(row.spoil());
    test::FakeUpdateHost host;
    EXPECT_EQ(Download(host, base), 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, kFailureBox);
    EXPECT_EQ(host.boxes[0].caption, L"提示");
    EXPECT_EQ(host.boxes[0].type, static_cast<UINT>(MB_OK));
    // Only a failed verification logs a line, and it names the server path of the file that was
    // refused.
    EXPECT_EQ(host.lines, row.lines);
    EXPECT_EQ(SetBytes(base), old);
    EXPECT_TRUE(Leftovers(base).empty());
    // The unsigned marker DLL was never loaded while being checked or put in place.
    EXPECT_FALSE(MarkerExists());
  }
  // The marker DLL does write its marker when something loads it: its absence above means something.
  const std::wstring copy = m_scratch.Path(L"marker.dll");
  ASSERT_TRUE(test::WriteFileBytes(copy, marker));
  // Loading the same bytes directly must write the marker, or the check above would prove nothing.
  HMODULE loaded = LoadLibraryW(copy.c_str());
  ASSERT_NE(loaded, nullptr);
  FreeLibrary(loaded);
  EXPECT_TRUE(MarkerExists());
}

TEST_F(EngineDownloadTest, ADataFileInTheWayIsLoggedWithItsErrorCode) {
  test::ScratchFolder scratch;
  const std::wstring base = Base(scratch);
  // A plain file named "data" blocks the data folder, and 183 is ERROR_ALREADY_EXISTS.
  ASSERT_TRUE(test::WriteFileBytes(base + L"data", "not a folder"));
  test::FakeUpdateHost host;
  EXPECT_EQ(Download(host, base), 0);
  EXPECT_EQ(host.lines, std::vector<std::wstring>{L"建立目录 " + base + L"data 失败,错误代码:183\n"});
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(test::ReadFileBytes(base + L"data"), "not a folder");
  // The engine is never written when the folder step fails; an empty read means the file is
  // absent.
  EXPECT_TRUE(test::ReadFileBytes(test::LocalPath(base, 0)).empty());
}

TEST_F(EngineDownloadTest, ALoadedEngineEqualToTheDownloadCountsAsDoneADifferentOneKeepsTheSet) {
  test::ScratchFolder scratch;
  const std::wstring base = Base(scratch);
  test::FakeUpdateHost first;
  // The first download sets up a verified set, and its engine is then loaded so the file is held.
  ASSERT_EQ(Download(first, base), 1);
  HMODULE engine = LoadLibraryW(test::LocalPath(base, 0).c_str());
  ASSERT_NE(engine, nullptr) << GetLastError();

  test::FakeUpdateHost second;
  // The same bytes are served again. The loaded engine equals its download and is skipped, so the
  // run succeeds with nothing shown.
  EXPECT_EQ(Download(second, base), 1);
  EXPECT_TRUE(second.boxes.empty());
  EXPECT_TRUE(second.lines.empty());

  // A new engine while the old one is loaded: nothing of the new set goes in.
  const std::vector<std::string> old = SetBytes(base);
  test::EngineBytes newer = m_served;
  // The engine now differs while it is loaded, so the replacement finds it in use and moves none
  // of the new files, not even the changed library.
  newer[0] += "a newer engine";
  newer[2] = "a newer library\n";
  ASSERT_TRUE(test::PublishEngine(newer));
  test::FakeUpdateHost third;
  EXPECT_EQ(Download(third, base), 0);
  EXPECT_EQ(third.BoxTexts(), std::vector<std::wstring>{kFailureBox});
  EXPECT_EQ(third.lines, std::vector<std::wstring>{L"文件正在使用,保留原有引擎文件:" + test::LocalPath(base, 0)});
  EXPECT_EQ(SetBytes(base), old);
  EXPECT_TRUE(Leftovers(base).empty());
  // Once the engine is unloaded, the same newer set goes in.
  FreeLibrary(engine);

  test::FakeUpdateHost fourth;
  EXPECT_EQ(Download(fourth, base), 1);
  EXPECT_EQ(test::Fingerprint(test::ReadFileBytes(test::LocalPath(base, 0))), test::Fingerprint(newer[0]));
}

TEST_F(EngineDownloadTest, TheOtherBuildsEngineIsRefusedAndReplaced) {
  test::ScratchFolder scratch;
  const std::wstring base = Base(scratch);
  // The other build's DLL is listed in the signed manifest under its own name, so it must be
  // refused as a mismatch in the engine's place.
  const std::wstring other = test::OtherBuildServedDll();
  ASSERT_FALSE(other.empty());
  ASSERT_TRUE(test::CopyServedSet(base));
  ASSERT_TRUE(CopyFileW(other.c_str(), test::LocalPath(base, 0).c_str(), FALSE));
  RezIru::LocalEngineSet set;
  std::wstring refused;
  EXPECT_EQ(RezIru::VerifyLocalEngineSet(base, ThisBuildArch(), set, refused), RezIru::kFileMismatch);
  EXPECT_EQ(refused, test::LocalPath(base, 0));

  test::FakeUpdateHost host;
  // The download replaces the refused file, and the set then verifies with this build's engine.
  EXPECT_EQ(Download(host, base), 1);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_HRESULT_SUCCEEDED(RezIru::VerifyLocalEngineSet(base, ThisBuildArch(), set, refused));
  EXPECT_EQ(test::Fingerprint(test::ReadFileBytes(test::LocalPath(base, 0))), test::Fingerprint(m_served[0]));
}

TEST_F(EngineDownloadTest, ATamperedEngineWithTheServerDownStaysRefused) {
  test::ScratchFolder scratch;
  const std::wstring base = Base(scratch);
  ASSERT_TRUE(test::CopyServedSet(base));
  std::string dll = test::ReadFileBytes(test::LocalPath(base, 0));
  // One byte in the middle is flipped, so the engine's digest no longer matches.
  dll[dll.size() / 2] ^= 0x01;
  ASSERT_TRUE(test::WriteFileBytes(test::LocalPath(base, 0), dll));
  UseServer(ClosedPortHost());
  test::FakeUpdateHost host;
  // The failed download leaves the tampered set refused; it is never accepted because the server
  // is unreachable.
  EXPECT_EQ(Download(host, base), 0);
  EXPECT_EQ(host.BoxTexts(), std::vector<std::wstring>{kFailureBox});
  RezIru::LocalEngineSet set;
  std::wstring refused;
  EXPECT_EQ(RezIru::VerifyLocalEngineSet(base, ThisBuildArch(), set, refused), RezIru::kFileMismatch);
  EXPECT_EQ(refused, test::LocalPath(base, 0));
}

// A server that accepts the connection and never answers: the download gives up after the stall limit
// (shortened here; 30 s in the program).
TEST_F(EngineDownloadTest, ASilentServerIsGivenUp) {
  WSADATA wsa;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The listener never calls accept. Connections still complete through the backlog, but no byte
  // is ever answered.
  ASSERT_EQ(listen(listener, 8), 0);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  UseServer(L"127.0.0.1:" + std::to_wstring(ntohs(address.sin_port)));
  // The stall limit is 1500 ms in place of the program's limit.
  RezIru::SetDownloadStallLimitForTesting(1500);
  test::ScratchFolder scratch;
  test::FakeUpdateHost host;
  const DWORD start = GetTickCount();
  EXPECT_EQ(Download(host, Base(scratch)), 0);
  const DWORD elapsed = GetTickCount() - start;
  // The limit is reset before the checks below, so later tests are not affected by it.
  RezIru::SetDownloadStallLimitForTesting(0);
  closesocket(listener);
  EXPECT_EQ(host.BoxTexts(), std::vector<std::wstring>{kFailureBox});
  // 15 seconds is well above 1.5 s, but below what a network timeout would take.
  EXPECT_LT(elapsed, 15000u) << "the stall limit ends the download, not a network timeout";
  EXPECT_TRUE(Leftovers(Base(scratch)).empty());
}

TEST(EngineBaseFolder, IsTheUsersApplicationDataWithABackslash) {
  wchar_t appData[MAX_PATH];
  ASSERT_HRESULT_SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData));
  // The engine base is the roaming application data folder with a trailing backslash.
  EXPECT_EQ(RezIru::EngineBaseFolder(), std::wstring(appData) + L"\\");
}

}  // namespace
