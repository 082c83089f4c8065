// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Draws the display into the window: the picture at an integer scale with
// square pixels, centred, a black border around it, the buttons overlay in
// a strip below it; only the rows that changed, when nothing else did.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "frame.hpp"

namespace consolesim::window {

struct PresentRequest {
  uint32_t scale = 2;        // the asked scale
  bool fit_window = false;   // the user resized the window: the largest scale that fits
  bool whole = false;        // redraw everything (exposed, resized, overlay gone)
  bool overlay = false;      // draw the buttons overlay below the picture
  uint32_t buttons = 0;      // for the overlay
  bool terminal_mode = false;
};

class Presenter {
 public:
  // Draws what changed since the last call (the frame's changed rows, the
  // overlay) and shows it. False when the window has no surface.
  bool show(SDL_Window* w, const Frame& frame, const PresentRequest& req);

 private:
  struct Layout {
    int surface_w = -1, surface_h = -1;
    uint32_t frame_w = 0, frame_h = 0, k = 0;
    int ox = 0, oy = 0;
    int strip = 0;  // the overlay's rows at the bottom
    bool operator==(const Layout&) const = default;
  };
  void draw_rows(SDL_Surface* s, const Frame& frame, uint32_t first, uint32_t end);

  Layout shown_;
  SDL_Surface* surface_ = nullptr;
  std::vector<uint32_t> conv_;  // one row of the picture, 0x00RRGGBB
  std::vector<uint32_t> row_;   // the same row scaled
};

}  // namespace consolesim::window
