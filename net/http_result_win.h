// Result codes and limits of the HTTP client that callers test for.
#pragma once

#include <windows.h>

#include <cstdint>

namespace RezIru {

// A GET answered with any status but 200: this base with the status in the low 16 bits. The file lookup stops
// retrying on 404 (0xA0020194) and 403 (0xA0020193).
constexpr HRESULT kHttpStatusResultBase = static_cast<HRESULT>(0xA0020000u);
constexpr HRESULT HttpStatusResult(DWORD status) {
  return static_cast<HRESULT>(0xA0020000u | (status & 0xFFFFu));
}

// A body that ended before its announced Content-Length. A plain Win32 code on purpose: it is no HTTP status,
// so the file lookup retries.
constexpr HRESULT kTruncatedBodyResult = HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);

// The most a memory download holds, announced or inflated: far above any real answer (the lookup records are a
// few KiB), so that a small or lying answer cannot exhaust memory.
constexpr int32_t kMaxMemoryBodyLength = 64 * 1024 * 1024;

// The most a POST answer may announce.
constexpr DWORD kMaxPostAnswerLength = 0x100000;

}  // namespace RezIru
