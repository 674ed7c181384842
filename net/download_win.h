// One-call downloads over a session of their own, closed before they return.
#pragma once

#include <windows.h>

#include <string>

namespace RezIru {

// Downloads url into a new file at filePath (replacing any). S_OK when the whole body arrived; on failure the
// file is left as far as it was written and the caller deletes it.
HRESULT DownloadUrlToFile(const wchar_t* url, const wchar_t* filePath);

// Downloads url into *body, asking for gzip and inflating it when the server sends it so. On failure *body is
// left unchanged: E_FAIL when a gzip body cannot be inflated (no zlib1.dll, a bad stream, more than
// kMaxMemoryBodyLength bytes inflated).
HRESULT DownloadUrlToMemory(const wchar_t* url, std::string* body);

}  // namespace RezIru
