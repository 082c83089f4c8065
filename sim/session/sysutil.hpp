// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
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

// Tells whoever sleeps on the display's change counter that the display
// shows something else. Called with the framebuffer's lock held.
inline void display_changed(FbState& fb) {
  fb.shown_changes.fetch_add(1, std::memory_order_release);
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&fb.shown_changes), FUTEX_WAKE, INT32_MAX, nullptr, nullptr, 0);
}

// Sleeps until the display's change counter differs from `seen`, or for at
// most `timeout_ns`. Returns the counter.
inline uint32_t wait_display_change(FbState& fb, uint32_t seen, int64_t timeout_ns) {
  const timespec ts{static_cast<time_t>(timeout_ns / 1000000000LL), static_cast<long>(timeout_ns % 1000000000LL)};
  if (fb.shown_changes.load(std::memory_order_acquire) == seen)
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&fb.shown_changes), FUTEX_WAIT, seen, &ts, nullptr, 0);
  return fb.shown_changes.load(std::memory_order_acquire);
}

}  // namespace consolesim
