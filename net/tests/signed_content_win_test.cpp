// What tests/http/with-servers publishes is what this client accepts: the engine folder's manifest.txt and
// manifest.sig, fetched from the vendor server, pass the client's own checks against the keys this build trusts
// and list this build's engine files with the bytes the server sends. The re-sign service (NET_PUBLISH_PORT)
// signs a changed folder with the next serial, or with the key nobody trusts; the access log shows the fetches.
#include <gtest/gtest.h>

#include <string>

#include "net/download_win.h"
#include "net/http_result_win.h"
#include "net/tests/test_servers_win.h"
#include "net/update/content_paths.h"
#include "support/trust/folder_manifest.h"
#include "support/trust/sha256.h"
#include "support/trust/signature.h"
#include "support/trust/trusted_keys.h"

namespace RezIru {
namespace {

using namespace testing_servers;

const wchar_t kManifestUrl[] = L"/wfile/common/crfile/manifest.txt";
const wchar_t kSignatureUrl[] = L"/wfile/common/crfile/manifest.sig";

std::string Fetch(const std::wstring& path) {
  std::string body;
  EXPECT_EQ(S_OK, DownloadUrlToMemory(VendorUrl(path).c_str(), &body)) << "GET " << std::string(path.begin(), path.end());
  return body;
}

// Asks the re-sign service to sign the engine folder again; `query` picks the key or serial.
HRESULT ReSign(const std::wstring& query) {
  const std::wstring url = L"http://127.0.0.1:" + Environment(L"NET_PUBLISH_PORT") +
                           L"/sign/file/wfile/common/crfile" + query;
  std::string answer;
  return DownloadUrlToMemory(url.c_str(), &answer);
}

struct SignedFolder {
  std::string text;
  SignatureError signature = SignatureError::kNotVerified;
  FolderManifestError parse = FolderManifestError::kBadMagic;
  FolderManifest manifest;
};

// The engine folder as a client sees it: signature first, then the list.
SignedFolder FetchEngineFolder() {
  SignedFolder folder;
  folder.text = Fetch(kManifestUrl);
  const std::string signature = Fetch(kSignatureUrl);
  size_t count = 0, slot = 9;
  const SignaturePublicKey* keys = TrustedSigningKeys(count);
  folder.signature = VerifySignature(folder.text.data(), folder.text.size(),
                                     reinterpret_cast<const uint8_t*>(signature.data()), signature.size(), keys,
                                     count, slot);
  folder.parse = ParseFolderManifest(folder.text.data(), folder.text.size(), kEngineFolder, folder.manifest);
  return folder;
}

const FolderManifestEntry* Find(const FolderManifest& manifest, const std::string& name) {
  for (const FolderManifestEntry& entry : manifest.entries) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

class SignedContent : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(0, VendorPort()) << "run through tests/http/with-servers";
    ASSERT_FALSE(Environment(L"NET_PUBLISH_PORT").empty());
  }
};

TEST_F(SignedContent, PublishedEngineFolderPassesTheClientsChecks) {
  const SignedFolder folder = FetchEngineFolder();
  ASSERT_EQ(SignatureError::kNone, folder.signature) << SignatureErrorName(folder.signature);
  ASSERT_EQ(FolderManifestError::kNone, folder.parse) << FolderManifestErrorName(folder.parse);
  for (const EngineFile& file : EngineFiles(ThisBuildArch())) {
    SCOPED_TRACE(file.manifestName);
    const FolderManifestEntry* entry = Find(folder.manifest, file.manifestName);
    ASSERT_NE(nullptr, entry) << "with-servers names the build tree whose engine files are missing";
    const std::string bytes = Fetch(file.urlPath);
    EXPECT_EQ(entry->size, bytes.size());
    EXPECT_TRUE(entry->sha256 == Sha256Of(bytes.data(), bytes.size()));
  }

  std::string log;
  ASSERT_TRUE(ReadFileBytes(L"Z:" + Environment(L"NET_VENDOR_ACCESS_LOG"), &log));
  EXPECT_NE(std::string::npos, log.find("GET\t/wfile/common/crfile/manifest.txt\t200\t")) << log;
  EXPECT_NE(std::string::npos, log.find("GET\t/wfile/common/crfile/manifest.sig\t200\t384\n")) << log;
}

TEST_F(SignedContent, ReSignServiceSignsChangesAndCanSignWithAnUntrustedKey) {
  const SignedFolder before = FetchEngineFolder();
  ASSERT_EQ(FolderManifestError::kNone, before.parse);
  ASSERT_TRUE(WriteFileBytes(VendorContentPath("file/wfile/common/crfile/0501.0300.2052sysfix.idx"), "index"));

  ASSERT_EQ(S_OK, ReSign(L""));
  const SignedFolder added = FetchEngineFolder();
  EXPECT_EQ(SignatureError::kNone, added.signature);
  ASSERT_EQ(FolderManifestError::kNone, added.parse);
  EXPECT_EQ(before.manifest.serial + 1, added.manifest.serial);
  const FolderManifestEntry* index = Find(added.manifest, "0501.0300.2052sysfix.idx");
  ASSERT_NE(nullptr, index);
  EXPECT_EQ(5u, index->size);

  // Within the same second as the signing before: the client must still get the new list, not a cached one.
  ASSERT_EQ(S_OK, ReSign(L"?key=another&serial=90"));
  const SignedFolder untrusted = FetchEngineFolder();
  EXPECT_EQ(SignatureError::kNotVerified, untrusted.signature);
  EXPECT_EQ(90u, untrusted.manifest.serial);

  // A refusal of the tool is a 500 with its message.
  ASSERT_TRUE(WriteFileBytes(VendorContentPath("file/wfile/common/crfile/bad name.dat"), "x"));
  EXPECT_EQ(HttpStatusResult(500), ReSign(L""));
  ASSERT_TRUE(DeleteFileW(VendorContentPath("file/wfile/common/crfile/bad name.dat").c_str()));

  ASSERT_EQ(S_OK, ReSign(L""));
  const SignedFolder restored = FetchEngineFolder();
  EXPECT_EQ(SignatureError::kNone, restored.signature);
  EXPECT_EQ(91u, restored.manifest.serial);
}

}  // namespace
}  // namespace RezIru
