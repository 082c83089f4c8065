// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
#include "display_watch.hpp"

#include "sysutil.hpp"

namespace consolesim::window {

namespace {
// How often the thread looks whether it should stop.
constexpr int64_t kStopCheckNs = 100'000'000;
}  // namespace

DisplayWatch::DisplayWatch(FbState& fb, Uint32 event_type) : fb_(fb), type_(event_type) {
  // Read here, not in the thread: a change made before the thread first
  // runs still wakes the window.
  const uint32_t seen = fb_.shown_changes.load(std::memory_order_acquire);
  thread_ = std::thread([this, seen] { watch(seen); });
}

DisplayWatch::~DisplayWatch() {
  stop_.store(true);
  thread_.join();
}

void DisplayWatch::watch(uint32_t seen) {
  while (!stop_.load()) {
    const uint32_t now = wait_display_change(fb_, seen, kStopCheckNs);
    if (now == seen) continue;
    seen = now;
    if (pending_.exchange(true, std::memory_order_acq_rel)) continue;
    SDL_Event e{};
    e.type = type_;
    if (SDL_PushEvent(&e) != 1) pending_.store(false);
  }
}

}  // namespace consolesim::window
