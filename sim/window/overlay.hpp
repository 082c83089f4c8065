// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The buttons overlay (F1): the console's 19 buttons in a strip below the
// picture, each under the name the console's button table gives it (the
// names pad-events prints), lit while down. The window grows by the
// strip, so the overlay hides nothing of the game.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace consolesim::window {

// The strip's height in window pixels for a window `width` pixels wide.
int overlay_height(int width);

// Draws the strip into `area` (the surface's bottom `overlay_height` rows).
void draw_overlay(SDL_Surface* s, const SDL_Rect& area, uint32_t word, bool terminal_mode);

}  // namespace consolesim::window
