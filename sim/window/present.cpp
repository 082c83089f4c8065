// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
#include "present.hpp"

#include <algorithm>
#include <cstring>

#include "overlay.hpp"

namespace consolesim::window {

namespace {

// Pixels of the window surface that take the picture's 0x00RRGGBB values
// as they are.
bool direct_format(const SDL_Surface* s) {
  return s->format->format == SDL_PIXELFORMAT_RGB888 || s->format->format == SDL_PIXELFORMAT_ARGB8888;
}

// Each pixel to k in a row. Arguments, not members, so the compiler sees
// nothing aliasing and vectorises the loops.
__attribute__((noinline)) void scale_row(const uint32_t* __restrict src, size_t n, uint32_t k,
                                         uint32_t* __restrict dst) {
  switch (k) {
    case 1:
      std::memcpy(dst, src, n * 4);
      break;
    case 2:
      for (size_t x = 0; x < n; ++x) dst[2 * x] = dst[2 * x + 1] = src[x];
      break;
    default:
      for (size_t x = 0; x < n; ++x) std::fill_n(dst + x * k, k, src[x]);
      break;
  }
}

// Each pixel to its 2 x 2 square, both rows in one pass.
__attribute__((noinline, target_clones("avx2", "default"))) void scale2_rows(const uint32_t* __restrict src, size_t n,
                                                                             uint32_t* __restrict d0,
                                                                             uint32_t* __restrict d1) {
  for (size_t x = 0; x < n; ++x) d0[2 * x] = d0[2 * x + 1] = d1[2 * x] = d1[2 * x + 1] = src[x];
}

}  // namespace

void Presenter::draw_rows(SDL_Surface* s, const Frame& frame, uint32_t first, uint32_t end) {
  const Layout& l = shown_;
  const uint32_t scaled_w = l.frame_w * l.k;
  row_.resize(scaled_w);
  // The part of a scaled row inside the surface (a window smaller than the
  // picture at scale 1 shows its middle).
  const int x0 = std::max(0, l.ox), x1 = std::min(s->w, l.ox + int(scaled_w));
  if (x1 <= x0) return;
  const size_t skip = size_t(x0 - l.ox);
  const int bytes_pp = s->format->BytesPerPixel;
  const bool direct = direct_format(s);
  auto* pixels = static_cast<uint8_t*>(s->pixels);
  conv_.resize(l.frame_w);
  const uint32_t* src = conv_.data();
  const bool whole_rows = x0 == l.ox && x1 == l.ox + int(scaled_w);
  for (uint32_t y = first; y < end; ++y) {
    const int top = l.oy + int(y * l.k);
    frame.row(y, conv_.data());
    if (direct && whole_rows && l.k == 2 && top >= 0 && top + 1 < s->h) {
      // The common case: scale 2, the whole row inside the window, straight
      // into the surface.
      auto* d0 = reinterpret_cast<uint32_t*>(pixels + size_t(top) * size_t(s->pitch) + size_t(x0) * 4);
      auto* d1 = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(d0) + s->pitch);
      scale2_rows(src, l.frame_w, d0, d1);
      continue;
    }
    scale_row(src, l.frame_w, l.k, row_.data());
    for (uint32_t r = 0; r < l.k; ++r) {
      const int dy = l.oy + int(y * l.k + r);
      if (dy < 0 || dy >= s->h) continue;
      uint8_t* dst = pixels + size_t(dy) * size_t(s->pitch) + size_t(x0) * size_t(bytes_pp);
      if (direct)
        std::memcpy(dst, row_.data() + skip, size_t(x1 - x0) * 4);
      else
        SDL_ConvertPixels(x1 - x0, 1, SDL_PIXELFORMAT_RGB888, row_.data() + skip, int(scaled_w) * 4,
                          s->format->format, dst, s->pitch);
    }
  }
}

bool Presenter::show(SDL_Window* w, const Frame& frame, const PresentRequest& req) {
  SDL_Surface* s = SDL_GetWindowSurface(w);
  if (!s) return false;
  Layout l;
  l.surface_w = s->w;
  l.surface_h = s->h;
  l.strip = req.overlay ? std::min(s->h, overlay_height(s->w)) : 0;
  const int above = s->h - l.strip;  // the picture's part of the window
  if (frame.valid()) {
    l.frame_w = frame.width();
    l.frame_h = frame.height();
    // The largest integer scale that fits (the asked one unless resized);
    // the rest is a black border.
    const uint32_t fit = std::max<uint32_t>(1, std::min(uint32_t(s->w) / l.frame_w, uint32_t(above) / l.frame_h));
    l.k = req.fit_window ? fit : std::min(std::max<uint32_t>(1, req.scale), fit);
    l.ox = (s->w - int(l.frame_w * l.k)) / 2;
    l.oy = (above - int(l.frame_h * l.k)) / 2;
  }
  const bool whole = req.whole || s != surface_ || !(l == shown_);
  shown_ = l;
  surface_ = s;

  uint32_t first = 0, end = 0;
  if (frame.valid()) {
    if (whole) {
      end = l.frame_h;
    } else {
      first = frame.changed_first();
      end = frame.changed_end();
    }
  }
  SDL_LockSurface(s);
  if (whole) {
    const Uint32 black = SDL_MapRGB(s->format, 0, 0, 0);
    if (!frame.valid()) {
      SDL_FillRect(s, nullptr, black);
    } else {
      const int pw = int(l.frame_w * l.k), ph = int(l.frame_h * l.k);
      const SDL_Rect borders[4] = {{0, 0, s->w, std::max(l.oy, 0)},
                                   {0, l.oy + ph, s->w, above - l.oy - ph},
                                   {0, l.oy, std::max(l.ox, 0), ph},
                                   {l.ox + pw, l.oy, s->w - l.ox - pw, ph}};
      for (const SDL_Rect& r : borders)
        if (r.w > 0 && r.h > 0) SDL_FillRect(s, &r, black);
    }
  }
  if (end > first) draw_rows(s, frame, first, end);
  // The strip last: a picture larger than its part of the window (at
  // scale 1) goes under it.
  const SDL_Rect panel{0, above, s->w, l.strip};
  if (l.strip > 0) draw_overlay(s, panel, req.buttons, req.terminal_mode);
  SDL_UnlockSurface(s);

  if (whole) return SDL_UpdateWindowSurface(w) == 0;
  SDL_Rect rects[2];
  int n = 0;
  if (end > first) {
    const int top = std::max(0, l.oy + int(first * l.k)), bottom = std::min(above, l.oy + int(end * l.k));
    const int left = std::max(0, l.ox), right = std::min(s->w, l.ox + int(l.frame_w * l.k));
    if (bottom > top && right > left) rects[n++] = {left, top, right - left, bottom - top};
  }
  if (panel.w > 0 && panel.h > 0) rects[n++] = panel;
  return n == 0 || SDL_UpdateWindowSurfaceRects(w, rects, n) == 0;
}

}  // namespace consolesim::window
