#include "sysfile/clean_copy_win.h"


#include "net/download_win.h"
#include "net/http_result_win.h"
#include "net/report_servers.h"
#include "net/update/update_log_win.h"
#include "support/digest/file_md5_win.h"
#include "support/win/tools_log_win.h"
#include "sysfile/cache_files_win.h"
#include "sysfile/file_version_win.h"
#include "sysfile/lookup_names.h"
#include "sysfile/version_order.h"

namespace sysfile {
namespace {

constexpr int kDownloadAttempts = 3;

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return text;
}

bool SameText(const std::wstring& a, const std::wstring& b) { return Lower(a) == Lower(b); }

bool HasMd5(const std::wstring& path, const std::wstring& md5) {
  std::wstring actual;
  return SUCCEEDED(RezIru::FileMd5(path, &actual)) && SameText(actual, md5);
}

// The decision "a clean copy with the chosen MD5 is intact", then "a signed file of an accepted or newer
// version stays": replacing it would be a downgrade.
bool IsGoodBuild(const std::wstring& path, const FileRecordChoice& choice, ISignatureTest& signatureTest,
                 FixedVersionReader readVersion) {
  if (HasMd5(path, choice.md5)) return true;
  uint32_t ms = 0, ls = 0;
  if (!readVersion(path, &ms, &ls)) return false;
  if (!signatureTest.IsSigned(path)) return false;
  const std::wstring version = FixedVersionText(ms, ls);
  if (SameText(version, choice.version)) return true;
  for (const std::wstring& known : choice.knownVersions) {
    if (SameText(version, known)) return true;
  }
  return PackVersion(version) > PackVersion(choice.version);
}

bool IsNoSuchFile(HRESULT hr) {
  return hr == RezIru::HttpStatusResult(404) || hr == RezIru::HttpStatusResult(403);
}

// The cache's copy put into the result file and checked there: what is returned is what was checked.
bool TakeFromCache(const std::wstring& cacheFile, const std::wstring& md5, const std::wstring& result) {
  if (GetFileAttributesW(cacheFile.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  return CopyFileW(cacheFile.c_str(), result.c_str(), FALSE) && HasMd5(result, md5);
}

// Up to three downloads until one has the chosen MD5; that one goes into the cache and is the result.
HRESULT Download(const std::wstring& url, const std::wstring& md5, const std::wstring& cacheFile,
                 std::wstring* tempPath) {
  for (int attempt = 0; attempt < kDownloadAttempts; ++attempt) {
    std::wstring download;
    if (FAILED(NewTempFile(&download))) return E_FAIL;
    HRESULT hr = RezIru::DownloadUrlToFile(url.c_str(), download.c_str());
    if (IsNoSuchFile(hr)) {
      DeleteFileW(download.c_str());
      return hr;
    }
    if (SUCCEEDED(hr) && HasMd5(download, md5)) {
      if (!CopyFileW(download.c_str(), cacheFile.c_str(), FALSE)) {
        const HRESULT copy = HRESULT_FROM_WIN32(GetLastError());
        DeleteFileW(download.c_str());
        DeleteFileW(cacheFile.c_str());
        return copy;
      }
      *tempPath = download;
      return S_OK;
    }
    DeleteFileW(download.c_str());
  }
  return E_FAIL;
}

}  // namespace

HRESULT FetchCleanCopy(const SystemFacts& facts, const std::wstring& path, std::string* logText,
                       std::wstring* tempPath, ISignatureTest& signatureTest, FixedVersionReader readVersion,
                       std::wstring* chosenMd5) {
  FileRecordChoice choice;
  const HRESULT record = QueryFileRecord(facts, path, &choice);
  if (record == kAnswerNotSigned || record == kAnswerNotVerified) {
    AppendThreadAnsi(logText, RezIru::RefusedText(AnswerUrlPath(path)) + L"\r\n");
  }
  if (record != kRecordChosen) return record;
  if (IsGoodBuild(path, choice, signatureTest, readVersion)) return kFileIsGood;

  AppendThreadAnsi(logText, L"下载文件:" + path + L" " + choice.downloadUrl + L" " + choice.md5 + L"\r\n");
  std::wstring cacheFile;
  if (FAILED(OpenCacheFile(CleanCopyCacheName(choice.md5), &cacheFile))) return E_FAIL;
  // The Temp folder is checked before the cache is touched: a refused folder leaves a good cache file alone.
  std::wstring result;
  if (FAILED(NewTempFile(&result))) return E_FAIL;
  if (TakeFromCache(cacheFile, choice.md5, result)) {
    *tempPath = result;
    if (chosenMd5) *chosenMd5 = choice.md5;
    return S_OK;
  }
  DeleteFileW(result.c_str());
  DeleteFileW(cacheFile.c_str());
  const std::wstring url = L"http://" + std::wstring(RezIru::FileServer()) + choice.downloadUrl;
  const HRESULT fetched = Download(url, choice.md5, cacheFile, tempPath);
  if (fetched == S_OK && chosenMd5) *chosenMd5 = choice.md5;
  return fetched;
}

HRESULT FetchCleanCopy(const SystemFacts& facts, const std::wstring& path, std::string* logText,
                       std::wstring* tempPath) {
  return FetchCleanCopy(facts, path, logText, tempPath, SystemSignatureTest(), ReadFixedFileVersion);
}

}  // namespace sysfile
