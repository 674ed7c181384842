// download-bench URL FILE [RUNS]: downloads URL into FILE with DownloadUrlToFile RUNS times (default 3) and
// prints each run's time and throughput (MB = 10^6 bytes), then the best.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "net/download_win.h"

namespace {

// Joins the high and low 32-bit halves of the size; -1 when the file cannot be queried.
LONGLONG FileLength(const wchar_t* path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return -1;
  return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fwprintf(stderr, L"usage: download-bench URL FILE [RUNS]\n");
    return 2;
  }
  // _wtoi gives 0 for non-numeric text, so the loop then runs no times and best prints 0.0.
  const int runs = argc > 3 ? _wtoi(argv[3]) : 3;
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  double best = 0;
  for (int run = 1; run <= runs; ++run) {
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    HRESULT hr = RezIru::DownloadUrlToFile(argv[1], argv[2]);
    QueryPerformanceCounter(&end);
    if (FAILED(hr)) {
      std::fwprintf(stderr, L"download-bench: run %d failed with 0x%08lx\n", run, static_cast<unsigned long>(hr));
      return 1;
    }
    // Ticks divided by ticks per second, timing only the download call: 3000000 ticks at 10000000
    // per second is 0.3 s.
    const double seconds = static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    // Uses the file's size on disk after the run, not a count from the download: 5000000 bytes in
    // 0.5 s gives 10.0 MB/s.
    const double megabytesPerSecond = static_cast<double>(FileLength(argv[2])) / 1e6 / seconds;
    if (megabytesPerSecond > best) best = megabytesPerSecond;
    std::wprintf(L"DownloadUrlToFile run %d: %lld bytes in %.3f s, %.1f MB/s\n", run, FileLength(argv[2]), seconds,
                 megabytesPerSecond);
  }
  std::wprintf(L"DownloadUrlToFile best: %.1f MB/s\n", best);
  return 0;
}
