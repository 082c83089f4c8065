#include "overlay.hpp"

#include <cctype>
#include <string>

#include "keymap.hpp"

namespace consolesim::window {

namespace {

// A 3 x 5 pixel font for the buttons' labels: rows top down, 3 bits each.
struct Glyph {
  char c;
  uint16_t rows[5];
};
constexpr Glyph kFont[] = {
    {'A', {2, 5, 7, 5, 5}}, {'B', {6, 5, 6, 5, 6}}, {'C', {3, 4, 4, 4, 3}}, {'D', {6, 5, 5, 5, 6}},
    {'E', {7, 4, 6, 4, 7}}, {'I', {7, 2, 2, 2, 7}}, {'L', {4, 4, 4, 4, 7}}, {'O', {2, 5, 5, 5, 2}},
    {'P', {6, 5, 6, 4, 4}}, {'R', {6, 5, 6, 5, 5}}, {'S', {3, 4, 2, 1, 6}}, {'T', {7, 2, 2, 2, 2}},
    {'U', {5, 5, 5, 5, 7}}, {'V', {5, 5, 5, 5, 2}}, {'X', {5, 5, 2, 5, 5}}, {'Y', {5, 5, 2, 2, 2}},
};

// A button's label, from its name (SDL_console_buttons.h): the name when
// it is one letter, the initials of a name in parts ("up-left": UL), else
// its first two letters ("start": ST).
std::string label(const char* name) {
  std::string n = name, out;
  if (n.size() == 1) return n;
  if (n.find('-') != std::string::npos) {
    for (size_t i = 0; i < n.size(); ++i)
      if (i == 0 || n[i - 1] == '-') out += char(std::toupper(static_cast<unsigned char>(n[i])));
    return out;
  }
  for (size_t i = 0; i < 2 && i < n.size(); ++i) out += char(std::toupper(static_cast<unsigned char>(n[i])));
  return out;
}

void draw_text(SDL_Surface* s, int x, int y, const std::string& text, Uint32 colour) {
  for (const char c : text) {
    for (const Glyph& g : kFont) {
      if (g.c != c) continue;
      for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 3; ++col)
          if (g.rows[row] & (4 >> col)) {
            const SDL_Rect dot{x + col, y + row, 1, 1};
            SDL_FillRect(s, &dot, colour);
          }
    }
    x += 4;
  }
}

struct Cell {
  int bit;
  int col, row;  // on a grid of 10 x 4 cells
};

// The stick's eight directions around its click, L and R above, start and
// select between, vol+ and vol- beside them, the face buttons on the right.
constexpr Cell kCells[] = {
    {SDL_CONSOLE_BUTTON_UPLEFT, 0, 1}, {SDL_CONSOLE_BUTTON_UP, 1, 1}, {SDL_CONSOLE_BUTTON_UPRIGHT, 2, 1},
    {SDL_CONSOLE_BUTTON_LEFT, 0, 2}, {SDL_CONSOLE_BUTTON_CLICK, 1, 2}, {SDL_CONSOLE_BUTTON_RIGHT, 2, 2},
    {SDL_CONSOLE_BUTTON_DOWNLEFT, 0, 3}, {SDL_CONSOLE_BUTTON_DOWN, 1, 3}, {SDL_CONSOLE_BUTTON_DOWNRIGHT, 2, 3},
    {SDL_CONSOLE_BUTTON_L, 0, 0}, {SDL_CONSOLE_BUTTON_R, 9, 0}, {SDL_CONSOLE_BUTTON_SELECT, 4, 2},
    {SDL_CONSOLE_BUTTON_START, 5, 2}, {SDL_CONSOLE_BUTTON_VOLUP, 4, 0}, {SDL_CONSOLE_BUTTON_VOLDOWN, 5, 0},
    {SDL_CONSOLE_BUTTON_Y, 8, 1}, {SDL_CONSOLE_BUTTON_X, 7, 2}, {SDL_CONSOLE_BUTTON_B, 9, 2},
    {SDL_CONSOLE_BUTTON_A, 8, 3},
};

}  // namespace

SDL_Rect draw_overlay(SDL_Surface* s, uint32_t word, bool terminal_mode) {
  constexpr int kCell = 11, kGap = 2, kCols = 10, kRows = 4;
  const int w = kCols * (kCell + kGap) + kGap, h = kRows * (kCell + kGap) + kGap;
  const int x0 = 4, y0 = s->h - h - 4;
  if (y0 < 0 || s->w < w + 8) return {};
  const SDL_Rect panel{x0, y0, w, h};
  SDL_FillRect(s, &panel, terminal_mode ? SDL_MapRGB(s->format, 40, 40, 90) : SDL_MapRGB(s->format, 30, 30, 30));
  for (const Cell& c : kCells) {
    const SDL_Rect r{x0 + kGap + c.col * (kCell + kGap), y0 + kGap + c.row * (kCell + kGap), kCell, kCell};
    const bool down = word & (1u << c.bit);
    SDL_FillRect(s, &r, down ? SDL_MapRGB(s->format, 255, 210, 0) : SDL_MapRGB(s->format, 90, 90, 90));
    const std::string text = label(kButtonNames[size_t(c.bit)]);
    const int tw = int(text.size()) * 4 - 1;
    draw_text(s, r.x + (kCell - tw) / 2, r.y + (kCell - 5) / 2, text,
              down ? SDL_MapRGB(s->format, 0, 0, 0) : SDL_MapRGB(s->format, 230, 230, 230));
  }
  return panel;
}

}  // namespace consolesim::window
