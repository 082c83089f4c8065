// Small helpers shared by the interposer's devices: the monotonic clock and
// the cross-process futex lock over `SharedLock`.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

#include "state.hpp"

namespace consolesim {

inline int64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Drepper's three-state mutex (0 free, 1 locked, 2 locked with waiters),
// shared futex so that processes mapping the same file can use it.
inline void lock(SharedLock& l) {
  uint32_t c = 0;
  if (l.word.compare_exchange_strong(c, 1, std::memory_order_acquire)) return;
  if (c != 2) c = l.word.exchange(2, std::memory_order_acquire);
  while (c != 0) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&l.word), FUTEX_WAIT, 2, nullptr, nullptr, 0);
    c = l.word.exchange(2, std::memory_order_acquire);
  }
}

inline void unlock(SharedLock& l) {
  if (l.word.exchange(0, std::memory_order_release) == 2)
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&l.word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

class Guard {
 public:
  explicit Guard(SharedLock& l) : l_(l) { lock(l_); }
  ~Guard() { unlock(l_); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  SharedLock& l_;
};

}  // namespace consolesim
