// The ids of the running processes, listed with the debug privilege, and the image path of one of them.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace RezIru {

class CProcessList {
public:
  // Lists every running process, growing the list as far as needed (up to kMaxCount ids). On failure the list is
  // empty and the error returned: the Win32 error, E_OUTOFMEMORY, or ERROR_INSUFFICIENT_BUFFER past the cap.
  HRESULT EnumerateProcesses();

  size_t Count() const { return m_count; }
  DWORD ProcessId(size_t index) const { return index < m_count ? m_ids[index] : 0; }

  // The process that GetProcessImagePath reads. False (cursor unchanged) for an index past the end.
  bool SetCursor(size_t index);
  size_t Cursor() const { return m_cursor; }

  // The file name of the main module of the process at the cursor, kernel prefix mapped; path unchanged on failure.
  HRESULT GetProcessImagePath(std::wstring* path) const;

  static constexpr size_t kInitialCount = 220;
  static constexpr size_t kMaxCount = size_t(1) << 20;

private:
  std::unique_ptr<DWORD[]> m_ids;
  size_t m_count = 0;
  size_t m_capacity = 0;
  size_t m_cursor = 0;
};

}  // namespace RezIru
