// GetTickCount64 for Windows that lacks it (XP): the 32-bit millisecond count of GetTickCount, which wraps
// every 49.7 days, extended to 64 bits. Portable: the reading is passed in, so that tests can race it.
#pragma once

#include <atomic>
#include <cstdint>

namespace tessaro {

// The last count given out, as one 64-bit value (high half: the wraps seen, low half: the 32-bit reading), so
// that one compare-exchange moves both (lock cmpxchg8b on i686, which XP's processors have). 0: no reading yet.
using TickCountState = std::atomic<uint64_t>;

// The 64-bit count of a 32-bit reading taken less than 24.8 days after the last one given out. A reading older
// than the stored one (a thread that read the clock first and got here last) is given its own, earlier value:
// it neither moves the stored count back nor counts a wrap.
inline uint64_t ExtendTickCount(TickCountState& state, uint32_t reading) {
  uint64_t last = state.load(std::memory_order_acquire);
  for (;;) {
    uint64_t next = reading;
    if (last != 0) {
      const uint32_t ahead = reading - static_cast<uint32_t>(last);
      if (ahead >= 0x80000000u) {
        const uint64_t behind = static_cast<uint32_t>(0u - ahead);
        return behind <= last ? last - behind : 0;
      }
      if (ahead == 0) return last;
      next = last + ahead;
    }
    if (state.compare_exchange_weak(last, next, std::memory_order_acq_rel, std::memory_order_acquire)) return next;
  }
}

}  // namespace tessaro
