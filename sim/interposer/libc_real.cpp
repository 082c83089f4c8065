// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The C library's own entry points behind the interposer, resolved once
// with dlsym(RTLD_NEXT) by whichever entry point runs first.
#include "libc_real.hpp"

#include <dlfcn.h>
#include <sched.h>

#include <atomic>

namespace consolesim {

namespace {

// Keeps one table of the C library's functions, filled by the first call to real() and only read
// afterwards. g_real_state lets a single thread do the filling while others wait. A name that is
// not found leaves a null pointer, which callers of optional entries such as open_2 test.
RealLibc g_real;
// Initialised at compile time, so it already reads 0 when an entry point runs before any
// constructor.
std::atomic<int> g_real_state{0};  // 0 unresolved, 1 resolving, 2 ready

template <typename T>
void resolve(T& slot, const char* name) {
  // RTLD_NEXT searches only the objects after this one; an ordinary lookup could return the
  // interposer's own function, which would then call itself.
  slot = reinterpret_cast<T>(dlsym(RTLD_NEXT, name));
}

void resolve_all() {
  RealLibc& r = g_real;
  resolve(r.open, "open");
  resolve(r.open64, "open64");
  resolve(r.openat, "openat");
  resolve(r.openat64, "openat64");
  resolve(r.open_2, "__open_2");
  resolve(r.open64_2, "__open64_2");
  resolve(r.openat_2, "__openat_2");
  resolve(r.openat64_2, "__openat64_2");
  resolve(r.close, "close");
  resolve(r.ioctl, "ioctl");
  resolve(r.read, "read");
  resolve(r.read_chk, "__read_chk");
  resolve(r.write, "write");
  resolve(r.select, "select");
  resolve(r.poll, "poll");
  resolve(r.poll_chk, "__poll_chk");
  resolve(r.stat, "stat");
  resolve(r.stat64, "stat64");
  resolve(r.lstat, "lstat");
  resolve(r.lstat64, "lstat64");
  resolve(r.fstatat, "fstatat");
  resolve(r.fstatat64, "fstatat64");
  resolve(r.statx, "statx");
  resolve(r.access, "access");
  resolve(r.faccessat, "faccessat");
  resolve(r.tcgetattr, "tcgetattr");
  resolve(r.tcsetattr, "tcsetattr");
  resolve(r.tcflush, "tcflush");
  resolve(r.dup2, "dup2");
  resolve(r.dup3, "dup3");
  resolve(r.fopen, "fopen");
  resolve(r.fopen64, "fopen64");
  resolve(r.fclose, "fclose");
  resolve(r.clock_gettime, "clock_gettime");
  resolve(r.gettimeofday, "gettimeofday");
  resolve(r.nanosleep, "nanosleep");
  resolve(r.clock_nanosleep, "clock_nanosleep");
  resolve(r.mmap, "mmap");
  resolve(r.mmap64, "mmap64");
#if __SIZEOF_POINTER__ == 4
  resolve(r.ioctl_time64, "__ioctl_time64");
  resolve(r.select64, "__select64");
  resolve(r.stat64_time64, "__stat64_time64");
  resolve(r.lstat64_time64, "__lstat64_time64");
  resolve(r.fstatat64_time64, "__fstatat64_time64");
#endif
}

}  // namespace

const RealLibc& real() {
  int s = g_real_state.load(std::memory_order_acquire);
  if (s == 2) return g_real;
  // The exchange must expect 0: with a loaded 1 left in s it would succeed while another thread is
  // still resolving.
  s = 0;
  if (g_real_state.compare_exchange_strong(s, 1)) {
    resolve_all();
    // The release pairs with the acquire loads, so a thread that sees 2 also sees every pointer.
    g_real_state.store(2, std::memory_order_release);
  } else {
    while (g_real_state.load(std::memory_order_acquire) != 2) sched_yield();
  }
  return g_real;
}

}  // namespace consolesim
