// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Wakes the window when the program asks the display to show something
// else (a flip, a mode, a palette), so a flip reaches the window at once
// rather than at its next refresh. A thread sleeps on the display's change
// counter and posts an SDL event, at most one waiting at a time.
#pragma once

#include <SDL.h>

#include <atomic>
#include <thread>

#include "state.hpp"

namespace consolesim::window {

class DisplayWatch {
 public:
  // Posts events of `event_type` (from SDL_RegisterEvents).
  DisplayWatch(FbState& fb, Uint32 event_type);
  ~DisplayWatch();
  DisplayWatch(const DisplayWatch&) = delete;
  DisplayWatch& operator=(const DisplayWatch&) = delete;

  // The window took the posted event: the next change posts another.
  void taken() { pending_.store(false, std::memory_order_release); }

 private:
  void watch(uint32_t seen);

  FbState& fb_;
  Uint32 type_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> pending_{false};
  std::thread thread_;
};

}  // namespace consolesim::window
