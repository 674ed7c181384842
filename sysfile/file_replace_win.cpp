// Replacing one file: the clean copy is staged beside the target, checked, and renamed onto it in one step; a
// held target is renamed away first; what cannot be done now is left to the next start of Windows. The target
// is never deleted before the new file is in, and every failure leaves it as it was.
#include "sysfile/file_replace_win.h"

#include "support/digest/file_md5_win.h"
#include "support/path_win.h"
#include "support/win/handle_win.h"
#include "support/win/result_win.h"
#include "sysfile/recycle_win.h"

namespace sysfile {
namespace {

constexpr DWORD kMoveNow = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
// Without replace-existing the start skips an existing target; with copy-allowed Windows refuses the call.
constexpr DWORD kMoveAtStart = MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING;

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

bool SameDigits(const std::wstring& md5, const std::string& expected) {
  if (md5.size() != expected.size()) return false;
  for (size_t i = 0; i < md5.size(); ++i) {
    wchar_t a = md5[i], b = static_cast<unsigned char>(expected[i]);
    if (a >= L'A' && a <= L'F') a += L'a' - L'A';
    if (b >= L'A' && b <= L'F') b += L'a' - L'A';
    if (a != b) return false;
  }
  return true;
}

// One replacement in progress. Unless it is kept, its end deletes the stage and puts back the attributes it
// cleared. The rollback uses the system's calls directly: it is no step of the replacement that a test fails.
class CReplacement {
public:
  CReplacement(const std::wstring& target, IFileOperations& files)
      : m_target(target), m_stage(StageName(target)), m_files(files) {}
  CReplacement(const CReplacement&) = delete;
  CReplacement& operator=(const CReplacement&) = delete;
  ~CReplacement() {
    m_pin.reset();
    if (m_keep) return;
    if (m_staged) {
      SetFileAttributesW(m_stage.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(m_stage.c_str());
    }
    if (m_cleared) SetFileAttributesW(m_target.c_str(), m_attributes);
  }

  // A read-only or system target would refuse the move.
  HRESULT ClearAttributes() {
    m_attributes = m_files.GetFileAttributes(m_target.c_str());
    if (m_attributes == INVALID_FILE_ATTRIBUTES) {
      // A missing target is simply placed.
      return IsMissing(GetLastError()) ? S_OK : RezIru::LastErrorResult();
    }
    RETURN_LAST_ERROR_IF_FALSE(m_files.SetFileAttributes(m_target.c_str(), FILE_ATTRIBUTE_NORMAL));
    m_cleared = true;
    return S_OK;
  }

  // The clean copy beside the target, held so that nobody can write it, and only then hashed: the bytes that
  // are moved or scheduled are the bytes checked. Renaming it stays possible (share-delete).
  HRESULT Stage(const std::wstring& cleanCopy, const std::string& expectedMd5) {
    SetFileAttributesW(m_stage.c_str(), FILE_ATTRIBUTE_NORMAL);  // a stale stage of an earlier run
    m_staged = true;
    RETURN_LAST_ERROR_IF_FALSE(m_files.CopyFile(cleanCopy.c_str(), m_stage.c_str(), FALSE));
    m_pin.reset(CreateFileW(m_stage.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!m_pin) return RezIru::LastErrorResult();
    std::wstring md5;
    RETURN_IF_FAILED(RezIru::FileMd5(m_stage, &md5));
    return SameDigits(md5, expectedMd5) ? S_OK : kStageNotVerified;
  }

  HRESULT Place(const ReplaceSeams& seams) {
    if (m_files.MoveFileEx(m_stage.c_str(), m_target.c_str(), kMoveNow)) return Keep(S_OK);
    // Held open: a running program or a loaded library may still let its file be renamed away.
    std::wstring recycled;
    if (m_attributes != INVALID_FILE_ATTRIBUTES && SUCCEEDED(MoveToRecycle(m_target, seams, &recycled))) {
      if (m_files.MoveFileEx(m_stage.c_str(), m_target.c_str(), kMoveNow)) {
        Keep(S_OK);
        LockRecycled(recycled);
        // The target holds the new bytes now; an old file that cannot even be scheduled stays, locked against
        // execution, in the recycle folder.
        return DeleteOrSchedule(recycled, seams) == kDeletePending ? kReplacePending : S_OK;
      }
      // The old file goes back to its name (a rollback, like the guard's) before the start is asked to do it.
      MoveFileExW(recycled.c_str(), m_target.c_str(), MOVEFILE_WRITE_THROUGH);
    }
    if (m_files.MoveFileEx(m_stage.c_str(), m_target.c_str(), kMoveAtStart)) return Keep(kReplacePending);
    return RezIru::LastErrorResult();
  }

private:
  HRESULT Keep(HRESULT result) {
    m_keep = true;
    return result;
  }

  const std::wstring m_target;
  const std::wstring m_stage;
  IFileOperations& m_files;
  RezIru::FileHandle m_pin;
  DWORD m_attributes = INVALID_FILE_ATTRIBUTES;
  bool m_cleared = false;
  bool m_staged = false;
  bool m_keep = false;
};

}  // namespace

HRESULT ReplaceFile(const std::wstring& target, const std::wstring& cleanCopy, const std::string& expectedMd5,
                    const ReplaceSeams& seams) {
  if (target.empty() || cleanCopy.empty() || expectedMd5.empty()) return E_INVALIDARG;
  if (RezIru::IsDirectory(target.c_str())) return kReplaceIsDirectory;
  if (seams.files->GetFileAttributes(cleanCopy.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  CReplacement replacement(target, *seams.files);
  RETURN_IF_FAILED(replacement.ClearAttributes());
  RETURN_IF_FAILED(replacement.Stage(cleanCopy, expectedMd5));
  return replacement.Place(seams);
}

}  // namespace sysfile
