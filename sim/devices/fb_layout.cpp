// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Colour layouts and line lengths of the simulated framebuffer, used by the
// device and by the session set-up that builds the initial mode.
#include <linux/fb.h>

#include <array>

#include "fb_layout.hpp"

namespace consolesim {

namespace {

struct Layout {
  uint32_t bpp;
  fb_bitfield red, green, blue, transp;
};

// True-colour layouts per depth; depths of 8 bits and fewer are
// pseudo-colour with every colour field covering the whole pixel.
constexpr std::array<Layout, 5> kTrueColour{{
    {12, {8, 4, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}},
    {15, {10, 5, 0}, {5, 5, 0}, {0, 5, 0}, {0, 0, 0}},
    {16, {11, 5, 0}, {5, 6, 0}, {0, 5, 0}, {0, 0, 0}},
    {24, {16, 8, 0}, {8, 8, 0}, {0, 8, 0}, {0, 0, 0}},
    {32, {16, 8, 0}, {8, 8, 0}, {0, 8, 0}, {0, 0, 0}},
}};

}  // namespace

void fb_layout_for_depth(fb_var_screeninfo& v, uint32_t& visual, uint32_t& cmap_len) {
  const uint32_t bpp = v.bits_per_pixel;
  if (bpp <= 8) {
    v.red = v.green = v.blue = fb_bitfield{0, bpp, 0};
    v.transp = fb_bitfield{0, 0, 0};
    visual = FB_VISUAL_PSEUDOCOLOR;
    cmap_len = 1u << bpp;
    return;
  }
  for (const Layout& l : kTrueColour) {
    if (l.bpp == bpp) {
      v.red = l.red;
      v.green = l.green;
      v.blue = l.blue;
      v.transp = l.transp;
      break;
    }
  }
  visual = FB_VISUAL_TRUECOLOR;
  cmap_len = 16;
}

uint32_t fb_line_length(const FbProfile& p, uint32_t xres_virtual, uint32_t bpp) {
  const uint64_t bits = static_cast<uint64_t>(xres_virtual) * bpp;
  uint64_t bytes = (bits + 7) / 8;
  const uint32_t align = p.line_align ? p.line_align : 1;
  bytes = (bytes + align - 1) / align * align;
  return bytes > 0xffffffffu ? 0xffffffffu : static_cast<uint32_t>(bytes);
}

}  // namespace consolesim
