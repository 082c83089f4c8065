// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The GPIO button device (/dev/GPIO): every read hands back the current
// 32-bit state word, little-endian. The word comes from the test API, from
// a timed script, or from a text file the user can rewrite while the
// program runs.
#include <errno.h>
#include <fcntl.h>

#include <algorithm>
#include <cstring>

#include "devices.hpp"
#include "libc_real.hpp"
#include "numbers.hpp"
#include "sysutil.hpp"

namespace consolesim {

// The word of a timed script at this read: the last step whose time has
// come, except that a step pressing a button is handed out to one read
// before a later step may take its place. A press and release closer
// together than the program's reads (a tap played in the live window)
// reaches the program as it did there.
uint32_t GpioDevice::script_word() {
  GpioState& g = session()->gpio;
  const int64_t elapsed_ms = (now_ns() - session()->start_ns) / 1000000;
  const uint32_t count = std::min(g.script_count, kMaxScript);
  uint32_t due = 0;
  while (due < count && g.script[due].at_ms <= elapsed_ms) ++due;
  uint32_t given = g.script_given.load(std::memory_order_acquire);
  uint32_t next;
  do {
    if (given >= due) {
      next = given;
      break;
    }
    next = due;
    uint32_t before = given ? g.script[given - 1].word : g.word.load(std::memory_order_relaxed);
    for (uint32_t i = given; i + 1 < due; ++i) {
      if (g.script[i].word & ~before) {
        next = i + 1;
        break;
      }
      before = g.script[i].word;
    }
  } while (!g.script_given.compare_exchange_weak(given, next, std::memory_order_acq_rel));
  return next ? g.script[next - 1].word : g.word.load(std::memory_order_relaxed);
}

uint32_t GpioDevice::current_word() {
  GpioState& g = session()->gpio;
  switch (static_cast<ButtonSource>(g.source.load(std::memory_order_acquire))) {
    case ButtonSource::Direct:
      break;
    case ButtonSource::Script:
      return script_word();
    case ButtonSource::File: {
      // A file that cannot be read keeps the last word it gave.
      const int fd = real().open(g.state_file, O_RDONLY | O_CLOEXEC);
      if (fd < 0) break;
      char text[64];
      const ssize_t n = real().read(fd, text, sizeof(text));
      real().close(fd);
      uint32_t word = 0;
      if (n > 0 && parse_word(text, static_cast<size_t>(n), word))
        g.word.store(word, std::memory_order_relaxed);
      break;
    }
  }
  return g.word.load(std::memory_order_relaxed);
}

long GpioDevice::read(int /*fd*/, void* buf, size_t n) {
  DevCounters& c = counters();
  c.reads.fetch_add(1, std::memory_order_relaxed);
  c.bytes_requested.fetch_add(static_cast<uint32_t>(n), std::memory_order_relaxed);
  GpioState& g = session()->gpio;
  const auto fault = static_cast<GpioFault>(g.fault.load(std::memory_order_relaxed));
  if (fault == GpioFault::Eagain || fault == GpioFault::Eio) {
    c.read_faults.fetch_add(1, std::memory_order_relaxed);
    return fault == GpioFault::Eagain ? -EAGAIN : -EIO;
  }
  if (!buf && n) return -EFAULT;
  const uint32_t word = current_word();
  const unsigned char bytes[4] = {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
                                  static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 24)};
  size_t give = std::min<size_t>(n, 4);
  if (fault == GpioFault::Short) {
    c.read_faults.fetch_add(1, std::memory_order_relaxed);
    give = std::min<size_t>(give, g.short_bytes.load(std::memory_order_relaxed));
  }
  std::memcpy(buf, bytes, give);
  c.bytes_read.fetch_add(static_cast<uint32_t>(give), std::memory_order_relaxed);
  return static_cast<long>(give);
}

long GpioDevice::write(int, const void*, size_t) {
  counters().writes.fetch_add(1, std::memory_order_relaxed);
  return -EINVAL;
}

long GpioDevice::ioctl(int, unsigned long request, void*) {
  count_ioctl(counters(), request);
  return unknown_request(counters(), request, -ENOTTY);
}

bool GpioDevice::can_read() {
  return static_cast<GpioFault>(session()->gpio.fault.load(std::memory_order_relaxed)) != GpioFault::Eagain;
}

}  // namespace consolesim
