// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The console device (/dev/tty0, /dev/vc/0): writes are taken and counted;
// reads are refused, as on a descriptor opened write-only.
#include <errno.h>

#include "devices.hpp"

namespace consolesim {

long ConsoleDevice::ioctl(int, unsigned long request, void*) {
  count_ioctl(counters(), request);
  return unknown_request(counters(), request, -ENOTTY);
}

long ConsoleDevice::read(int, void*, size_t) {
  counters().reads.fetch_add(1, std::memory_order_relaxed);
  return -EBADF;  // opened write-only is all a console needs here
}

long ConsoleDevice::write(int, const void*, size_t n) {
  DevCounters& c = counters();
  c.writes.fetch_add(1, std::memory_order_relaxed);
  c.bytes_written.fetch_add(static_cast<uint32_t>(n), std::memory_order_relaxed);
  return static_cast<long>(n);
}

}  // namespace consolesim
