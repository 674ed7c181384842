/*
 * Writes the survey set to disk. It first checks the facts against the set rules and prepares a
 * new or empty folder, then writes set.txt. It then walks the listed entries in order, and each
 * distinct set path is either copied or recorded as left out with a reason. versions.txt is
 * written last from the copied files' version texts, and *result is filled only when everything
 * succeeds. Every file is created with a "fail if it exists" flag, so nothing already present is
 * overwritten.
 */
#include "sysfile/survey_win.h"

#include <set>
#include <utility>

#include "support/win/handle_win.h"
#include "support/win/result_win.h"
#include "sysfile/file_version_win.h"
#include "sysfile/survey_set.h"

namespace sysfile {
namespace {

// A folder that does not exist is made (its parent must exist); one that exists must hold nothing.
HRESULT PrepareSetFolder(const std::wstring& folder, std::wstring* error) {
  // INVALID_FILE_ATTRIBUTES is taken as "absent": the folder is then created, and if the real
  // cause was different, CreateDirectoryW's failure is reported.
  DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (CreateDirectoryW(folder.c_str(), nullptr)) return S_OK;
    HRESULT hr = RezIru::LastErrorResult();
    *error = folder + L": cannot make the folder";
    return hr;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *error = folder + L": not a folder";
    return HRESULT_FROM_WIN32(ERROR_DIRECTORY);
  }
  WIN32_FIND_DATAW found;
  // The listing includes "." and "..", which are skipped below; any other name means the folder is
  // not empty.
  RezIru::FindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &found));
  if (!find) {
    HRESULT hr = RezIru::LastErrorResult();
    *error = folder + L": cannot list the folder";
    return hr;
  }
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") {
      *error = folder + L": the folder is not empty (nothing in it is overwritten)";
      return HRESULT_FROM_WIN32(ERROR_DIR_NOT_EMPTY);
    }
  } while (FindNextFileW(find.get(), &found));
  return S_OK;
}

// Makes each missing folder of `relative` (backslash-separated) below `root`.
HRESULT MakeFolders(const std::wstring& root, const std::wstring& relative) {
  // Creates only the components before each backslash, so the final component, the file name, is
  // never made into a folder. Example: "default\gdr\system32\a.dll" makes default, default\gdr,
  // then default\gdr\system32. A folder that already exists is accepted.
  for (size_t end = relative.find(L'\\'); end != std::wstring::npos; end = relative.find(L'\\', end + 1)) {
    const std::wstring folder = root + L"\\" + relative.substr(0, end);
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      return RezIru::LastErrorResult();
  }
  return S_OK;
}

HRESULT WriteBytes(const std::wstring& path, const std::string& bytes) {
  // CREATE_NEW fails when the file exists, so an existing set.txt or versions.txt is never
  // replaced.
  RezIru::FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return RezIru::LastErrorResult();
  DWORD written = 0;
  if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
    return RezIru::LastErrorResult();
  // A write that returns success but stores fewer bytes than given counts as a write fault.
  return written == bytes.size() ? S_OK : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  // A failed conversion (length 0) yields an empty string rather than an error.
  std::string out(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], length, nullptr, nullptr);
  return out;
}

// Why a file that the file system found cannot go into the set; null when it can. *versionText is its
// FileVersion text then.
const wchar_t* ReasonToLeaveOut(const std::wstring& path, bool x86, std::wstring* versionText) {
  // The checks run in order and the first one that fails is the reason given. *versionText is set
  // only once the version resource has been read.
  uint16_t machine = 0;
  if (!ReadPeMachine(path, &machine)) return L"not a PE";
  // The image must match the process's reported architecture: i386 when processorX86 is true,
  // AMD64 otherwise.
  if (machine != (x86 ? IMAGE_FILE_MACHINE_I386 : IMAGE_FILE_MACHINE_AMD64)) return L"a PE for another architecture";
  uint32_t ms = 0, ls = 0;
  if (!ReadFixedFileVersion(path, &ms, &ls)) return L"no version resource";
  if (!ReadFileVersionText(path, versionText)) return L"no FileVersion text";
  if (!IsStorableVersionText(*versionText)) return L"a FileVersion text with control characters";
  return nullptr;
}

}  // namespace

HRESULT WriteSurveySet(const SystemFacts& facts, uint32_t browserLevel, const std::wstring& folder,
                       SurveyResult* result, std::wstring* error) {
  std::vector<SurveyEntry> entries;
  std::string description;
  // Both rules are checked before the folder is touched, so an unsupported release leaves the disk
  // unchanged.
  if (!ListSurveyEntries(facts, &entries, error) || !DescribeSet(facts, browserLevel, &description, error))
    return E_INVALIDARG;
  RETURN_IF_FAILED(PrepareSetFolder(folder, error));
  HRESULT hr = WriteBytes(folder + L"\\set.txt", description);
  if (FAILED(hr)) {
    *error = folder + L"\\set.txt: cannot write it";
    return hr;
  }

  SurveyResult out;
  std::string versions;
  // Holds the set paths already seen, so repeats in the lists are skipped.
  std::set<std::wstring> handled;  // set paths already stored or left out
  for (const SurveyEntry& entry : entries) {
    const std::wstring listedPath = entry.folder + L"\\" + entry.listedName;
    WIN32_FIND_DATAW found;
    RezIru::FindHandle find(FindFirstFileW(listedPath.c_str(), &found));
    // The name comes from the folder listing when found, so a listed "msiexec.exe " is stored as
    // msiexec.exe. When nothing is found, the listed name is used.
    const std::wstring name = find ? std::wstring(found.cFileName) : entry.listedName;
    const std::wstring setPath = SetFilePath(entry.setFolder, name);
    // The duplicate check comes before the missing check, so a file listed twice is reported only
    // once.
    if (!handled.insert(setPath).second) continue;
    if (!find) {
      out.leftOut.push_back(listedPath + L": missing");
      continue;
    }
    // The copy reads the name the file system gave, not the listed spelling.
    const std::wstring source = entry.folder + L"\\" + name;
    std::wstring versionText;
    const wchar_t* reason = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                                ? L"a folder"
                                : ReasonToLeaveOut(source, facts.processorX86, &versionText);
    if (reason) {
      out.leftOut.push_back(listedPath + L": " + reason);
      continue;
    }
    const std::wstring target = folder + L"\\" + setPath;
    hr = MakeFolders(folder, setPath);
    // bFailIfExists is TRUE, so two entries that map to the same target cannot overwrite each
    // other; the second one fails instead.
    if (SUCCEEDED(hr) && !CopyFileW(source.c_str(), target.c_str(), TRUE)) hr = RezIru::LastErrorResult();
    if (FAILED(hr)) {
      *error = source + L": cannot copy it to " + target;
      return hr;
    }
    ++out.written;
    // The line uses the last component of the lower-case set path, followed by a tab and the UTF-8
    // version text.
    versions += Utf8(setPath.substr(setPath.find_last_of(L'\\') + 1)) + "\t" + Utf8(versionText) + "\n";
  }
  // Written only after every copy has succeeded; a failure earlier leaves set.txt and some files
  // but no versions.txt.
  hr = WriteBytes(folder + L"\\versions.txt", versions);
  if (FAILED(hr)) {
    *error = folder + L"\\versions.txt: cannot write it";
    return hr;
  }
  *result = std::move(out);
  return S_OK;
}

}  // namespace sysfile
