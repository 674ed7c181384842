// A file held open so that what was checked is what gets used: opened for reading and shared for reading only,
// nobody can write, truncate, rename or delete it while the pin lives, so a size and digest taken through the
// pin stay true until it is released. Loading a pinned DLL still works (the loader only reads).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/trust/sha256.h"
#include "support/win/handle_win.h"

namespace RezIru {

// Refusals of the pin itself (other failures are the Win32 error of the open or the read).
constexpr HRESULT kNotPlainFile = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x7101);    // folder, link, device
constexpr HRESULT kPinnedFileTooLarge = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x7102);  // over the caller's bound
constexpr HRESULT kPinnedFileChanged = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x7103);  // read != its size

// Blocks of this size are read through the pin.
constexpr DWORD kPinnedReadBlock = 256 * 1024;

class PinnedFile {
public:
  PinnedFile() = default;
  PinnedFile(PinnedFile&&) = default;
  PinnedFile& operator=(PinnedFile&&) = default;

  // Opens `path` (the final component itself, never what a link there points to), refuses anything but a plain
  // disk file, and reads it whole for its size and SHA-256. On failure nothing stays pinned.
  HRESULT Pin(const std::wstring& path);
  // The same, refusing a file of more than `maxLength` bytes before reading it, and keeping its bytes.
  HRESULT PinAndRead(const std::wstring& path, size_t maxLength, std::string& contents);

  // Copies the pinned bytes, read again through the pin, into `target`: a new file (CREATE_NEW), or over one the
  // caller made for it (CREATE_ALWAYS). A failed copy removes the target.
  HRESULT CopyTo(const std::wstring& target, DWORD creation = CREATE_NEW) const;

  // Closes the handle: from now on the file may change.
  void Release();

  bool IsPinned() const { return static_cast<bool>(m_file); }
  const std::wstring& Path() const { return m_path; }
  uint64_t Size() const { return m_size; }
  const Sha256Digest& Digest() const { return m_digest; }

private:
  HRESULT PinImpl(const std::wstring& path, size_t maxLength, std::string* contents);
  HRESULT CopyInto(HANDLE out) const;

  FileHandle m_file;
  std::wstring m_path;
  uint64_t m_size = 0;
  Sha256Digest m_digest{};
};

}  // namespace RezIru
