// digest-bench FILE [RUNS] [BLOCK_KIB]: reads FILE with ReadFile in blocks of BLOCK_KIB KiB (default 1024, at
// least 64) and hashes it with RezIru::Md5, RUNS times (default 5). Each run's open, reads and hashing are timed
// inside the program, so Wine's start-up is not counted. Prints the digest, each run's throughput
// (MB = 10^6 bytes) and the median; exits 1 when a run fails or the runs disagree.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "support/digest/md5.h"
#include "support/win/handle_win.h"

namespace {

struct Run {
  double seconds = 0;
  unsigned long long bytes = 0;
  RezIru::Md5Digest digest = {};
};

// One pass over the file; false (with the error in GetLastError) when it cannot be opened or read.
bool HashFile(const wchar_t* path, std::vector<unsigned char>& buffer, Run* run) {
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  RezIru::FileHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return false;
  RezIru::Md5 md5;
  run->bytes = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return false;
    if (got == 0) break;
    md5.Update(buffer.data(), got);
    run->bytes += got;
  }
  run->digest = md5.Finish();
  QueryPerformanceCounter(&end);
  run->seconds = static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int runs = argc > 2 ? _wtoi(argv[2]) : 5;
  const int blockKib = argc > 3 ? _wtoi(argv[3]) : 1024;
  if (argc < 2 || runs < 1 || blockKib < 64) {
    std::fwprintf(stderr, L"usage: digest-bench FILE [RUNS] [BLOCK_KIB >= 64]\n");
    return 2;
  }
  std::vector<unsigned char> buffer(static_cast<size_t>(blockKib) * 1024);
  std::vector<double> speeds;
  std::string digest;
  for (int i = 1; i <= runs; ++i) {
    Run run;
    if (!HashFile(argv[1], buffer, &run)) {
      std::fwprintf(stderr, L"digest-bench: run %d: cannot read %ls (error %lu)\n", i, argv[1], GetLastError());
      return 1;
    }
    const std::string hex = RezIru::Md5Hex(run.digest);
    if (!digest.empty() && hex != digest) {
      std::fwprintf(stderr, L"digest-bench: run %d gave another digest\n", i);
      return 1;
    }
    digest = hex;
    speeds.push_back(static_cast<double>(run.bytes) / 1e6 / run.seconds);
    std::printf("run %d: %llu bytes in %.3f s, %.1f MB/s\n", i, run.bytes, run.seconds, speeds.back());
  }
  std::sort(speeds.begin(), speeds.end());
  const size_t n = speeds.size();
  const double median = n % 2 ? speeds[n / 2] : (speeds[n / 2 - 1] + speeds[n / 2]) / 2;
  std::printf("md5: %s\n", digest.c_str());
  std::printf("median: %.1f MB/s (%d runs, blocks of %d KiB)\n", median, static_cast<int>(n), blockKib);
  return 0;
}
