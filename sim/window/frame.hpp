// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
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
  // A colour field of a true-colour mode as arithmetic (frame.cpp).
  struct Channel {
    uint32_t off, mask, mul, sh;
  };
  // The same field for 16-bit lanes (frame.cpp).
  struct Lane16 {
    uint32_t off, mask, mul, up;
  };

  // Takes the display as it stands. Returns true when the picture (or its
  // mode or palette) differs from the last one taken; the rows that differ
  // are then changed_first() up to changed_end() (none: the same picture
  // on another page).
  bool update(SharedState& st, const uint8_t* mapping, size_t mapping_size);

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint32_t depth() const { return var_.bits_per_pixel; }
  bool valid() const { return width_ && height_ && !shown_.empty(); }
  // Row y of the picture as 0x00RRGGBB into out[0..width).
  void row(uint32_t y, uint32_t* out) const { convert_row(&shown_[size_t{y} * row_bytes_], out); }
  // The whole picture, converted when first asked for after a change.
  const std::vector<uint32_t>& pixels() const;
  const fb_var_screeninfo& mode() const { return var_; }
  uint32_t changed_first() const { return changed_first_; }
  uint32_t changed_end() const { return changed_end_; }
  // The first bytes of the shown picture (the benchmark's flip stamps).
  int64_t stamp() const { return stamp_; }
  // The display's refresh rate from the mode's timing; 60 when it gives none.
  double refresh_hz() const;

 private:
  void build_lut();
  void convert_row(const uint8_t* row, uint32_t* out) const;

  fb_var_screeninfo var_{};
  uint32_t visual_ = 0;
  uint32_t line_ = 0;
  uint16_t pal_[3][256]{};
  uint32_t width_ = 0, height_ = 0;
  std::vector<uint8_t> shown_;    // the source bytes last converted
  std::vector<uint32_t> lut_;     // pixel value -> 0x00RRGGBB: palettes, unusual fields
  size_t row_bytes_ = 0;
  mutable std::vector<uint32_t> pixels_;  // width_ x height_, when pixels_ok_
  mutable bool pixels_ok_ = false;
  bool lut_ok_ = false;
  Channel chan_[3]{};
  bool arith_ok_ = false;
  Lane16 lanes_[3]{};  // chan_ in 16-bit lanes, for 16-bit pixels
  bool arith16_ok_ = false;
  uint32_t changed_first_ = 0, changed_end_ = 0;
  int64_t stamp_ = 0;
};

}  // namespace consolesim::window
