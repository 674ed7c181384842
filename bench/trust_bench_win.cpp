// trust-bench FOLDER [RUNS]: what a verified load does to a folder, RUNS times (default 5): reads
// FOLDER\manifest.txt and manifest.sig, checks the signature against the keys compiled into this build, parses
// the manifest (folder "/wfile/common/crfile/"), then pins every listed file and compares its size and SHA-256
// with the entry. Each run is timed inside the program, so Wine's start-up is not counted. Prints each run's
// throughput over the listed bytes (MB = 10^6 bytes) and the median; exits 1 when a run refuses the folder.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/trust/folder_manifest.h"
#include "support/trust/pinned_file_win.h"
#include "support/trust/signature.h"
#include "support/trust/trusted_keys.h"

namespace {

bool ReadWhole(const std::wstring& path, std::string& out) {
  RezIru::PinnedFile file;
  return SUCCEEDED(file.PinAndRead(path, RezIru::kFolderManifestMaxBytes, out));
}

// One verification of the folder; the listed bytes in `bytes`. Null on success, else what was refused.
const char* VerifyFolder(const std::wstring& folder, unsigned long long& bytes) {
  std::string manifest, signature;
  if (!ReadWhole(folder + L"manifest.txt", manifest) || !ReadWhole(folder + L"manifest.sig", signature))
    return "cannot read the manifest or its signature";
  size_t count = 0, slot = 0;
  const RezIru::SignaturePublicKey* keys = RezIru::TrustedSigningKeys(count);
  if (RezIru::VerifySignature(manifest.data(), manifest.size(), reinterpret_cast<const uint8_t*>(signature.data()),
                              signature.size(), keys, count, slot) != RezIru::SignatureError::kNone)
    return "signature";
  RezIru::FolderManifest parsed;
  if (RezIru::ParseFolderManifest(manifest.data(), manifest.size(), "/wfile/common/crfile/", parsed) !=
      RezIru::FolderManifestError::kNone)
    return "manifest";
  bytes = 0;
  for (const auto& entry : parsed.entries) {
    std::wstring name(entry.name.begin(), entry.name.end());  // ASCII by the manifest's rules
    std::replace(name.begin(), name.end(), L'/', L'\\');
    RezIru::PinnedFile file;
    if (FAILED(file.Pin(folder + name))) return "cannot pin a listed file";
    if (file.Size() != entry.size || file.Digest() != entry.sha256) return "a listed file differs";
    bytes += file.Size();
  }
  return nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int runs = argc > 2 ? _wtoi(argv[2]) : 5;
  if (argc < 2 || runs < 1) {
    std::fwprintf(stderr, L"usage: trust-bench FOLDER [RUNS]\n");
    return 2;
  }
  std::wstring folder = argv[1];
  if (folder.back() != L'\\') folder += L'\\';
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  std::vector<double> speeds;
  for (int i = 1; i <= runs; ++i) {
    LARGE_INTEGER start, end;
    unsigned long long bytes = 0;
    QueryPerformanceCounter(&start);
    const char* refused = VerifyFolder(folder, bytes);
    QueryPerformanceCounter(&end);
    if (refused) {
      std::fprintf(stderr, "trust-bench: run %d: refused: %s\n", i, refused);
      return 1;
    }
    const double seconds = static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    speeds.push_back(static_cast<double>(bytes) / 1e6 / seconds);
    std::printf("run %d: %llu bytes in %.3f s, %.1f MB/s\n", i, bytes, seconds, speeds.back());
  }
  std::sort(speeds.begin(), speeds.end());
  const size_t n = speeds.size();
  std::printf("median: %.1f MB/s (%d runs)\n", n % 2 ? speeds[n / 2] : (speeds[n / 2 - 1] + speeds[n / 2]) / 2,
              static_cast<int>(n));
  return 0;
}
