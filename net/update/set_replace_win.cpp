/*
 * Replaces a set of target files with their staged files as one unit. The first pass skips targets
 * already equal to their staged file, and it fails before anything is moved if a differing target
 * is held open. The second pass moves each old target onto a backup in its own folder and then the
 * staged file onto the target. If any step fails, that step is undone, the earlier steps are
 * rolled back newest first, and the path of the failing target is returned.
 */
#include "net/update/set_replace_win.h"

#include <memory>

#include "net/update/staged_file_win.h"
#include "support/trust/pinned_file_win.h"
#include "support/win/result_win.h"

namespace RezIru {

namespace {

// Both files are pinned before their sizes and digests are compared. If either one cannot be
// pinned, the pair counts as different and the target is replaced.
bool SameBytes(const std::wstring& a, const std::wstring& b) {
  PinnedFile pa, pb;
  return SUCCEEDED(pa.Pin(a)) && SUCCEEDED(pb.Pin(b)) && pa.Size() == pb.Size() && pa.Digest() == pb.Digest();
}

// Whether someone holds the file so that it cannot be written (a loaded image, a pin). Nothing is changed.
bool InUse(const std::wstring& path) {
  // Asks for write access while allowing every kind of sharing, so the open fails only when
  // another handle or mapping denies writing.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return false;
  }
  const DWORD err = GetLastError();
  // Any other error counts as not in use, and the move below reports it instead.
  return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION;
}

struct Step {
  const Replacement* file;
  std::unique_ptr<StagedFile> backup;  // the old target while the new one is in place
  // This is false when the target did not exist, so undoing the step only moves the new file back
  // to its staged path.
  bool hadTarget = false;
};

// Undoes the steps already done, newest first.
void RollBack(std::vector<Step>& done) {
  for (auto it = done.rbegin(); it != done.rend(); ++it) {
    MoveFileExW(it->file->target.c_str(), it->file->staged.c_str(), MOVEFILE_REPLACE_EXISTING);
    // The flags are 0 here because the target was just moved away, so the backup takes an empty
    // name.
    if (it->hadTarget) MoveFileExW(it->backup->Path().c_str(), it->file->target.c_str(), 0);
  }
}

}  // namespace

HRESULT ReplaceFileSet(const std::vector<Replacement>& set, std::wstring& failedPath) {
  std::vector<const Replacement*> changed;
  for (const Replacement& file : set) {
    const bool exists = GetFileAttributesW(file.target.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (exists && SameBytes(file.staged, file.target)) continue;
    // All in-use checks run before any move, so kTargetInUse leaves every file untouched.
    if (exists && InUse(file.target)) {
      failedPath = file.target;
      return kTargetInUse;
    }
    changed.push_back(&file);
  }

  std::vector<Step> done;
  for (const Replacement* file : changed) {
    Step step;
    step.file = file;
    // The backup is created in the target's folder, which keeps the move a rename on the same
    // volume. GetTempFileNameW creates the backup file already, which is why the move below needs
    // MOVEFILE_REPLACE_EXISTING.
    step.backup.reset(new StagedFile(FolderOf(file->target)));
    step.hadTarget = GetFileAttributesW(file->target.c_str()) != INVALID_FILE_ATTRIBUTES;
    HRESULT hr = S_OK;
    if (!*step.backup) {
      hr = LastErrorResult();
    } else if (step.hadTarget &&
               !MoveFileExW(file->target.c_str(), step.backup->Path().c_str(), MOVEFILE_REPLACE_EXISTING)) {
      hr = LastErrorResult();
    } else if (!MoveFileExW(file->staged.c_str(), file->target.c_str(), 0)) {
      hr = LastErrorResult();
      // Only this failed step is undone here; the steps in `done` are rolled back below.
      if (step.hadTarget) MoveFileExW(step.backup->Path().c_str(), file->target.c_str(), 0);
    }
    if (FAILED(hr)) {
      RollBack(done);
      failedPath = file->target;
      return hr;
    }
    done.push_back(std::move(step));
  }
  return S_OK;  // the backups go with `done`
}

}  // namespace RezIru
