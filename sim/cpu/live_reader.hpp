// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The console CPU plugin's live record (console_cpu_live.h) as the live
// window reads it: once a second, the share of the console's CPU the
// program needed since the last reading.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "console_cpu_live.h"
#include "pace.hpp"

namespace consolesim {

class CpuLive {
 public:
  CpuLive() = default;
  CpuLive(const CpuLive&) = delete;
  CpuLive& operator=(const CpuLive&) = delete;
  ~CpuLive() {
    if (live_) munmap(const_cast<console_cpu_live*>(live_), sizeof *live_);
  }

  // The share since the last call, in percent: the frames' estimated time
  // on the console over their budget of one refresh each, or, with no frame
  // shown, the estimated time over the wall time. Negative when there is no
  // record (no model runs, or qemu has not started yet) or nothing ran.
  double percent(const std::string& dir) {
    if (!live_ && !open(dir + "/cpu.live")) return -1;
    const uint64_t clock = live_->clock_mhz, refresh = live_->refresh_hz;
    const uint64_t frames = load(live_->frames), frame_cycles = load(live_->frame_cycles);
    const uint64_t cycles = load(live_->cycles), wall = load(live_->wall_ns);
    double pct = -1;
    if (clock && refresh && frames > frames_) {
      const double ms = double(frame_cycles - frame_cycles_) / (double(clock) * 1000.0);
      pct = 100.0 * ms / (double(frames - frames_) * 1000.0 / double(refresh));
    } else if (clock && wall > wall_) {
      pct = 100.0 * (double(cycles - cycles_) / (double(clock) * 1e3)) / (double(wall - wall_) / 1e6);
    }
    frames_ = frames, frame_cycles_ = frame_cycles, cycles_ = cycles, wall_ = wall;
    return pct;
  }

  // Console pace is on and, by the rule session.json's "kept_up" follows,
  // the PC has not kept it over the run so far: the title says what the
  // session will say if the program ends now.
  bool behind() const {
    if (!live_ || !live_->pace) return false;
    return !pace_kept_up(double(load(live_->lagged_ns)) / 1e6, double(load(live_->wall_ns)) / 1e6);
  }

 private:
  static uint64_t load(const uint64_t& v) { return __atomic_load_n(&v, __ATOMIC_RELAXED); }

  bool open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    void* m = mmap(nullptr, sizeof *live_, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (m == MAP_FAILED) return false;
    const auto* l = static_cast<const console_cpu_live*>(m);
    if (__atomic_load_n(&l->magic, __ATOMIC_ACQUIRE) != CONSOLE_CPU_LIVE_MAGIC) {
      munmap(m, sizeof *live_);  // not written yet: try again next time
      return false;
    }
    live_ = l;
    return true;
  }

  const console_cpu_live* live_ = nullptr;
  uint64_t frames_ = 0, frame_cycles_ = 0, cycles_ = 0, wall_ = 0;
};

}  // namespace consolesim
