// A download sink that holds the body in one buffer of the announced length, which it owns.
#pragma once

#include "net/download_sink_win.h"

namespace RezIru {

class CInetHttpDownloadMemory final : public IInetHttpDownloadFile {
public:
  CInetHttpDownloadMemory() = default;
  CInetHttpDownloadMemory(const CInetHttpDownloadMemory&) = delete;
  CInetHttpDownloadMemory& operator=(const CInetHttpDownloadMemory&) = delete;
  ~CInetHttpDownloadMemory();

  // Allocates exactly size bytes in place of any old buffer. Sizes of 0 or below give E_INVALIDARG and sizes
  // above kMaxMemoryBodyLength E_OUTOFMEMORY, both before anything is freed or allocated; a failed allocation
  // leaves no buffer and gives E_OUTOFMEMORY.
  HRESULT SetSize(int32_t size) override;
  HRESULT Close() override { return S_OK; }
  // Origin 0 or 1 only; the new position must lie inside the buffer.
  HRESULT Seek(int32_t offset, int32_t origin) override;
  HRESULT Write(const void* data, int32_t count) override;
  HRESULT SetEnd() override { return S_OK; }
  HRESULT Flush() override { return S_OK; }

  const char* Data() const { return m_buffer; }
  int32_t Position() const { return m_position; }  // -1 without a buffer
  int32_t Size() const { return m_size; }

private:
  char* m_buffer = nullptr;
  int32_t m_position = -1;
  int32_t m_size = 0;
};

}  // namespace RezIru
