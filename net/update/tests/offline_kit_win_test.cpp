/*
 * Tests BuildOfflineKitIn against the loopback vendor server. The fixture publishes a standard
 * engine set, points the content servers at the vendor port, makes scratch app-data and desktop
 * folders, and uses this test executable as the program file. Tree turns a folder into a sorted
 * list of (relative path, fingerprint) pairs, so one comparison checks the exact contents and
 * shows any extra file. Each test builds a kit through FakeUpdateHost, checks the sequence of box
 * texts, then checks the files on the desktop. TearDown resets the content servers so later tests
 * do not inherit the loopback host.
 */
#include "net/update/offline_kit_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "net/report_servers.h"
#include "net/tests/test_servers_win.h"
#include "net/update/engine_set_win.h"
#include "net/update/tests/engine_content_win.h"
#include "net/update/tests/fake_update_host_win.h"
#include "tests/win/file_bytes_win.h"
#include "tests/win/scratch_folder_win.h"

namespace {

using RezIru::ThisBuildArch;
namespace servers = RezIru::testing_servers;

// The three box texts the build can show: the wait text comes first, then the done text on success
// or the failed text when no verified set can be had. The tests compare whole box sequences
// against these.
const std::wstring kWait = L"生成离线版本需要几分钟时间,请耐心等候.";
const std::wstring kDone = L"离线急救箱生成完毕.请拷贝桌面tessaro文件夹到有问题的机器进行急救.";
const std::wstring kFailed = L"离线急救箱生成失败,请检查网络连接后重试.";

// Every file below a folder, by path relative to it, with its fingerprint.
void ReadTree(const std::wstring& folder, const std::wstring& prefix,
              std::vector<std::pair<std::wstring, std::string>>& out) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    // Skipping the dot entries keeps the recursion from walking back into the same folder or up
    // into its parent.
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      ReadTree(folder + L"\\" + name, prefix + name + L"\\", out);
    } else {
      // The prefix carries the path below the root, so a file in a subfolder is recorded as
      // "sub\name" and not by its bare name.
      out.push_back({prefix + name, test::Fingerprint(test::ReadFileBytes(folder + L"\\" + name))});
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
}
std::vector<std::pair<std::wstring, std::string>> Tree(const std::wstring& folder) {
  std::vector<std::pair<std::wstring, std::string>> out;
  ReadTree(folder, L"", out);
  // FindNextFileW gives no fixed order, so sorting makes two listings of the same contents compare
  // equal.
  std::sort(out.begin(), out.end());
  return out;
}

class OfflineKitTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_served = test::StandardEngine();
    ASSERT_FALSE(m_served[0].empty());
    // PublishEngine places the set on the vendor server, and each build in these tests downloads
    // from there.
    ASSERT_TRUE(test::PublishEngine(m_served));
    m_vendorHost = L"127.0.0.1:" + servers::Environment(L"NET_VENDOR_PORT");
    RezIru::SetContentServersForTesting(nullptr, m_vendorHost.c_str());
    CreateDirectoryW(m_appData.Path(L"app").c_str(), nullptr);
    CreateDirectoryW(m_desktop.Path(L"desk").c_str(), nullptr);
    // The running program is this test program: its file is mapped while the kit copies it.
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    // The engine base ends with a backslash and the desktop does not; the kit path is the desktop
    // plus "\tessaro\".
    m_folders = {m_appData.Path(L"app") + L"\\", m_desktop.Path(L"desk"), self};
    // The program's bytes are kept so the copies in the kit can be checked against them under both
    // of their names.
    m_program = test::ReadFileBytes(self);
    ASSERT_FALSE(m_program.empty());
    // m_kit ends with a backslash, so a local file name can be appended to it directly.
    m_kit = m_folders.desktop + L"\\tessaro\\";
  }
  void TearDown() override { RezIru::SetContentServersForTesting(nullptr, nullptr); }

  test::EngineBytes m_served;
  test::ScratchFolder m_appData, m_desktop;
  RezIru::OfflineKitFolders m_folders;
  std::string m_program;
  std::wstring m_vendorHost, m_kit;
};

TEST_F(OfflineKitTest, AKitOfTheServedSetAndTheProgramThatVerifiesWhereItLies) {
  test::FakeUpdateHost host;
  RezIru::BuildOfflineKitIn(host, m_folders, ThisBuildArch());
  EXPECT_EQ(host.BoxTexts(), (std::vector<std::wstring>{kWait, kDone}));
  for (const auto& box : host.boxes) {
    EXPECT_EQ(box.caption, L"提醒");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OK));
  }
  const auto& files = RezIru::EngineFiles(ThisBuildArch());
  // The expected kit holds the three engine files under their local names, the manifest and the
  // signature exactly as served, and the program twice.
  std::vector<std::pair<std::wstring, std::string>> expected = {
      {files[0].localName, test::Fingerprint(m_served[0])},
      {files[1].localName, test::Fingerprint(m_served[1])},
      {files[2].localName, test::Fingerprint(m_served[2])},
      {RezIru::kLocalManifest, test::Fingerprint(test::ReadFileBytes(test::ServedPath(RezIru::kManifestName)))},
      {RezIru::kLocalSignature, test::Fingerprint(test::ReadFileBytes(test::ServedPath(RezIru::kSignatureName)))},
      {L"tessaro.scr", test::Fingerprint(m_program)},
      {L"version.dat", test::Fingerprint(m_program)},
  };
  std::sort(expected.begin(), expected.end());
  // Exact equality with the list also proves that no download temporaries were left behind.
  EXPECT_EQ(Tree(m_folders.desktop + L"\\tessaro"), expected);  // nothing else: no temporaries
  RezIru::LocalEngineSet set;
  std::wstring refused;
  EXPECT_HRESULT_SUCCEEDED(RezIru::VerifyLocalEngineSet(m_kit, ThisBuildArch(), set, refused)) << refused.size();
  set.Release();

  // Built again after the server changed: one kit with the newest files.
  test::EngineBytes newer = m_served;
  // Only the third engine file changes, so the rebuild must replace that one file with the new
  // bytes.
  newer[2] = "a newer plug-in library\n";
  ASSERT_TRUE(test::PublishEngine(newer));
  test::FakeUpdateHost again;
  RezIru::BuildOfflineKitIn(again, m_folders, ThisBuildArch());
  EXPECT_EQ(again.BoxTexts(), (std::vector<std::wstring>{kWait, kDone}));
  EXPECT_EQ(test::ReadFileBytes(m_kit + files[2].localName), newer[2]);
  // The same count shows that the rebuild replaced the old files in place and did not add new
  // ones.
  EXPECT_EQ(Tree(m_folders.desktop + L"\\tessaro").size(), expected.size());
  EXPECT_HRESULT_SUCCEEDED(RezIru::VerifyLocalEngineSet(m_kit, ThisBuildArch(), set, refused));
}

TEST_F(OfflineKitTest, AFlippedKitByteIsRefused) {
  test::FakeUpdateHost host;
  RezIru::BuildOfflineKitIn(host, m_folders, ThisBuildArch());
  ASSERT_EQ(host.BoxTexts(), (std::vector<std::wstring>{kWait, kDone}));
  // One bit at a third of each file is flipped, for example byte 100 of a 300-byte file. The
  // original is written back before the next file, so each verification sees exactly one bad file
  // and must name that file's path.
  for (size_t i = 0; i < RezIru::kEngineFileCount; ++i) {
    const std::wstring path = test::LocalPath(m_kit, i);
    const std::string original = test::ReadFileBytes(path);
    std::string flipped = original;
    flipped[flipped.size() / 3] ^= 0x04;
    ASSERT_TRUE(test::WriteFileBytes(path, flipped));
    RezIru::LocalEngineSet set;
    std::wstring refused;
    EXPECT_EQ(RezIru::VerifyLocalEngineSet(m_kit, ThisBuildArch(), set, refused), RezIru::kFileMismatch) << i;
    EXPECT_EQ(refused, path);
    ASSERT_TRUE(test::WriteFileBytes(path, original));
  }
}

// The server down and nothing in the application data: no kit, the old one as it was.
TEST_F(OfflineKitTest, NoVerifiedSetNoKitAndTheOldKitUntouched) {
  test::FakeUpdateHost first;
  RezIru::BuildOfflineKitIn(first, m_folders, ThisBuildArch());
  ASSERT_EQ(first.BoxTexts(), (std::vector<std::wstring>{kWait, kDone}));
  // A good kit is built first and its snapshot is kept, so the failed build can be shown to leave
  // it exactly as it was.
  const auto oldKit = Tree(m_folders.desktop + L"\\tessaro");

  test::ScratchFolder emptyAppData;
  RezIru::OfflineKitFolders folders = m_folders;
  // An empty engine base with a different program file means the build has no local set to fall
  // back on. The program's bytes must not appear in the kit.
  folders.engineBase = emptyAppData.Folder() + L"\\";
  folders.programFile = emptyAppData.Path(L"Tessaro.exe");
  ASSERT_TRUE(test::WriteFileBytes(folders.programFile, "a newer program that must not reach the kit"));
  RezIru::SetContentServersForTesting(nullptr, L"127.0.0.1:1");  // nothing listens on port 1
  test::FakeUpdateHost host;
  RezIru::BuildOfflineKitIn(host, folders, ThisBuildArch());
  const std::vector<std::wstring> boxes = host.BoxTexts();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front(), kWait);
  EXPECT_EQ(boxes.back(), kFailed);
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), kDone), 0);
  // The failed build ends on the failed box, never shows the done box, and leaves every file of
  // the old kit unchanged.
  EXPECT_EQ(Tree(m_folders.desktop + L"\\tessaro"), oldKit);
}

}  // namespace
