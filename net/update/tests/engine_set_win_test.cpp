/*
 * Tests VerifyLocalEngineSet on copies of the served set. An intact copy verifies, its digests
 * match the served bytes, each file stays pinned against writing while the set is held, and its
 * engine loads. Each damaged copy is refused with a specific result. The refused path names the
 * damaged file or, for a changed manifest, the signature. Nothing is held afterwards, and every
 * file can be opened for writing again.
 */
#include "net/update/engine_set_win.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "net/update/tests/engine_content_win.h"
#include "tests/win/file_bytes_win.h"
#include "tests/win/scratch_folder_win.h"

namespace {

using RezIru::LocalEngineSet;
using RezIru::ThisBuildArch;

std::wstring Base(const test::ScratchFolder& scratch) { return scratch.Folder() + L"\\"; }

class EngineSetTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_served = test::StandardEngine();
    ASSERT_FALSE(m_served[0].empty()) << "UPDATE_TEST_ENGINE names the stand-in engine DLL";
    // Publishing signs the folder again through the service on NET_PUBLISH_PORT, and the message
    // names it when that fails.
    ASSERT_TRUE(test::PublishEngine(m_served)) << "the served folder is signed again (NET_PUBLISH_PORT)";
  }
  test::EngineBytes m_served;
};

TEST_F(EngineSetTest, TheServedSetVerifiesAndStaysPinnedWhileHeld) {
  test::ScratchFolder scratch;
  const std::wstring base = Base(scratch);
  ASSERT_TRUE(test::CopyServedSet(base));
  LocalEngineSet set;
  // Success must leave the refused path as it was given.
  std::wstring refused = L"untouched";
  ASSERT_HRESULT_SUCCEEDED(RezIru::VerifyLocalEngineSet(base, ThisBuildArch(), set, refused));
  EXPECT_EQ(refused, L"untouched");
  ASSERT_TRUE(set.IsHeld());
  EXPECT_EQ(set.EnginePath(), base + L"vplugeng.dll");
  for (size_t i = 0; i < RezIru::kEngineFileCount; ++i) {
    // File(i) follows the same index order as EngineFiles, so it matches m_served[i].
    EXPECT_EQ(set.File(i).Digest(), RezIru::Sha256Of(m_served[i].data(), m_served[i].size())) << i;
    // A write fails while the set holds its pins.
    EXPECT_FALSE(test::WriteFileBytes(test::LocalPath(base, i), "swapped")) << "pinned: " << i;
  }
  // The verified load: the engine DLL is loaded from the held set.
  HMODULE engine = LoadLibraryExW(set.EnginePath().c_str(), nullptr, 0);
  ASSERT_NE(engine, nullptr) << GetLastError();
  EXPECT_NE(GetProcAddress(engine, "f"), nullptr);
  FreeLibrary(engine);
  set.Release();
  // After Release the files can be written again.
  EXPECT_TRUE(test::WriteFileBytes(test::LocalPath(base, 2), "changed after the release"));
}

// Each row damages one copy of the served set; the check names the file it refused and holds nothing.
TEST_F(EngineSetTest, RefusesADamagedSetAndNamesWhatItRefused) {
  const std::wstring manifest = RezIru::kLocalManifest, signature = RezIru::kLocalSignature;
  const std::wstring engine = L"vplugeng.dll", companion = L"vplugext.dll", library = L"data\\pluginlib.dat";
  const std::string otherBuild = test::ReadFileBytes(test::OtherBuildServedDll());
  ASSERT_FALSE(otherBuild.empty());
  using Damage = std::function<bool(const std::wstring& base)>;
  // Toggles 0x20 at `at`, or at the last byte when the file is shorter. For example, at 700 in a
  // 500-byte file it flips byte 499. An empty or missing file makes the damage fail, so the row
  // cannot pass undamaged.
  auto flip = [](const std::wstring& name, size_t at) {
    return Damage([=](const std::wstring& base) {
      std::string bytes = test::ReadFileBytes(base + name);
      if (bytes.empty()) return false;
      bytes[at < bytes.size() ? at : bytes.size() - 1] ^= 0x20;
      return test::WriteFileBytes(base + name, bytes);
    });
  };
  // The whole file is replaced by `bytes`, which the lambda captures by value.
  auto write = [](const std::wstring& name, std::string bytes) {
    return Damage([=](const std::wstring& base) { return test::WriteFileBytes(base + name, bytes); });
  };
  auto remove = [](const std::wstring& name) {
    return Damage([=](const std::wstring& base) { return DeleteFileW((base + name).c_str()) != FALSE; });
  };
  const struct {
    const char* what;
    Damage damage;
    HRESULT expected;
    std::wstring refused;
  } rows[] = {
      {"a byte of the engine DLL", flip(engine, 700), RezIru::kFileMismatch, engine},
      {"the other build's DLL in its place (listed, under its own name)", write(engine, otherBuild),
       RezIru::kFileMismatch, engine},
      {"the library one byte longer", write(library, m_served[2] + "x"), RezIru::kFileMismatch, library},
      {"the companion missing", remove(companion), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), companion},
      {"the library a folder", Damage([&](const std::wstring& base) {
         // The library's file becomes a folder of the same name, which must be refused as not a
         // plain file.
         return DeleteFileW((base + library).c_str()) && CreateDirectoryW((base + library).c_str(), nullptr);
       }),
       RezIru::kNotPlainFile, library},
      {"a byte of the manifest", flip(manifest, 40), RezIru::kSignatureRefused, signature},
      {"the manifest missing", remove(manifest), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), manifest},
      {"the manifest over 1 MiB", write(manifest, std::string(RezIru::kFolderManifestMaxBytes + 1, 'a')),
       RezIru::kManifestRefused, manifest},
      {"a byte of the signature", flip(signature, 200), RezIru::kSignatureRefused, signature},
      {"the signature one byte short", Damage([&](const std::wstring& base) {
         const std::string sig = test::ReadFileBytes(base + signature);
         // This needs the served signature to be exactly 384 bytes; otherwise the damage fails and
         // the row fails with it.
         return sig.size() == 384 && test::WriteFileBytes(base + signature, sig.substr(0, 383));
       }),
       RezIru::kSignatureRefused, signature},
      {"the signature one byte long", Damage([&](const std::wstring& base) {
         return test::WriteFileBytes(base + signature, test::ReadFileBytes(base + signature) + "x");
       }),
       RezIru::kSignatureRefused, signature},
      {"384 bytes of no signature", write(signature, std::string(384, '\x5a')), RezIru::kSignatureRefused,
       signature},
      {"the signature missing", remove(signature), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), signature},
  };
  for (const auto& row : rows) {
    test::ScratchFolder scratch;
    const std::wstring base = Base(scratch);
    ASSERT_TRUE(test::CopyServedSet(base)) << row.what;
    ASSERT_TRUE(row.damage(base)) << row.what;
    LocalEngineSet set;
    std::wstring refused;
    EXPECT_EQ(RezIru::VerifyLocalEngineSet(base, ThisBuildArch(), set, refused), row.expected) << row.what;
    EXPECT_EQ(refused, base + row.refused) << row.what;
    EXPECT_FALSE(set.IsHeld()) << row.what;
    // Nothing stays pinned: every file can be written again.
    for (size_t i = 0; i < RezIru::kEngineFileCount; ++i) {
      const std::wstring path = test::LocalPath(base, i);
      // A missing file also returns INVALID_FILE_ATTRIBUTES, whose bits include the directory
      // flag, so it is skipped too.
      if (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) continue;
      // With share mode 0, the open succeeds only if no other handle to the file is open, so it
      // proves that no pin was left.
      HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      EXPECT_TRUE(h != INVALID_HANDLE_VALUE || GetLastError() == ERROR_FILE_NOT_FOUND) << row.what << " " << i;
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
  }
}

}  // namespace
