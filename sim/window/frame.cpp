#include "frame.hpp"

#include <cstring>

#include "sysutil.hpp"

namespace consolesim::window {

namespace {

// The same arithmetic as screen.png (outputs.cpp): fields of 8 bits or more
// keep their top 8 bits, shorter ones scale to 0..255 rounding down.
uint32_t field(uint32_t pixel, const fb_bitfield& f) {
  if (f.length == 0) return 0;
  const uint32_t v = (pixel >> f.offset) & ((f.length >= 32) ? 0xffffffffu : ((1u << f.length) - 1));
  return f.length >= 8 ? v >> (f.length - 8) : v * 255 / ((1u << f.length) - 1);
}

bool same_fields(const fb_var_screeninfo& a, const fb_var_screeninfo& b) {
  auto eq = [](const fb_bitfield& x, const fb_bitfield& y) { return x.offset == y.offset && x.length == y.length; };
  return a.xres == b.xres && a.yres == b.yres && a.bits_per_pixel == b.bits_per_pixel && eq(a.red, b.red) &&
         eq(a.green, b.green) && eq(a.blue, b.blue);
}

}  // namespace

double Frame::refresh_hz() const {
  const fb_var_screeninfo& v = var_;
  if (v.pixclock == 0) return 60.0;
  const double htotal = double(v.xres) + v.left_margin + v.right_margin + v.hsync_len;
  double vtotal = double(v.yres) + v.upper_margin + v.lower_margin + v.vsync_len;
  if ((v.vmode & FB_VMODE_MASK) == FB_VMODE_DOUBLE) vtotal *= 2;
  if ((v.vmode & FB_VMODE_MASK) == FB_VMODE_INTERLACED) vtotal /= 2;
  const double hz = 1e12 / v.pixclock / (htotal * vtotal);
  // A timing outside what a display can do is no timing at all.
  return hz >= 10 && hz <= 240 ? hz : 60.0;
}

void Frame::build_lut() {
  const uint32_t bpp = var_.bits_per_pixel;
  lut_ok_ = bpp <= 16 && bpp > 0;
  if (!lut_ok_) return;
  const bool pseudo = visual_ == FB_VISUAL_PSEUDOCOLOR || visual_ == FB_VISUAL_STATIC_PSEUDOCOLOR;
  lut_.resize(size_t{1} << bpp);
  for (uint32_t p = 0; p < lut_.size(); ++p) {
    uint32_t r, g, b;
    if (pseudo) {
      const uint32_t i = p & 0xff;
      r = pal_[0][i] >> 8;
      g = pal_[1][i] >> 8;
      b = pal_[2][i] >> 8;
    } else {
      r = field(p, var_.red);
      g = field(p, var_.green);
      b = field(p, var_.blue);
    }
    lut_[p] = (r << 16) | (g << 8) | b;
  }
}

bool Frame::update(SharedState& st, const uint8_t* mapping, size_t mapping_size) {
  fb_var_screeninfo var;
  uint32_t visual, line;
  uint16_t pal[3][256];
  {
    Guard g(st.fb.lock);
    var = st.fb.var;
    visual = st.fb.visual;
    line = st.fb.line_length;
    std::memcpy(pal[0], st.fb.red, sizeof pal[0]);
    std::memcpy(pal[1], st.fb.green, sizeof pal[1]);
    std::memcpy(pal[2], st.fb.blue, sizeof pal[2]);
  }
  const uint32_t bpp = var.bits_per_pixel;
  const uint64_t base = (st.profile.fb.smem_start & 0xfff) + uint64_t{var.yoffset} * line +
                        uint64_t{var.xoffset} * bpp / 8;
  const uint64_t row_bytes = (uint64_t{var.xres} * bpp + 7) / 8;
  const bool fits = bpp && var.xres && var.yres && base + uint64_t{line} * (var.yres - 1) + row_bytes <= mapping_size;

  const bool pseudo = visual == FB_VISUAL_PSEUDOCOLOR || visual == FB_VISUAL_STATIC_PSEUDOCOLOR;
  const bool mode_changed = !same_fields(var, var_) || visual != visual_ || line != line_;
  const bool pal_changed = pseudo && std::memcmp(pal, pal_, sizeof pal) != 0;
  const bool moved = var.xoffset != var_.xoffset || var.yoffset != var_.yoffset;
  var_ = var;
  visual_ = visual;
  line_ = line;
  std::memcpy(pal_, pal, sizeof pal);
  if (!fits) {
    const bool was = valid();
    width_ = height_ = 0;
    pixels_.clear();
    shown_.clear();
    return was;
  }

  // The shown bytes, line by line; unchanged bytes and mode: nothing to do.
  const size_t need = row_bytes * var.yres;
  bool changed = mode_changed || pal_changed || moved || shown_.size() != need || !valid();
  if (!changed) {
    for (uint32_t y = 0; y < var.yres && !changed; ++y)
      changed = std::memcmp(&shown_[y * row_bytes], mapping + base + uint64_t{y} * line, row_bytes) != 0;
    if (!changed) return false;
  }
  shown_.resize(need);
  for (uint32_t y = 0; y < var.yres; ++y)
    std::memcpy(&shown_[y * row_bytes], mapping + base + uint64_t{y} * line, row_bytes);
  if (mode_changed || pal_changed || !lut_ok_) build_lut();

  width_ = var.xres;
  height_ = var.yres;
  pixels_.resize(size_t{width_} * height_);
  for (uint32_t y = 0; y < height_; ++y) {
    const uint8_t* row = &shown_[y * row_bytes];
    uint32_t* out = &pixels_[size_t{y} * width_];
    if (bpp == 16) {
      for (uint32_t x = 0; x < width_; ++x) out[x] = lut_[row[2 * x] | (row[2 * x + 1] << 8)];
    } else if (bpp == 8) {
      for (uint32_t x = 0; x < width_; ++x) out[x] = lut_[row[x]];
    } else if (bpp < 8) {
      // Packed pixels below a byte: the first pixel in the high bits.
      for (uint32_t x = 0; x < width_; ++x) {
        const uint32_t bit = x * bpp;
        out[x] = lut_[(row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1)];
      }
    } else {
      const uint32_t bytes = (bpp + 7) / 8;
      for (uint32_t x = 0; x < width_; ++x) {
        uint32_t pixel = 0;
        for (uint32_t b = 0; b < bytes; ++b) pixel |= uint32_t{row[x * bytes + b]} << (8 * b);
        if (lut_ok_) {
          out[x] = lut_[pixel & (lut_.size() - 1)];
        } else if (pseudo) {
          const uint32_t i = pixel & 0xff;
          out[x] = (uint32_t(pal_[0][i] >> 8) << 16) | (uint32_t(pal_[1][i] >> 8) << 8) | (pal_[2][i] >> 8);
        } else {
          out[x] = (field(pixel, var_.red) << 16) | (field(pixel, var_.green) << 8) | field(pixel, var_.blue);
        }
      }
    }
  }
  stamp_ = 0;
  if (need >= sizeof stamp_) std::memcpy(&stamp_, shown_.data(), sizeof stamp_);
  return true;
}

}  // namespace consolesim::window
