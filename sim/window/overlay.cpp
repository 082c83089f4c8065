// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
#include "overlay.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "keymap.hpp"

namespace consolesim::window {

namespace {

// A 5 x 8 pixel font for the buttons' names, drawn at the window's own
// pixels (readable at scale 1): rows top down, '#' lit. Letters sit on row
// 6; g and p reach below it.
struct Glyph {
  char c;
  // Each row must be exactly kGlyphW characters long, as draw_text() indexes every column.
  std::array<std::string_view, 8> rows;
};
constexpr Glyph kFont[] = {
    {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####", "....."}},
    {'c', {".....", ".....", ".####", "#....", "#....", "#....", ".####", "....."}},
    {'d', {"....#", "....#", ".####", "#...#", "#...#", "#...#", ".####", "....."}},
    {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".####", "....."}},
    {'f', {"..##.", ".#...", ".#...", "####.", ".#...", ".#...", ".#...", "....."}},
    {'g', {".....", ".....", ".####", "#...#", "#...#", ".####", "....#", ".###."}},
    {'h', {"#....", "#....", "####.", "#...#", "#...#", "#...#", "#...#", "....."}},
    {'i', {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###.", "....."}},
    {'k', {"#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "....."}},
    {'l', {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###.", "....."}},
    {'m', {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#", "....."}},
    {'n', {".....", ".....", "####.", "#...#", "#...#", "#...#", "#...#", "....."}},
    {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###.", "....."}},
    {'p', {".....", ".....", "####.", "#...#", "#...#", "####.", "#....", "#...."}},
    {'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#....", "....."}},
    {'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####.", "....."}},
    {'t', {".#...", ".#...", "####.", ".#...", ".#...", ".#..#", "..##.", "....."}},
    {'u', {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#", "....."}},
    {'v', {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#..", "....."}},
    {'w', {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#.", "....."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#", "....."}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####.", "....."}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####", "....."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#", "....."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#", "....."}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#..", "....."}},
    {'-', {".....", ".....", ".....", ".....", "####.", ".....", ".....", "....."}},
};
// The advance leaves one blank column between letters.
constexpr int kGlyphW = 5, kGlyphH = 8, kAdvance = kGlyphW + 1;

constexpr const Glyph* glyph(char c) {
  for (const Glyph& g : kFont)
    if (g.c == c) return &g;
  // Callers must handle null: longest_name() turns it into a build error, and draw_text() leaves a
  // blank.
  return nullptr;
}

// Every button's name can be drawn, and fits its cell.
constexpr size_t longest_name() {
  size_t n = 0;
  for (const char* name : kButtonNames) {
    const std::string_view v(name);
    for (const char c : v)
      if (!glyph(c)) return 0;
    n = v.size() > n ? v.size() : n;
  }
  return n;
}
// The 0 that longest_name() returns for a letter without a glyph stops the build here.
static_assert(longest_name() > 0, "a button's name has a letter the overlay's font lacks");

constexpr int kPad = 3, kGap = 2;
// The last letter needs no blank column after it, hence the -1: a longest name of 8 letters would
// give 8 * 6 - 1 + 6 = 53 pixels.
constexpr int kCellW = int(longest_name()) * kAdvance - 1 + 2 * kPad;
constexpr int kCellH = kGlyphH + 2 * kPad;

// One gap is set aside for the left edge, and each cell then brings its own. With 53-pixel cells,
// a width of 320 holds 318 / 55 = 5 columns. At least one column is kept, however narrow the
// window, because callers divide by the result.
int columns(int width) { return std::max(1, (width - kGap) / (kCellW + kGap)); }

void draw_text(SDL_Surface* s, int x, int y, std::string_view text, Uint32 colour) {
  for (const char c : text) {
    if (const Glyph* g = glyph(c))
      for (int row = 0; row < kGlyphH; ++row)
        for (int col = 0; col < kGlyphW; ++col)
          if (g->rows[size_t(row)][size_t(col)] == '#') {
            // Each lit pixel is its own 1 x 1 fill; SDL clips fills to the surface, so text past
            // its edge is cut off.
            const SDL_Rect dot{x + col, y + row, 1, 1};
            SDL_FillRect(s, &dot, colour);
          }
    x += kAdvance;
  }
}

}  // namespace

int overlay_height(int width) {
  // Rounds up so that a part-filled last row gets its full height: 19 buttons in 5 columns need 23
  // / 5 = 4 rows, and so 4 * 16 + 2 = 66 pixels.
  const int rows = (int(kButtonNames.size()) + columns(width) - 1) / columns(width);
  return rows * (kCellH + kGap) + kGap;
}

// The buttons in the table's order, row by row, as many to a row as fit.
void draw_overlay(SDL_Surface* s, const SDL_Rect& area, uint32_t word, bool terminal_mode) {
  // Filling the whole strip first wipes the previous drawing, and the bluish background marks
  // terminal mode.
  SDL_FillRect(s, &area, terminal_mode ? SDL_MapRGB(s->format, 40, 40, 90) : SDL_MapRGB(s->format, 30, 30, 30));
  // The same column count as in overlay_height(), so the rows fit the strip only if its height was
  // computed for this same width.
  const int cols = columns(area.w);
  // Centres the grid without its trailing gap: 5 columns of 53-pixel cells take 5 * 55 - 2 = 273
  // pixels, leaving (320 - 273) / 2 = 23 on the left.
  const int x0 = area.x + (area.w - cols * (kCellW + kGap) + kGap) / 2;
  for (size_t bit = 0; bit < kButtonNames.size(); ++bit) {
    const int col = int(bit) % cols, row = int(bit) / cols;
    const SDL_Rect r{x0 + col * (kCellW + kGap), area.y + kGap + row * (kCellH + kGap), kCellW, kCellH};
    // A name's index is also its bit in the word, so the table's order must match the bit numbers.
    const bool down = word & (1u << bit);
    SDL_FillRect(s, &r, down ? SDL_MapRGB(s->format, 255, 210, 0) : SDL_MapRGB(s->format, 70, 70, 70));
    const std::string_view name = kButtonNames[bit];
    // The blank column after the last letter is left out, or the name would sit off centre.
    const int tw = int(name.size()) * kAdvance - 1;
    draw_text(s, r.x + (kCellW - tw) / 2, r.y + kPad, name,
              down ? SDL_MapRGB(s->format, 0, 0, 0) : SDL_MapRGB(s->format, 235, 235, 235));
  }
}

}  // namespace consolesim::window
