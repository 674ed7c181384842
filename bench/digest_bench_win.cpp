// digest-bench FILE [RUNS]: the MD5 of FILE through the program's file digest (RezIru::FileMd5: its own reads in
// blocks of kFileMd5Block), RUNS times (default 5). Each run's open, reads and hashing are timed inside the
// program, so Wine's start-up is not counted. Prints the digest, each run's throughput (MB = 10^6 bytes) and
// the median; exits 1 when a run fails or the runs disagree.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "support/digest/file_md5_win.h"

int wmain(int argc, wchar_t** argv) {
  const int runs = argc > 2 ? _wtoi(argv[2]) : 5;
  if (argc < 2 || runs < 1) {
    std::fwprintf(stderr, L"usage: digest-bench FILE [RUNS]\n");
    return 2;
  }
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  std::vector<double> speeds;
  std::wstring digest;
  for (int i = 1; i <= runs; ++i) {
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    std::wstring md5;
    ULONGLONG bytes = 0;
    const HRESULT hr = RezIru::FileMd5(argv[1], &md5, &bytes);
    QueryPerformanceCounter(&end);
    if (FAILED(hr)) {
      std::fwprintf(stderr, L"digest-bench: run %d: cannot read %ls (0x%08lx)\n", i, argv[1],
                    static_cast<unsigned long>(hr));
      return 1;
    }
    if (!digest.empty() && md5 != digest) {
      std::fwprintf(stderr, L"digest-bench: run %d gave another digest\n", i);
      return 1;
    }
    digest = md5;
    const double seconds =
        static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    speeds.push_back(static_cast<double>(bytes) / 1e6 / seconds);
    std::printf("run %d: %llu bytes in %.3f s, %.1f MB/s\n", i, bytes, seconds, speeds.back());
  }
  std::sort(speeds.begin(), speeds.end());
  const size_t n = speeds.size();
  const double median = n % 2 ? speeds[n / 2] : (speeds[n / 2 - 1] + speeds[n / 2]) / 2;
  std::printf("md5: %ls\n", digest.c_str());
  std::printf("median: %.1f MB/s (%d runs, blocks of %u KiB)\n", median, static_cast<int>(n),
              static_cast<unsigned>(RezIru::kFileMd5Block / 1024));
  return 0;
}
