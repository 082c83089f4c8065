// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The window's picture converter against screen.png's arithmetic, for the
// true-colour layouts a mode can give: every 16-bit pixel value, rows whose
// width leaves a remainder after the vector loops, fields at any offset,
// fields longer than 8 bits. No X server: the converter alone.
#include <gtest/gtest.h>
#include <linux/fb.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "frame.hpp"
#include "outputs.hpp"

namespace {

using consolesim::window::Frame;

struct Layout {
  const char* name;
  uint32_t bpp;
  fb_bitfield red, green, blue;
};

class FrameConversion : public ::testing::TestWithParam<Layout> {};

TEST_P(FrameConversion, EqualsScreenPng) {
  const Layout& c = GetParam();
  auto st = std::make_unique<consolesim::SharedState>();
  constexpr uint32_t width = 61;  // not a multiple of any vector width
  const uint32_t bytes = c.bpp / 8;
  // Every 16-bit value for 16-bit modes; for wider ones, as many values
  // spread over all their bits.
  const uint32_t height = (65536 + width - 1) / width;
  const uint32_t line = width * bytes + 6;  // rows padded, as a device's may be
  std::vector<uint8_t> fb(size_t{line} * height);
  uint32_t seed = 12345;
  for (uint32_t i = 0; i < width * height; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const uint32_t value = bytes == 2 ? (i & 0xffff) : seed;
    uint8_t* p = &fb[size_t{i / width} * line + size_t{i % width} * bytes];
    for (uint32_t b = 0; b < bytes; ++b) p[b] = uint8_t(value >> (8 * b));
  }
  fb_var_screeninfo& v = st->fb.var;
  v.xres = v.xres_virtual = width;
  v.yres = v.yres_virtual = height;
  v.bits_per_pixel = c.bpp;
  v.red = c.red;
  v.green = c.green;
  v.blue = c.blue;
  st->fb.visual = FB_VISUAL_TRUECOLOR;
  st->fb.line_length = line;

  Frame frame;
  ASSERT_TRUE(frame.update(*st, fb.data(), fb.size()));
  ASSERT_TRUE(frame.valid());
  uint32_t w = 0, h = 0;
  const std::vector<uint8_t> rgb = consolesim::render_rgb(*st, fb.data(), fb.size(), w, h);
  ASSERT_EQ(w, width);
  ASSERT_EQ(h, height);
  std::vector<uint32_t> row(width);
  for (uint32_t y = 0; y < height; ++y) {
    frame.row(y, row.data());
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = &rgb[(size_t{y} * width + x) * 3];
      const uint32_t want = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      ASSERT_EQ(row[x], want) << std::hex << "pixel at x=" << std::dec << x << " y=" << y << ", window 0x"
                              << std::hex << row[x] << ", screen.png 0x" << want;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, FrameConversion,
    ::testing::Values(Layout{"Rgb565", 16, {11, 5, 0}, {5, 6, 0}, {0, 5, 0}},
                      Layout{"Bgr565", 16, {0, 5, 0}, {5, 6, 0}, {11, 5, 0}},
                      Layout{"Rgb555", 16, {10, 5, 0}, {5, 5, 0}, {0, 5, 0}},
                      Layout{"Rgb444HighBits", 16, {12, 4, 0}, {8, 4, 0}, {4, 4, 0}},
                      Layout{"Rgb844", 16, {8, 8, 0}, {4, 4, 0}, {0, 4, 0}},
                      Layout{"Rgb332NoBlueBits", 16, {5, 3, 0}, {2, 3, 0}, {0, 0, 0}},
                      Layout{"GreenOfTenBits", 16, {13, 3, 0}, {3, 10, 0}, {0, 3, 0}},
                      Layout{"Rgb888", 24, {16, 8, 0}, {8, 8, 0}, {0, 8, 0}},
                      Layout{"Bgrx8888", 32, {8, 8, 0}, {16, 8, 0}, {24, 8, 0}},
                      Layout{"Rgb101010", 32, {20, 10, 0}, {10, 10, 0}, {0, 10, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
