// Where a GET streams its body: a file or a memory buffer. Every operation returns an HRESULT.
#pragma once

#include <windows.h>

#include <cstdint>

namespace RezIru {

class IInetHttpDownloadFile {
public:
  // Prepares for a body of size bytes.
  virtual HRESULT SetSize(int32_t size) = 0;
  virtual HRESULT Close() = 0;
  // origin: 0 from the beginning, 1 from the current position, 2 from the end.
  virtual HRESULT Seek(int32_t offset, int32_t origin) = 0;
  virtual HRESULT Write(const void* data, int32_t count) = 0;
  // Ends the content at the current position.
  virtual HRESULT SetEnd() = 0;
  virtual HRESULT Flush() = 0;

protected:
  // Sinks live on their user's stack and are never deleted through this interface.
  ~IInetHttpDownloadFile() = default;
};

}  // namespace RezIru
