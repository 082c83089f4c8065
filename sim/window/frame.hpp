// The simulated display as the device shows it, as 0x00RRGGBB pixels: the
// current mode, pan offset and palette applied to the framebuffer memory,
// with the same colour arithmetic as screen.png.
#pragma once

#include <linux/fb.h>

#include <cstdint>
#include <vector>

#include "state.hpp"

namespace consolesim::window {

class Frame {
 public:
  // Takes the display as it stands. Returns true when the picture (or its
  // mode or palette) differs from the last one taken.
  bool update(SharedState& st, const uint8_t* mapping, size_t mapping_size);

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint32_t depth() const { return var_.bits_per_pixel; }
  bool valid() const { return width_ && height_ && !pixels_.empty(); }
  const std::vector<uint32_t>& pixels() const { return pixels_; }
  const fb_var_screeninfo& mode() const { return var_; }
  // The first bytes of the shown picture (the benchmark's flip stamps).
  int64_t stamp() const { return stamp_; }
  // The display's refresh rate from the mode's timing; 60 when it gives none.
  double refresh_hz() const;

 private:
  void build_lut();

  fb_var_screeninfo var_{};
  uint32_t visual_ = 0;
  uint32_t line_ = 0;
  uint16_t pal_[3][256]{};
  uint32_t width_ = 0, height_ = 0;
  std::vector<uint8_t> shown_;    // the source bytes last converted
  std::vector<uint32_t> lut_;     // pixel value -> 0x00RRGGBB, for depths up to 16
  std::vector<uint32_t> pixels_;  // width_ x height_
  bool lut_ok_ = false;
  int64_t stamp_ = 0;
};

}  // namespace consolesim::window
