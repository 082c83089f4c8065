// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Recordings of the display and its sound as WebM (VP8 video, Vorbis
// sound), which browsers and video players open; written with FFmpeg's
// libraries from Debian.
//
// A recording runs on the program's clock, not the PC's: a picture is
// placed at the program's time it was shown, and the sound at the time
// the device played it, which follows the same clock. So pictures and
// sound stay together at every speed (a stretch at 2x plays back at the
// program's own pace, as if run at 1x) and a pause leaves no gap.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sound.hpp"

namespace consolesim::window {

class Recorder {
 public:
  // The program's time now, in nanoseconds.
  using Clock = std::function<int64_t()>;
  // Starts a recording of a w x h display. Null, with `error`, when the
  // file or the encoders cannot be set up.
  static std::unique_ptr<Recorder> start(const std::string& path, uint32_t w, uint32_t h, Clock clock,
                                         std::string& error);
  virtual ~Recorder() = default;

  // A new picture (0x00RRGGBB pixels) shown at the program's time
  // `program_ns`.
  virtual void video(const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h, int64_t program_ns) = 0;
  // Sound the device played since the last call, in its own format.
  virtual void sound(const std::vector<uint8_t>& bytes, uint32_t format, uint32_t channels, uint32_t rate) = 0;
  // Ends the recording and closes the file; later calls do nothing.
  virtual void finish() = 0;
  virtual const std::string& path() const = 0;
};

}  // namespace consolesim::window
