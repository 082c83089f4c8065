// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// A test hook (CONSOLESIM_WINDOW_TEST_PAD=FIFO): a virtual game controller
// attached through SDL 2, driven by lines read from a FIFO ("a down",
// "dpup up", "leftx -32768"), so tests reach the controller path without a
// real device.
#pragma once

#include <SDL.h>

#include <string>

namespace consolesim::window {

class TestPad {
 public:
  // Attaches the controller and opens the FIFO; false, with `error`, when
  // either fails.
  bool open(const char* fifo, std::string& error);
  ~TestPad() { close(); }
  void close();
  // Applies the lines that arrived.
  void read();
  bool active() const { return fd_ >= 0; }

 private:
  SDL_Joystick* pad_ = nullptr;
  int fd_ = -1;
  std::string line_;
};

}  // namespace consolesim::window
