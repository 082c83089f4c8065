// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The one colour decoder of the simulated display: where the shown picture
// lies in the framebuffer's memory and what colour each pixel value is.
// screen.png (outputs.cpp) and the live window (sim/window/frame.cpp, whose
// fast loops must give the same colours) both use it.
#pragma once

#include <linux/fb.h>

#include <cstddef>
#include <cstdint>

#include "state.hpp"

namespace consolesim {

// The display's refresh rate from a mode's timing; 60 Hz where the mode
// gives none, or one outside what a display can do. A frame's budget on the
// console is one refresh.
inline double refresh_hz(const fb_var_screeninfo& v) {
  if (v.pixclock == 0) return 60.0;
  const double htotal = double(v.xres) + v.left_margin + v.right_margin + v.hsync_len;
  double vtotal = double(v.yres) + v.upper_margin + v.lower_margin + v.vsync_len;
  if ((v.vmode & FB_VMODE_MASK) == FB_VMODE_DOUBLE) vtotal *= 2;
  if ((v.vmode & FB_VMODE_MASK) == FB_VMODE_INTERLACED) vtotal /= 2;
  const double hz = 1e12 / v.pixclock / (htotal * vtotal);
  return hz >= 10 && hz <= 240 ? hz : 60.0;
}

// The shown picture's place in the mapping (which starts at the page
// boundary below smem_start): the mode, the pan offset and the line length.
struct ShownLayout {
  uint64_t base = 0;       // the first shown byte
  uint64_t row_bytes = 0;  // the bytes of one shown row
  uint64_t line = 0;       // from one row to the next
  bool fits = false;       // every shown row lies inside the mapping
};

inline ShownLayout shown_layout(const FbProfile& p, const fb_var_screeninfo& v, uint32_t line_length,
                                size_t mapping_size) {
  ShownLayout l;
  const uint32_t bpp = v.bits_per_pixel;
  l.line = line_length;
  l.base = fb_page_offset(p) + uint64_t{v.yoffset} * line_length + uint64_t{v.xoffset} * bpp / 8;
  l.row_bytes = (uint64_t{v.xres} * bpp + 7) / 8;
  l.fits = bpp && v.xres && v.yres && l.base + l.line * (v.yres - 1) + l.row_bytes <= mapping_size;
  return l;
}

inline bool pseudo_visual(uint32_t visual) {
  return visual == FB_VISUAL_PSEUDOCOLOR || visual == FB_VISUAL_STATIC_PSEUDOCOLOR;
}

// Pixel x of a row: little-endian bytes, and below a byte the first pixel
// in the high bits.
inline uint32_t pixel_at(const uint8_t* row, uint32_t x, uint32_t bpp) {
  if (bpp < 8) {
    const uint64_t bit = uint64_t{x} * bpp;
    return (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
  }
  const uint32_t bytes = (bpp + 7) / 8;
  uint32_t pixel = 0;
  for (uint32_t b = 0; b < bytes; ++b) pixel |= uint32_t{row[size_t{x} * bytes + b]} << (8 * b);
  return pixel;
}

// A true-colour field as 0..255: fields of 8 bits or more keep their top 8
// bits, shorter ones scale to 0..255 rounding down.
inline uint32_t colour_field(uint32_t pixel, const fb_bitfield& f) {
  if (f.length == 0 || f.offset >= 32) return 0;
  const uint32_t v = (pixel >> f.offset) & ((f.length >= 32) ? 0xffffffffu : ((1u << f.length) - 1));
  return f.length >= 8 ? v >> (f.length - 8) : v * 255 / ((1u << f.length) - 1);
}

// A pixel value as 0x00RRGGBB: through the palette (its top 8 bits of each
// 16-bit entry) on a pseudo-colour visual, through the mode's colour
// fields otherwise.
inline uint32_t pixel_rgb(uint32_t pixel, const fb_var_screeninfo& v, bool pseudo, const uint16_t* red,
                          const uint16_t* green, const uint16_t* blue) {
  if (pseudo) {
    const uint32_t i = pixel & 0xff;
    return (uint32_t(red[i] >> 8) << 16) | (uint32_t(green[i] >> 8) << 8) | (blue[i] >> 8);
  }
  return (colour_field(pixel, v.red) << 16) | (colour_field(pixel, v.green) << 8) | colour_field(pixel, v.blue);
}

}  // namespace consolesim
