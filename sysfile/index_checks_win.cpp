#include "sysfile/index_checks_win.h"

#include <algorithm>
#include <set>

#include "net/download_win.h"
#include "net/update/signed_folder_fetch_win.h"
#include "net/update/staged_file_win.h"
#include "net/update/update_log_win.h"
#include "support/digest/file_md5_win.h"
#include "support/digest/md5.h"
#include "support/trust/sha256.h"
#include "support/trust/signed_manifest.h"
#include "support/trust/signed_manifest_win.h"
#include "support/win/folders_win.h"
#include "support/win/handle_win.h"
#include "support/win/program_folder_win.h"
#include "support/win/result_win.h"
#include "support/win/tools_log_win.h"
#include "sysfile/file_version_win.h"
#include "sysfile/index_file.h"
#include "sysfile/lookup_names.h"
#include "sysfile/name_lists.h"
#include "sysfile/system_key.h"
#include "sysfile/version_text_order.h"

namespace sysfile {
namespace {

constexpr char kIndexUrlFolder[] = "/wfile/common/crfile/";
constexpr wchar_t kIndexCopyFolder[] = L"irodmoraTools\\";
constexpr wchar_t kIndexCopyName[] = L"sysfilefix.idx";

// Bytes that were downloaded but are not the signed index: refused, never read as one.
constexpr HRESULT kIndexRefused = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);

std::wstring UrlPath(const std::wstring& name) {
  return std::wstring(kIndexUrlFolder, kIndexUrlFolder + sizeof kIndexUrlFolder - 1) + name;
}

// The whole file, read once, when it is at most `limit` bytes long.
HRESULT ReadWhole(const std::wstring& path, size_t limit, std::string* bytes) {
  RezIru::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return RezIru::LastErrorResult();
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size)) return RezIru::LastErrorResult();
  if (size.QuadPart < 0 || static_cast<ULONGLONG>(size.QuadPart) > limit) return kIndexRefused;
  std::string read(static_cast<size_t>(size.QuadPart), '\0');
  DWORD done = 0;
  if (!read.empty() && (!ReadFile(file.get(), &read[0], static_cast<DWORD>(read.size()), &done, nullptr) ||
                        done != read.size())) {
    return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
  }
  bytes->swap(read);
  return S_OK;
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return text;
}

// The index's clean MD5 for a path (32 lower-case hex digits), or false when the index does not know it.
bool CleanMd5Of(const std::string& index, const SystemFacts& facts, const std::wstring& path, std::wstring* md5) {
  RezIru::Md5Digest content;
  if (!LookupIndex(index.data(), index.size(), IndexPathKey(NormalizeIndexPath(path, facts.windowsFolder)),
                   &content)) {
    return false;
  }
  const std::string hex = RezIru::Md5Hex(content);
  md5->assign(hex.begin(), hex.end());
  return true;
}

bool HasMd5(const std::wstring& path, const std::wstring& md5) {
  std::wstring actual;
  return SUCCEEDED(RezIru::FileMd5(path, &actual)) && actual == md5;
}

// Paths examined by one check, and those already recorded: each is looked at once (the lists repeat names).
class Examined {
public:
  explicit Examined(const std::vector<DamagedFile>& damaged) {
    for (const DamagedFile& file : damaged) m_seen.insert(Lower(file.path));
  }
  bool First(const std::wstring& path) { return m_seen.insert(Lower(path)).second; }

private:
  std::set<std::wstring> m_seen;
};

}  // namespace

bool RunsFileChecks(const SystemFacts& facts) {
  return !(facts.os64 && RezIru::ThisBuildArch() == RezIru::BuildArch::kX86);
}

HRESULT DownloadIndex(const SystemFacts& facts, const IndexedRepairSeams& seams, std::string* index,
                      std::string* logText) {
  index->clear();
  const std::wstring name = IndexFileName(SystemKey(facts), seams.build);
  if (name.empty()) return S_FALSE;

  // The copy's folder by the program-folder rules: a link planted at its name is never written through.
  const std::wstring data = seams.dataFolder.empty() ? RezIru::CommonAppDataFolder() : seams.dataFolder;
  std::wstring folder;
  RETURN_IF_FAILED(RezIru::OpenProgramFolderPath(data, kIndexCopyFolder, RezIru::FileSystemSecurity(), folder));

  // The folder's signed manifest first: the index is read only when it names it with its digest and size.
  RezIru::StagedFile manifestFile(folder), signatureFile(folder);
  if (!manifestFile || !signatureFile) return HRESULT_FROM_WIN32(ERROR_CANNOT_MAKE);
  const std::string urlFolder = kIndexUrlFolder;
  RETURN_IF_FAILED(RezIru::DownloadUrlToFile(RezIru::FileServerFileUrl(urlFolder, L"manifest.txt").c_str(),
                                             manifestFile.Path().c_str()));
  RETURN_IF_FAILED(RezIru::DownloadUrlToFile(RezIru::FileServerFileUrl(urlFolder, L"manifest.sig").c_str(),
                                             signatureFile.Path().c_str()));
  RezIru::FolderManifest manifest;
  std::wstring refusedPath;
  const HRESULT read = RezIru::ReadSignedManifest(manifestFile.Path(), signatureFile.Path(), urlFolder, manifest,
                                                  refusedPath);
  if (read == RezIru::kManifestRefused || read == RezIru::kSignatureRefused) {
    AppendThreadAnsi(logText, RezIru::RefusedText(UrlPath(refusedPath == signatureFile.Path() ? L"manifest.sig"
                                                                                        : L"manifest.txt")) +
                            L"\r\n");
  }
  RETURN_IF_FAILED(read);

  const RezIru::FolderManifestEntry* entry = RezIru::FindManifestEntry(manifest, std::string(name.begin(), name.end()));
  const std::wstring copy = folder + kIndexCopyName;
  std::string bytes;
  HRESULT hr = entry ? S_OK : kIndexRefused;
  if (SUCCEEDED(hr)) hr = RezIru::DownloadUrlToFile(RezIru::FileServerFileUrl(urlFolder, name).c_str(), copy.c_str());
  if (FAILED(hr) && hr != kIndexRefused) {  // nothing came whole: no bytes to refuse
    DeleteFileW(copy.c_str());
    return hr;
  }
  if (SUCCEEDED(hr)) hr = ReadWhole(copy, kMaxIndexBytes, &bytes);
  if (SUCCEEDED(hr) && (bytes.size() != entry->size || RezIru::Sha256Of(bytes.data(), bytes.size()) != entry->sha256 ||
                        CheckIndexBytes(bytes.data(), bytes.size()) != IndexBytesError::kNone)) {
    hr = kIndexRefused;
  }
  if (hr == kIndexRefused) AppendThreadAnsi(logText, RezIru::RefusedText(UrlPath(name)) + L"\r\n");
  if (FAILED(hr)) {
    DeleteFileW(copy.c_str());  // never left to be taken for the index
    return hr;
  }
  index->swap(bytes);
  return S_OK;
}

void CheckStructure(const SystemFacts& facts, const std::string& index, const IndexedRepairSeams&,
                    std::vector<DamagedFile>* damaged) {
  if (index.empty()) return;
  std::vector<std::wstring> paths;
  for (const wchar_t* name : SystemFolderNames()) paths.push_back(facts.systemFolder + L"\\" + name);
  for (const wchar_t* name : DriverFolderNames()) paths.push_back(facts.systemFolder + L"\\drivers\\" + name);
  for (const wchar_t* name : WindowsFolderNames()) paths.push_back(facts.windowsFolder + L"\\" + name);
  Examined examined(*damaged);
  for (const std::wstring& path : paths) {
    std::wstring cleanMd5, text;
    if (!examined.First(path) || !CleanMd5Of(index, facts, path, &cleanMd5)) continue;
    if (IsPeImage(path) && ReadFileVersionText(path, &text)) continue;
    // A file without a version resource is still intact when it holds the clean bytes.
    if (HasMd5(path, cleanMd5)) continue;
    damaged->push_back({path, cleanMd5});
  }
}

void CheckVersions(const SystemFacts& facts, const std::string& index, const IndexedRepairSeams& seams,
                   std::vector<DamagedFile>* damaged) {
  if (index.empty()) return;
  const std::wstring key = SystemKey(facts);
  Examined examined(*damaged);
  for (size_t i = 0; i < seams.versions.count; ++i) {
    const KnownVersionRow& row = seams.versions.rows[i];
    if (key != row.systemKey) continue;
    const std::wstring path = facts.systemFolder + L"\\" + row.fileName;
    std::wstring text, cleanMd5;
    if (!examined.First(path) || !ReadFileVersionText(path, &text) || text == row.versionText ||
        !CleanMd5Of(index, facts, path, &cleanMd5)) {
      continue;
    }
    if (HasMd5(path, cleanMd5)) continue;  // the clean bytes, whatever their text says
    // A newer build is kept only when it is signed: an unsigned "newer" text is what a replaced file would carry.
    if (CompareVersionTexts(text, row.versionText) >= 0 && seams.signatureTest &&
        seams.signatureTest->IsSigned(path)) {
      continue;
    }
    damaged->push_back({path, cleanMd5});
  }
}

}  // namespace sysfile
