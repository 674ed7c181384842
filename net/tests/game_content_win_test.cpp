// The online-game content tests/http/with-servers publishes is what this client accepts: the signed list of
// /wfile/common/ names the version list and every file list, both read through the client's readers, every
// entry's clean copy is served under its MD5 and NET_GAMES_INSTALLED holds the same bytes; the installers' folder
// verifies on its own. The re-sign service signs a changed version list with files=, as a test that tampers does.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config_fix/game_lists.h"
#include "net/download_win.h"
#include "net/tests/test_servers_win.h"
#include "support/digest/md5.h"
#include "support/trust/folder_manifest.h"
#include "support/trust/sha256.h"
#include "support/trust/signature.h"
#include "support/trust/trusted_keys.h"

namespace RezIru {
namespace {

using namespace testing_servers;

std::string Fetch(const std::string& path) {
  std::string body;
  EXPECT_EQ(S_OK, DownloadUrlToMemory(VendorUrl(std::wstring(path.begin(), path.end())).c_str(), &body))
      << "GET " << path;
  return body;
}

// The folder's manifest as a client takes it: kNone only when the signature verifies and the list parses, and
// every listed file is served with its size and SHA-256.
FolderManifestError FetchVerified(const std::string& urlFolder, FolderManifest* manifest) {
  const std::string text = Fetch(urlFolder + "manifest.txt");
  const std::string signature = Fetch(urlFolder + "manifest.sig");
  size_t count = 0, slot = 0;
  const SignaturePublicKey* keys = TrustedSigningKeys(count);
  EXPECT_EQ(SignatureError::kNone,
            VerifySignature(text.data(), text.size(), reinterpret_cast<const uint8_t*>(signature.data()),
                            signature.size(), keys, count, slot));
  const FolderManifestError parsed = ParseFolderManifest(text.data(), text.size(), urlFolder, *manifest);
  for (const FolderManifestEntry& entry : manifest->entries) {
    const std::string bytes = Fetch(urlFolder + entry.name);
    EXPECT_EQ(entry.size, bytes.size()) << entry.name;
    EXPECT_TRUE(entry.sha256 == Sha256Of(bytes.data(), bytes.size())) << entry.name;
  }
  return parsed;
}

std::vector<std::string> Names(const FolderManifest& manifest) {
  std::vector<std::string> names;
  for (const FolderManifestEntry& entry : manifest.entries) names.push_back(entry.name);
  return names;
}

class GameContent : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(0, VendorPort()) << "run through tests/http/with-servers";
    ASSERT_FALSE(Environment(L"NET_GAMES_INSTALLED").empty());
  }
};

TEST_F(GameContent, SignedListsReadBackToCleanCopiesAndInstalledFiles) {
  FolderManifest manifest;
  ASSERT_EQ(FolderManifestError::kNone, FetchVerified("/wfile/common/", &manifest));
  std::vector<gamefix::VersionEntry> versions;
  ASSERT_EQ(gamefix::ListStatus::kOk, gamefix::ParseVersionList(Fetch("/wfile/common/cfversion.xml"), &versions));
  std::vector<std::string> expected = {"cfversion.xml"};
  for (const gamefix::VersionEntry& version : versions) expected.push_back(version.listFolder + "/cf.xml");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, Names(manifest));  // the lists and nothing else
  ASSERT_NE(nullptr, gamefix::FindVersion(versions, "3.0.1.410"));

  for (const gamefix::VersionEntry& version : versions) {
    SCOPED_TRACE(version.id);
    std::vector<gamefix::FileEntry> files;
    ASSERT_EQ(gamefix::ListStatus::kOk,
              gamefix::ParseFileList(Fetch("/wfile/common/" + version.listFolder + "/cf.xml"), &files));
    for (const gamefix::FileEntry& file : files) {
      SCOPED_TRACE(file.fileFullPath);
      const std::string copy = Fetch("/wfile/common/" + file.fileMd5);
      EXPECT_EQ(file.fileMd5, Md5Hex(Md5Of(copy.data(), copy.size())));
      std::string installed;
      const std::wstring path(file.fileFullPath.begin(), file.fileFullPath.end());
      ASSERT_TRUE(ReadFileBytes(L"Z:" + Environment(L"NET_GAMES_INSTALLED") + L"\\" +
                                    std::wstring(version.id.begin(), version.id.end()) + path,
                                &installed));
      EXPECT_EQ(copy, installed);
    }
  }

  FolderManifest installers;
  ASSERT_EQ(FolderManifestError::kNone, FetchVerified("/wfile/common/DX/DX/", &installers));
  EXPECT_EQ((std::vector<std::string>{"dxwebsetup.exe", "vcredist2005.exe", "xliveredist.msi"}), Names(installers));
}

TEST_F(GameContent, ReSignServiceSignsNamedListsOnly) {
  FolderManifest before;
  ASSERT_EQ(FolderManifestError::kNone, FetchVerified("/wfile/common/", &before));
  ASSERT_TRUE(WriteFileBytes(VendorContentPath("file/wfile/common/cfversion.xml"),
                             "<?xml version=\"1.0\"?>\n<cfversion><version id=\"9\">v9</version></cfversion>\n"));
  ASSERT_TRUE(WriteFileBytes(VendorContentPath("file/wfile/common/v9/cf.xml"), "<cf></cf>\n"));
  const std::wstring url = L"http://127.0.0.1:" + Environment(L"NET_PUBLISH_PORT") +
                           L"/sign/file/wfile/common?files=cfversion.xml,v9/cf.xml";
  std::string answer;
  ASSERT_EQ(S_OK, DownloadUrlToMemory(url.c_str(), &answer));
  FolderManifest after;
  ASSERT_EQ(FolderManifestError::kNone, FetchVerified("/wfile/common/", &after));
  EXPECT_EQ(before.serial + 1, after.serial);
  EXPECT_EQ((std::vector<std::string>{"cfversion.xml", "v9/cf.xml"}), Names(after));
}

}  // namespace
}  // namespace RezIru
