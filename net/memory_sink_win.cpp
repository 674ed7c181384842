/*
 * SetSize allocates the buffer and puts the position at its start, Seek moves within it, and Write
 * copies at the position and advances it. The inline Close, SetEnd and Flush do nothing, so the
 * written bytes stay in Data() until the next SetSize or destruction.
 */
#include "net/memory_sink_win.h"

#include <cstdlib>
#include <cstring>

#include "net/http_result_win.h"

namespace RezIru {

CInetHttpDownloadMemory::~CInetHttpDownloadMemory() { std::free(m_buffer); }

HRESULT CInetHttpDownloadMemory::SetSize(int32_t size) {
  if (size <= 0) return E_INVALIDARG;
  // The size comes from the server's Content-Length: refuse it before allocating anything.
  if (size > kMaxMemoryBodyLength) return E_OUTOFMEMORY;
  // The old buffer is freed first, so a failed allocation leaves no stale data behind.
  std::free(m_buffer);
  m_buffer = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
  if (!m_buffer) {
    m_position = -1;
    m_size = 0;
    return E_OUTOFMEMORY;
  }
  m_position = 0;
  m_size = size;
  return S_OK;
}

HRESULT CInetHttpDownloadMemory::Seek(int32_t offset, int32_t origin) {
  int64_t position;
  switch (origin) {
    case 0: position = offset; break;
    // Summed in 64 bits, so a large offset cannot wrap around an int32_t.
    case 1: position = static_cast<int64_t>(m_position) + offset; break;
    default: return E_INVALIDARG;
  }
  // The end itself is refused: with a 100-byte buffer, Seek(99, 0) succeeds and Seek(100, 0) gives
  // E_INVALIDARG.
  if (position < 0 || position >= m_size) return E_INVALIDARG;
  m_position = static_cast<int32_t>(position);
  return S_OK;
}

HRESULT CInetHttpDownloadMemory::Write(const void* data, int32_t count) {
  if (!m_buffer) return E_FAIL;
  // With m_size 100 and position 96, a count of 4 fits and 5 is refused.
  if (count < 0 || static_cast<int64_t>(m_position) + count > m_size) return E_INVALIDARG;
  if (count > 0 && !data) return E_POINTER;
  if (count > 0) std::memcpy(m_buffer + m_position, data, static_cast<size_t>(count));
  // After a write that fills the buffer exactly, the position equals m_size.
  m_position += count;
  return S_OK;
}

}  // namespace RezIru
