// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// A real file under a path the session watches (the controlling terminal,
// the mode database): every call goes to the C library and is counted.
#include <errno.h>

#include "devices.hpp"
#include "libc_real.hpp"

namespace consolesim {

long WatchedFile::ioctl(int fd, unsigned long request, void* arg) {
  count_ioctl(counters(), request);
  const int r = real().ioctl(fd, request, arg);
  return r < 0 ? -errno : r;
}

long WatchedFile::read(int fd, void* buf, size_t n) {
  DevCounters& c = counters();
  c.reads.fetch_add(1, std::memory_order_relaxed);
  c.bytes_requested.fetch_add(static_cast<uint32_t>(n), std::memory_order_relaxed);
  const ssize_t r = real().read(fd, buf, n);
  if (r < 0) return -errno;
  c.bytes_read.fetch_add(static_cast<uint32_t>(r), std::memory_order_relaxed);
  return r;
}

long WatchedFile::write(int fd, const void* buf, size_t n) {
  DevCounters& c = counters();
  c.writes.fetch_add(1, std::memory_order_relaxed);
  const ssize_t r = real().write(fd, buf, n);
  if (r < 0) return -errno;
  c.bytes_written.fetch_add(static_cast<uint32_t>(r), std::memory_order_relaxed);
  return r;
}

}  // namespace consolesim
