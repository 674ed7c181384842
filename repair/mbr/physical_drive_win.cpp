/*
 * Backs the sector interfaces with a raw handle to the first physical disk and writes replaced
 * boot records to files in the backup folder. Open gives each caller a new CDiskDevice around its
 * own handle. Every read or write first moves the file pointer, so the calls need no particular
 * order.
 */
#include "repair/mbr/physical_drive_win.h"

#include <windows.h>

#include <string>

#include "support/win/backup_folder_win.h"
#include "support/win/handle_win.h"

namespace mbr {
namespace {

class CDiskDevice : public ISectorDevice {
public:
  explicit CDiskDevice(HANDLE disk) : m_disk(disk) {}

  bool ReadSector(uint64_t index, Sector& out) override {
    if (!Seek(index)) return false;
    DWORD read = 0;
    // A short read counts as failure, so a partial sector at the disk's end never returns true.
    return ReadFile(m_disk.get(), out.data(), static_cast<DWORD>(out.size()), &read, nullptr) &&
           read == out.size();
  }

  bool WriteSector(uint64_t index, const Sector& data) override {
    if (!Seek(index)) return false;
    DWORD written = 0;
    // True only after FlushFileBuffers succeeds too, so a write still held in a cache is not
    // reported as done.
    return WriteFile(m_disk.get(), data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
           written == data.size() && FlushFileBuffers(m_disk.get());
  }

private:
  bool Seek(uint64_t index) {
    // Rejects indices whose byte offset would overflow 64 bits.
    if (index > (UINT64_MAX / kSectorLength)) return false;
    LARGE_INTEGER offset;
    offset.QuadPart = static_cast<LONGLONG>(index * kSectorLength);
    // The offset must also fit a signed LONGLONG: indices from 2^54 up pass the first test but
    // give a negative QuadPart and fail here.
    return offset.QuadPart >= 0 && SetFilePointerEx(m_disk.get(), offset, nullptr, FILE_BEGIN);
  }

  RezIru::FileHandle m_disk;
};

}  // namespace

std::unique_ptr<ISectorDevice> CPhysicalDrive0::Open(bool forWriting) {
  DWORD access = GENERIC_READ | (forWriting ? GENERIC_WRITE : 0);
  HANDLE disk = CreateFileW(L"\\\\.\\PhysicalDrive0", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (disk == INVALID_HANDLE_VALUE) return nullptr;
  return std::unique_ptr<ISectorDevice>(new CDiskDevice(disk));
}

bool CBackupFolderBootRecordBackup::Save(const Sector& current, uint64_t replacementSource) {
  // The source sector goes into the name: 38 gives MBR_sector0_from_38 before the unique suffix.
  std::wstring stem = L"MBR_sector0_from_" + std::to_wstring(replacementSource);
  std::wstring path = RezIru::UniqueBackupPath(stem.c_str(), L".bin");
  // An empty path counts as failure; a false result stops Restore before sector 0 is written.
  return !path.empty() && SUCCEEDED(RezIru::WriteBackupFile(path, current.data(), current.size()));
}

}  // namespace mbr
