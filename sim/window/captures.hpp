// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Screenshots (F12) and recordings (F9) of the display as the window shows
// it, numbered in the session folder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "frame.hpp"
#include "record.hpp"
#include "sound.hpp"
#include "state.hpp"

namespace consolesim::window {

class Captures {
 public:
  using Notice = std::function<void(const std::string&)>;
  Captures(SharedState& st, const std::string& dir, Notice notice);
  ~Captures();

  void screenshot(const Frame& frame);
  // Starts a recording, or ends the one under way.
  void toggle_recording(const Frame& frame, HostSound& sound);
  bool recording() const { return rec_ != nullptr; }
  // A new picture on the display.
  void picture(const Frame& frame, int64_t now);
  // The sound the device played since the last call.
  void sound(HostSound& sound, int64_t now);
  // Ends the recording under way, if any.
  void finish();

 private:
  bool program_shows(const Frame& frame) const;
  // The program's time at the PC's `real_ns`: a recording's clock.
  int64_t program_time(int64_t real_ns) const;

  SharedState& st_;
  std::string dir_;
  Notice notice_;
  std::unique_ptr<Recorder> rec_;
  uint64_t sound_pos_ = 0;  // capture bytes already in the recording
};

}  // namespace consolesim::window
