// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Colour layouts and line lengths of the simulated framebuffer: what the
// device reports for a depth, also used by the session set-up that builds
// the initial mode.
#pragma once

#include <linux/fb.h>

#include <cstdint>

#include "state.hpp"

namespace consolesim {

// Colour layout and visual the framebuffer reports for a depth.
void fb_layout_for_depth(fb_var_screeninfo& v, uint32_t& visual, uint32_t& cmap_len);
uint32_t fb_line_length(const FbProfile& p, uint32_t xres_virtual, uint32_t bpp);
// What FBIOGET_FSCREENINFO reports: the profile's fixed line length, if any.
inline uint32_t fb_reported_line_length(const FbProfile& p, uint32_t line) {
  return p.line_length ? p.line_length : line;
}

}  // namespace consolesim
