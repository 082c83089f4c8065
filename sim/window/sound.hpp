// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// What the simulated sound device plays, out of the PC's audio device in
// real time: the host device follows the device's own queue, taking the
// captured bytes as the device plays them.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "state.hpp"

namespace consolesim::window {

// The device's played position, from its queue: bytes of the capture the
// program has heard by `now` (real CLOCK_MONOTONIC; the device drains on
// the program's clock, which the window may pause or speed up).
struct DeviceSound {
  uint32_t format = 0, channels = 0, rate = 0;  // of the captured stream; format 0: nothing yet
  uint32_t frag_size = 0;
  uint64_t played = 0;  // capture bytes the device has played
  uint64_t written = 0; // capture bytes in all
  bool open = false;
};
DeviceSound device_sound(SharedState& st, int64_t now);
uint32_t sample_bytes(uint32_t afmt);
// The SDL 2 audio format for an OSS format; 0 when SDL 2 has none.
SDL_AudioFormat sdl_format(uint32_t afmt);

class HostSound {
 public:
  // `capture` is the session's audio.raw.
  HostSound(SharedState& st, const std::string& capture);
  ~HostSound();

  // Called at every refresh: opens, reopens or pauses the host device as
  // the program's stream starts, changes or stops. The first failure to
  // find an audio device is told once through `notice`.
  void update(const std::function<void(const std::string&)>& notice);
  void stop();
  // Lets the host device take the rest of what the device played (the
  // program has ended), for at most `max_ns`.
  void drain(int64_t max_ns);
  // Muted (the program runs off real time): the host plays silence and
  // keeps up with the device.
  void set_muted(bool muted) { muted_ = muted; }

  // "on", "idle", "none" (no audio device), "unplayable" (format)
  const char* status() const { return status_; }
  uint64_t dropped() const { return dropped_.load(); }
  // For the recorder: capture bytes the device has played so far.
  uint64_t device_played();

 private:
  static void SDLCALL callback(void* self, Uint8* out, int len);
  void fill(Uint8* out, int len);
  void close_device();

  SharedState& st_;
  int fd_ = -1;
  SDL_AudioDeviceID dev_ = 0;
  SDL_AudioSpec have_{};
  bool exact_ = false;     // a file-writing driver: every byte, never skip
  bool no_device_ = false;
  bool told_ = false;
  bool started_ = false;   // unpaused once a host buffer's worth was played
  uint32_t format_ = 0, channels_ = 0, rate_ = 0;
  std::atomic<uint64_t> pos_{0};  // capture bytes handed to the host
  std::atomic<uint64_t> dropped_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> muted_{false};
  const char* status_ = "idle";
};

}  // namespace consolesim::window
