#include "overlay.hpp"

namespace consolesim::window {

namespace {

struct Cell {
  int bit;
  int col, row;  // on a grid of 10 x 4 cells
};

// The stick's eight directions around its click, L and R above, start and
// select between, vol+ and vol- beside them, the face buttons on the right.
constexpr Cell kCells[] = {
    {1, 0, 1},  {0, 1, 1},  {7, 2, 1},  {2, 0, 2},  {18, 1, 2}, {6, 2, 2},  {3, 0, 3},
    {4, 1, 3},  {5, 2, 3},  {10, 0, 0}, {11, 9, 0}, {9, 4, 2},  {8, 5, 2},  {16, 4, 0},
    {17, 5, 0}, {15, 8, 1}, {14, 7, 2}, {13, 9, 2}, {12, 8, 3},
};

}  // namespace

SDL_Rect draw_overlay(SDL_Surface* s, uint32_t word, bool terminal_mode) {
  constexpr int kCell = 10, kGap = 2, kCols = 10, kRows = 4;
  const int w = kCols * (kCell + kGap) + kGap, h = kRows * (kCell + kGap) + kGap;
  const int x0 = 4, y0 = s->h - h - 4;
  if (y0 < 0 || s->w < w + 8) return {};
  const SDL_Rect panel{x0, y0, w, h};
  SDL_FillRect(s, &panel, terminal_mode ? SDL_MapRGB(s->format, 40, 40, 90) : SDL_MapRGB(s->format, 30, 30, 30));
  for (const Cell& c : kCells) {
    const SDL_Rect r{x0 + kGap + c.col * (kCell + kGap), y0 + kGap + c.row * (kCell + kGap), kCell, kCell};
    const bool down = word & (1u << c.bit);
    SDL_FillRect(s, &r, down ? SDL_MapRGB(s->format, 255, 210, 0) : SDL_MapRGB(s->format, 90, 90, 90));
  }
  return panel;
}

}  // namespace consolesim::window
