#include "net/update/tests/engine_content_win.h"

#include <wininet.h>

#include <cstdio>

#include "net/tests/test_servers_win.h"
#include "support/trust/sha256.h"

namespace test {

namespace servers = RezIru::testing_servers;

namespace {

// "wfile/common/crfile/" below the file server's content.
std::string ServedRelative(const std::string& manifestName) { return "file/wfile/common/crfile/" + manifestName; }

}  // namespace

std::string StandInBytes(const wchar_t* variable) {
  std::string bytes;
  // The Unix path held by the variable is read through drive Z:.
  servers::ReadFileBytes(L"Z:" + servers::Environment(variable), &bytes);
  return bytes;
}

EngineBytes StandardEngine() {
  const std::string dll = StandInBytes(L"UPDATE_TEST_ENGINE");
  // Bytes after a PE image's last section change its digest, not whether it loads.
  return {dll, dll + "companion of the test engine", "pluginlib test data\n"};
}

std::wstring ServedPath(const std::string& manifestName) {
  return servers::VendorContentPath(ServedRelative(manifestName));
}

bool Resign() { return servers::SignServedFolder(L"file/wfile/common/crfile"); }

bool PublishEngine(const EngineBytes& bytes) {
  const auto& files = RezIru::EngineFiles(RezIru::ThisBuildArch());
  for (size_t i = 0; i < files.size(); ++i) {
    // bytes[i] goes to files[i], so the order of EngineFiles decides which content each file gets.
    // A failed write stops the loop before the folder is signed again.
    if (!servers::WriteFileBytes(ServedPath(files[i].manifestName), bytes[i])) return false;
  }
  return Resign();
}

std::wstring LocalPath(const std::wstring& base, size_t index) {
  return base + RezIru::EngineFiles(RezIru::ThisBuildArch())[index].localName;
}

bool CopyServedSet(const std::wstring& base) {
  // The library's local name lies below "data\", so the folder must exist before the copies. The
  // result is ignored because the folder may already be there.
  CreateDirectoryW((base + L"data").c_str(), nullptr);
  const auto& files = RezIru::EngineFiles(RezIru::ThisBuildArch());
  for (size_t i = 0; i < files.size(); ++i) {
    if (!CopyFileW(ServedPath(files[i].manifestName).c_str(), LocalPath(base, i).c_str(), FALSE)) return false;
  }
  return CopyFileW(ServedPath(RezIru::kManifestName).c_str(), (base + RezIru::kLocalManifest).c_str(), FALSE) &&
         CopyFileW(ServedPath(RezIru::kSignatureName).c_str(), (base + RezIru::kLocalSignature).c_str(), FALSE);
}

std::wstring OtherBuildServedDll() {
  const std::wstring path = ServedPath(RezIru::EngineFiles(OtherArch())[0].manifestName);
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (!servers::WriteFileBytes(path, StandInBytes(L"UPDATE_TEST_ENGINE") + "as built for the other build") ||
        !Resign()) {
      return std::wstring();
    }
  }
  return path;
}

std::string Fingerprint(const std::string& bytes) {
  const RezIru::Sha256Digest digest = RezIru::Sha256Of(bytes.data(), bytes.size());
  std::string text = std::to_string(bytes.size()) + " bytes, SHA-256 ";
  char two[3];
  // snprintf returns 2 for each byte, so a byte 0x0a is appended as "0a", and the 32-byte digest
  // becomes 64 hex digits.
  for (uint8_t b : digest) text.append(two, static_cast<size_t>(std::snprintf(two, sizeof two, "%02x", b)));
  return text;
}

RezIru::BuildArch OtherArch() {
  return RezIru::ThisBuildArch() == RezIru::BuildArch::kX64 ? RezIru::BuildArch::kX86 : RezIru::BuildArch::kX64;
}

}  // namespace test
