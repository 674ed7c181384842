// One file from a URL through URL Monikers, fresh from the server (its cache entry deleted first), given up when
// no byte has come for a while.
#pragma once

#include <windows.h>

#include <string>

namespace RezIru {

constexpr DWORD kDownloadStallMilliseconds = 30 * 1000;

// A download answered with any status but 200 fails with this plus the status (0 when no status came).
constexpr HRESULT kDownloadHttpStatusBase = static_cast<HRESULT>(0xA0020000);

// Downloads `url` into `file` (created or overwritten) with URLDownloadToFileW. Fails with E_ABORT when the
// binding stalled for longer than the stall limit, kDownloadHttpStatusBase + status when the answer was not 200,
// else with URL Monikers' own failure.
HRESULT DownloadUrlWithStallLimit(const std::wstring& url, const std::wstring& file);

// Tests only: the stall limit (0: back to kDownloadStallMilliseconds).
void SetDownloadStallLimitForTesting(DWORD milliseconds);

}  // namespace RezIru
