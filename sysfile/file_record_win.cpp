/*
 * Asks the file server which clean build of one system file fits this machine. QueryFileRecord
 * collects the inventory and derives a lookup name from the file name and build architecture, then
 * calls Attempt up to three times. Each attempt downloads the answer and its detached signature
 * and verifies the signature against the compiled-in keys; only after that are the bytes passed to
 * EvaluateFileAnswer. No state is kept between calls.
 */
#include "sysfile/file_record_win.h"

#include "net/download_win.h"
#include "net/http_result_win.h"
#include "net/report_servers.h"
#include "net/update/content_paths.h"
#include "support/trust/signature.h"
#include "support/trust/trusted_keys.h"
#include "sysfile/lookup_names.h"
#include "sysfile/system_inventory_win.h"

namespace sysfile {
namespace {

constexpr int kAttempts = 3;

bool IsNoSuchFile(HRESULT hr) {
  // A 403 is treated like a 404: both mean the server has no such record.
  return hr == RezIru::HttpStatusResult(404) || hr == RezIru::HttpStatusResult(403);
}

// When there is no separator, npos + 1 wraps to 0, so the whole path is returned.
std::wstring FileNameOf(const std::wstring& path) { return path.substr(path.find_last_of(L"\\/") + 1); }

std::wstring LookupNameOf(const std::wstring& path) {
  return LookupName(FileNameOf(path), RezIru::ThisBuildArch());
}

std::wstring ServerUrl(const std::wstring& urlPath) {
  return L"http://" + std::wstring(RezIru::FileServer()) + urlPath;
}

// The signature over the answer's exact bytes, against the keys compiled into this build.
bool Verifies(const std::string& body, const std::string& signature) {
  size_t count = 0;
  const RezIru::SignaturePublicKey* keys = RezIru::TrustedSigningKeys(count);
  size_t slot = 0;
  return RezIru::VerifySignature(body.data(), body.size(), reinterpret_cast<const uint8_t*>(signature.data()),
                                 signature.size(), keys, count, slot) == RezIru::SignatureError::kNone;
}

// One attempt: kRecordChosen or kNothingApplies end the lookup, a failure asks for another.
HRESULT Attempt(const std::wstring& lookupName, const SystemInventory& inventory, FileRecordChoice* choice) {
  std::string body;
  HRESULT hr = RezIru::DownloadUrlToMemory(ServerUrl(SysInfoUrlPath(lookupName)).c_str(), &body);
  if (IsNoSuchFile(hr)) return kNothingApplies;
  if (FAILED(hr)) return hr;
  std::string signature;
  hr = RezIru::DownloadUrlToMemory(ServerUrl(SysInfoSignatureUrlPath(lookupName)).c_str(), &signature);
  // An answer without its signature is no "no record": the answer exists and must not be trusted.
  if (IsNoSuchFile(hr)) return kAnswerNotSigned;
  if (FAILED(hr)) return hr;
  if (!Verifies(body, signature)) return kAnswerNotVerified;
  return EvaluateFileAnswer(body, lookupName, inventory, choice);
}

}  // namespace

std::wstring AnswerUrlPath(const std::wstring& path) { return SysInfoUrlPath(LookupNameOf(path)); }

HRESULT QueryFileRecord(const SystemFacts& facts, const std::wstring& path, FileRecordChoice* choice) {
  SystemInventory inventory;
  if (!CollectInventory(facts, &inventory)) return E_FAIL;
  const std::wstring lookupName = LookupNameOf(path);
  // A path ending in a separator has no file name, so no question is asked.
  if (FileNameOf(path).empty()) return kNothingApplies;
  HRESULT last = E_FAIL;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    last = Attempt(lookupName, inventory, choice);
    // Transport, signature and evaluation failures retry; after the third attempt, the last
    // failure is returned.
    if (last == kRecordChosen || last == kNothingApplies) return last;
  }
  return last;
}

}  // namespace sysfile
