// gamescan-bench FOLDER [RUNS]: the online-game repair's folder scan (every .exe/.dll below FOLDER read and
// hashed with MD5), RUNS times (default 5), each run timed inside the program so that Wine's start-up is not
// counted. Prints the number of files and bytes, a digest over the sorted MD5 texts (so that the script can
// check the scan against md5sum), each run's throughput (MB = 10^6 bytes) and the median; exits 1 when a run
// fails or the runs disagree.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "config_fix/game_scan_win.h"
#include "support/digest/md5.h"

namespace {

double Seconds(const LARGE_INTEGER& start, const LARGE_INTEGER& end, const LARGE_INTEGER& frequency) {
  return static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// MD5 over the sorted lower-case digests, one per line: the same text `md5sum | cut | sort` gives.
std::string DigestOfDigests(std::vector<std::string> digests) {
  std::sort(digests.begin(), digests.end());
  RezIru::Md5 md5;
  for (const auto& d : digests) {
    md5.Update(d.data(), d.size());
    md5.Update("\n", 1);
  }
  return RezIru::Md5Hex(md5.Finish());
}

unsigned long long FileBytes(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int runs = argc > 2 ? _wtoi(argv[2]) : 5;
  if (argc < 2 || runs < 1) {
    std::fwprintf(stderr, L"usage: gamescan-bench FOLDER [RUNS]\n");
    return 2;
  }
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  std::vector<double> speeds;
  std::string first;
  for (int i = 1; i <= runs; ++i) {
    std::vector<gamefix::ScannedFile> files;
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    const HRESULT hr = gamefix::ScanGameFolder(argv[1], &files);
    QueryPerformanceCounter(&end);
    if (FAILED(hr) || files.empty()) {
      std::fwprintf(stderr, L"gamescan-bench: run %d: the scan failed (0x%08lx, %zu files)\n", i,
                    static_cast<unsigned long>(hr), files.size());
      return 1;
    }
    unsigned long long bytes = 0;
    std::vector<std::string> digests;
    for (const auto& f : files) {
      bytes += FileBytes(f.fullPath);
      std::string hex;
      for (wchar_t c : f.md5) hex.push_back(static_cast<char>(c));  // hex digits: ASCII
      digests.push_back(hex);
    }
    const std::string digest = DigestOfDigests(digests);
    if (first.empty()) {
      first = digest;
      std::printf("files: %zu\nbytes: %llu\ndigests: %s\n", files.size(), bytes, digest.c_str());
    } else if (digest != first) {
      std::fwprintf(stderr, L"gamescan-bench: run %d gave other digests\n", i);
      return 1;
    }
    const double seconds = Seconds(start, end, frequency);
    speeds.push_back(static_cast<double>(bytes) / 1e6 / seconds);
    std::printf("run %d: %.3f s, %.1f MB/s\n", i, seconds, speeds.back());
  }
  std::sort(speeds.begin(), speeds.end());
  std::printf("median: %.1f MB/s\n", speeds[speeds.size() / 2]);
  return 0;
}
