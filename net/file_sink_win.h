// A download sink over a file handle that its user opened. The handle is closed by Close or the destructor.
#pragma once

#include "net/download_sink_win.h"
#include "support/win/handle_win.h"

namespace RezIru {

class CInetHttpDownloadFile final : public IInetHttpDownloadFile {
public:
  explicit CInetHttpDownloadFile(HANDLE file = nullptr) : m_file(file) {}
  CInetHttpDownloadFile(const CInetHttpDownloadFile&) = delete;
  CInetHttpDownloadFile& operator=(const CInetHttpDownloadFile&) = delete;
  ~CInetHttpDownloadFile() { Close(); }

  // Pre-sizes the file to the body length.
  HRESULT SetSize(int32_t size) override;
  HRESULT Close() override;
  HRESULT Seek(int32_t offset, int32_t origin) override;
  HRESULT Write(const void* data, int32_t count) override;
  // Cuts the file at the bytes written.
  HRESULT SetEnd() override;
  HRESULT Flush() override;

private:
  KernelHandle m_file;  // as its user opened it: anything but null is closed
};

}  // namespace RezIru
