// The XP stand-in for GetTickCount64, fed from a fake clock: readings handed to racing threads, across a wrap
// of the 32-bit count.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "app/tick_count64.h"

namespace {

using tessaro::ExtendTickCount;
using tessaro::TickCountState;

TEST(TickCount64, CountsRealWrapsOnly) {
  struct Step {
    uint32_t reading;
    uint64_t expected;
  };
  const Step steps[] = {
      {0xFFFFFF00u, 0xFFFFFF00ull},   // first reading, long after boot
      {0xFFFFFFF0u, 0xFFFFFFF0ull},
      {0x00000010u, 0x100000010ull},  // the 32-bit count wrapped
      // Regression: a reading taken before the last one given out counted as a wrap.
      {0x00000008u, 0x100000008ull},
      {0x00000010u, 0x100000010ull},
      {0x7FFFFFFFu, 0x17FFFFFFFull},
      {0xF0000000u, 0x1F0000000ull},
      {0x00000000u, 0x200000000ull},  // the second wrap
  };
  TickCountState state{0};
  for (const Step& s : steps) EXPECT_EQ(ExtendTickCount(state, s.reading), s.expected) << std::hex << s.reading;
}

// Each thread takes the next reading of a fake clock and extends it; threads overtake each other between the
// two. Every extended value must be the clock's own 64-bit value, and the stored count only moves forward.
TEST(TickCount64, RacingThreadsNeverCountAFalseWrap) {
  const uint64_t start = 0xFFFF0000ull;  // the wrap comes early in the run
  const int kThreads = 4, kReadings = 100000;
  std::atomic<uint64_t> clock{start};
  TickCountState state{0};
  ExtendTickCount(state, static_cast<uint32_t>(start));
  std::atomic<int> wrong{0};
  std::atomic<uint64_t> firstWrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kReadings; ++i) {
        uint64_t now = clock.fetch_add(1);
        if ((i & 7) == 0) std::this_thread::yield();  // let others overtake
        uint64_t got = ExtendTickCount(state, static_cast<uint32_t>(now));
        if (got != now && wrong.fetch_add(1) == 0) firstWrong = got;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0) << "first wrong value 0x" << std::hex << firstWrong.load();
  EXPECT_GT(clock.load(), 0x100000000ull) << "the run must cross a wrap";
  EXPECT_EQ(state.load(), clock.load() - 1) << "the latest reading is the stored one";
}

}  // namespace
