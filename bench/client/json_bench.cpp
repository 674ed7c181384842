// json-bench [MIB] [RUNS]: parse and write throughput of TmJson against nlohmann::json on one generated
// document of about MIB MiB (default 10) in TmJson's subset: objects, arrays, strings with escapes and
// non-ASCII text, 32-bit integers, true, false, null. Figures are MB (10^6 bytes) of the UTF-8 text per second,
// the median of RUNS runs (default 5). TmJson works on UTF-16: its text is converted once before the parse runs
// and its output is left in UTF-16, so neither conversion is in its parse or write time (the conversion is
// timed on its own line).
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/json/tmjson.h"
#include "support/json/utf8.h"

namespace {

// One record per step, as the file server's lookup answers and the program's own files look.
std::string MakeDocument(size_t targetLength) {
  std::string text = "{\"generator\":\"json-bench\",\"records\":[";
  unsigned state = 2024;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  for (size_t i = 0; text.size() < targetLength; ++i) {
    if (i) text += ',';
    text += "{\"id\":" + std::to_string(static_cast<int>(next() % 2000000000u) - 1000000000) +
            ",\"name\":\"file_" + std::to_string(i) + ".dll\",\"signed\":" + (next() % 2 ? "true" : "false") +
            ",\"replaced\":null,\"path\":\"C:\\\\WINDOWS\\\\system32\\\\drivers\\\\etc\\\\file_" + std::to_string(i) +
            "\",\"note\":\"\\\"\\u4e2d\\u6587\\\" 系统文件 \\t line\\nnext\",\"versions\":[";
    for (int v = 0; v < 4; ++v) {
      if (v) text += ',';
      text += "\"6.0.2900." + std::to_string(next() % 6000) + "\"";
    }
    text += "],\"sizes\":[" + std::to_string(next() % 100000) + "," + std::to_string(next() % 100000) + "]}";
  }
  return text + "]}";
}

template <typename Fn>
double MedianSeconds(int runs, Fn&& fn) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    auto start = std::chrono::steady_clock::now();
    fn();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void Report(const char* what, size_t bytes, double seconds) {
  std::printf("%-40s %8.1f MB/s  (%.3f s)\n", what, static_cast<double>(bytes) / 1e6 / seconds, seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::string utf8 = MakeDocument(mib * 1024 * 1024);
  std::printf("document: %zu bytes of UTF-8, median of %d runs\n", utf8.size(), runs);

  TmJson::String utf16;
  Report("UTF-8 to UTF-16 (TmJson's input)", utf8.size(),
         MedianSeconds(runs, [&] { utf16 = TmJson::Utf8ToUtf16(utf8.data(), utf8.size()); }));

  TmJson::Document document;
  bool parsed = true;
  Report("TmJson parse (UTF-16 text)", utf8.size(), MedianSeconds(runs, [&] { parsed &= document.Parse(utf16.c_str()); }));
  TmJson::String written;
  bool wrote = true;
  Report("TmJson write (UTF-16 text)", utf8.size(), MedianSeconds(runs, [&] {
           written.clear();
           wrote &= document.Write(written);
         }));

  nlohmann::json tree;
  Report("nlohmann::json parse (UTF-8 text)", utf8.size(),
         MedianSeconds(runs, [&] { tree = nlohmann::json::parse(utf8); }));
  std::string dumped;
  Report("nlohmann::json dump (UTF-8 text)", utf8.size(), MedianSeconds(runs, [&] { dumped = tree.dump(); }));

  // Both must have read the same document.
  const size_t records = tree["records"].size();
  const int32_t tmRecords = document.Member(u"records").Count();
  std::printf("records: TmJson %d, nlohmann %zu; written %zu UTF-16 units, dumped %zu bytes\n", tmRecords, records,
              written.size(), dumped.size());
  if (!parsed || !wrote || static_cast<size_t>(tmRecords) != records) {
    std::fprintf(stderr, "json-bench: the two libraries disagree or failed\n");
    return 1;
  }
  return 0;
}
