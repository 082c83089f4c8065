// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
#include "frame.hpp"

#include <algorithm>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <bit>
#include <cstring>

#include "pixels.hpp"
#include "sysutil.hpp"

namespace consolesim::window {

namespace {

bool same_fields(const fb_var_screeninfo& a, const fb_var_screeninfo& b) {
  auto eq = [](const fb_bitfield& x, const fb_bitfield& y) { return x.offset == y.offset && x.length == y.length; };
  return a.xres == b.xres && a.yres == b.yres && a.bits_per_pixel == b.bits_per_pixel && eq(a.red, b.red) &&
         eq(a.green, b.green) && eq(a.blue, b.blue);
}

// The multiplier for a field of `mask` and a shift `sh` (255 * 2^sh / mask,
// rounded up), when v * mul >> sh gives exactly what colour_field()
// (pixels.hpp: the colours of screen.png) gives for every field value v; 0
// when none does.
uint32_t exact_multiplier(uint32_t mask, uint32_t sh) {
  const uint32_t mul = ((255u << sh) + mask - 1) / mask;
  for (uint32_t v = 0; v <= mask; ++v)
    if ((v * mul >> sh) != v * 255 / mask) return 0;
  return mul;
}

// A field as a multiply and a shift, ((pixel >> off) & mask) * mul >> sh,
// giving exactly what colour_field() gives: loops of these vectorise where a
// 64K-entry table, cold at every new picture, costs a cache miss a pixel.
bool channel_arith(const fb_bitfield& f, Frame::Channel& c) {
  if (f.length == 0 || f.offset >= 32) {
    c = {0, 0, 0, 0};
    return f.length == 0;
  }
  c.off = f.offset;
  c.mask = f.length >= 32 ? 0xffffffffu : (1u << f.length) - 1;
  if (f.length >= 8) {
    c.mul = 1;
    c.sh = f.length - 8;
    return true;
  }
  for (c.sh = 0; c.sh <= 16; ++c.sh)
    if ((c.mul = exact_multiplier(c.mask, c.sh)) != 0) return true;
  return false;
}

// One row of a true-colour mode. The arguments, not members, so the
// compiler sees nothing aliasing and vectorises the loops.
template <uint32_t Bytes>
__attribute__((noinline, target_clones("avx2", "default"))) void convert_row_of(const uint8_t* __restrict in, uint32_t* __restrict out, uint32_t n, Frame::Channel r,
                    Frame::Channel g, Frame::Channel b) {
  for (size_t x = 0; x < n; ++x) {
    uint32_t p = 0;
    for (size_t i = 0; i < Bytes; ++i) p |= uint32_t(in[Bytes * x + i]) << (8 * i);
    out[x] = ((((p >> r.off) & r.mask) * r.mul >> r.sh) << 16) | ((((p >> g.off) & g.mask) * g.mul >> g.sh) << 8) |
             (((p >> b.off) & b.mask) * b.mul >> b.sh);
  }
}

// 16-bit pixels with every field inside the pixel and at most 8 bits long:
// the same arithmetic in 16-bit lanes, twice the pixels an instruction, the
// multiply as the high half of a 16 x 16 bit product:
// (v << up) * mul >> 16, that is v * mul >> (16 - up).
bool lane16(const Frame::Channel& c, Frame::Lane16& out) {
  out = {c.off, c.mask, 0, 0};
  if (c.mask == 0) return true;
  if (c.mask > 0xff || c.off + std::bit_width(c.mask) > 16) return false;
  for (uint32_t sh = 0; sh <= 16; ++sh) {
    out.up = 16 - sh;
    if ((c.mask << out.up) > 0xffff) continue;
    out.mul = exact_multiplier(c.mask, sh);
    if (out.mul != 0 && out.mul <= 0xffff) return true;
  }
  return false;
}

#if defined(__x86_64__)
// 16 pixels an iteration: each field shifted down, masked, shifted up and
// multiplied (high half), then red beside green-and-blue.
__attribute__((target("avx2"))) void convert_row16_avx2(const uint16_t* in, uint32_t* out, uint32_t n,
                                                        const Frame::Lane16* c) {
  __m128i off[3], up[3];
  __m256i mask[3], mul[3];
  for (int i = 0; i < 3; ++i) {
    off[i] = _mm_cvtsi32_si128(int(c[i].off));
    up[i] = _mm_cvtsi32_si128(int(c[i].up));
    mask[i] = _mm256_set1_epi16(short(c[i].mask));
    mul[i] = _mm256_set1_epi16(short(c[i].mul));
  }
  const auto field = [&](__m256i p, int i) __attribute__((target("avx2"))) {
    const __m256i v = _mm256_sll_epi16(_mm256_and_si256(_mm256_srl_epi16(p, off[i]), mask[i]), up[i]);
    return _mm256_mulhi_epu16(v, mul[i]);
  };
  uint32_t x = 0;
  for (; x + 16 <= n; x += 16) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
    const __m256i r = field(p, 0);
    const __m256i gb = _mm256_or_si256(_mm256_slli_epi16(field(p, 1), 8), field(p, 2));
    // Interleaving works within 128-bit halves: lo holds pixels 0-3 and
    // 8-11, hi 4-7 and 12-15.
    const __m256i lo = _mm256_unpacklo_epi16(gb, r), hi = _mm256_unpackhi_epi16(gb, r);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 8), _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  for (; x < n; ++x) {
    const uint32_t p = in[x];
    uint32_t v[3];
    for (int i = 0; i < 3; ++i) v[i] = ((((p >> c[i].off) & c[i].mask) << c[i].up) * c[i].mul) >> 16;
    out[x] = v[0] << 16 | v[1] << 8 | v[2];
  }
}
#endif

void convert_truecolour(const uint8_t* in, uint32_t* out, uint32_t n, uint32_t bytes, const Frame::Channel* c) {
  switch (bytes) {
    case 2: return convert_row_of<2>(in, out, n, c[0], c[1], c[2]);
    case 3: return convert_row_of<3>(in, out, n, c[0], c[1], c[2]);
    default: return convert_row_of<4>(in, out, n, c[0], c[1], c[2]);
  }
}

}  // namespace

double Frame::refresh_hz() const { return consolesim::refresh_hz(var_); }

void Frame::build_lut() {
  const uint32_t bpp = var_.bits_per_pixel;
  const bool pseudo = pseudo_visual(visual_);
  arith_ok_ = !pseudo && (bpp == 16 || bpp == 24 || bpp == 32) && channel_arith(var_.red, chan_[0]) &&
              channel_arith(var_.green, chan_[1]) && channel_arith(var_.blue, chan_[2]);
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
#else
  constexpr bool avx2 = false;
#endif
  arith16_ok_ = avx2 && arith_ok_ && bpp == 16 &&
                lane16(chan_[0], lanes_[0]) && lane16(chan_[1], lanes_[1]) && lane16(chan_[2], lanes_[2]);
  lut_ok_ = bpp <= 16 && bpp > 0 && !arith_ok_;
  if (!lut_ok_) return;
  lut_.resize(size_t{1} << bpp);
  for (uint32_t p = 0; p < lut_.size(); ++p) {
    lut_[p] = pixel_rgb(p, var_, pseudo, pal_[0], pal_[1], pal_[2]);
  }
}

void Frame::convert_row(const uint8_t* row, uint32_t* out) const {
  const uint32_t bpp = var_.bits_per_pixel;
  const bool pseudo = pseudo_visual(visual_);
  if (arith16_ok_) {
#if defined(__x86_64__)
    convert_row16_avx2(reinterpret_cast<const uint16_t*>(row), out, width_, lanes_);
#endif
  } else if (arith_ok_) {
    convert_truecolour(row, out, width_, (bpp + 7) / 8, chan_);
  } else if (bpp == 16) {
    for (uint32_t x = 0; x < width_; ++x) out[x] = lut_[row[2 * x] | (row[2 * x + 1] << 8)];
  } else if (bpp == 8) {
    for (uint32_t x = 0; x < width_; ++x) out[x] = lut_[row[x]];
  } else if (bpp < 8) {
    for (uint32_t x = 0; x < width_; ++x) out[x] = lut_[pixel_at(row, x, bpp)];
  } else {
    for (uint32_t x = 0; x < width_; ++x) {
      const uint32_t pixel = pixel_at(row, x, bpp);
      out[x] = lut_ok_ ? lut_[pixel & (lut_.size() - 1)] : pixel_rgb(pixel, var_, pseudo, pal_[0], pal_[1], pal_[2]);
    }
  }
}

const std::vector<uint32_t>& Frame::pixels() const {
  if (!pixels_ok_) {
    pixels_.resize(size_t{width_} * height_);
    for (uint32_t y = 0; y < height_; ++y) row(y, &pixels_[size_t{y} * width_]);
    pixels_ok_ = true;
  }
  return pixels_;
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
  // Where the shown picture lies: the same place screen.png takes it from.
  const ShownLayout layout = shown_layout(st.profile.fb, var, line, mapping_size);
  const uint64_t base = layout.base, row_bytes = layout.row_bytes;
  const bool fits = layout.fits;

  const bool pseudo = pseudo_visual(visual);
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
    pixels_ok_ = false;
    shown_.clear();
    changed_first_ = changed_end_ = 0;
    return was;
  }

  // The shown bytes, line by line: the rows whose bytes differ (all of them
  // when the mode or palette changed) are what changed.
  const size_t need = row_bytes * var.yres;
  const bool all = mode_changed || pal_changed || shown_.size() != need || !valid();
  if (all) build_lut();  // a new mode or palette, or the first picture
  shown_.resize(need);
  row_bytes_ = row_bytes;
  width_ = var.xres;
  height_ = var.yres;
  changed_first_ = height_;
  changed_end_ = 0;
  for (uint32_t y = 0; y < height_; ++y) {
    uint8_t* kept = &shown_[y * row_bytes];
    const uint8_t* now = mapping + base + uint64_t{y} * line;
    if (!all && std::memcmp(kept, now, row_bytes) == 0) continue;
    std::memcpy(kept, now, row_bytes);
    changed_first_ = std::min(changed_first_, y);
    changed_end_ = y + 1;
  }
  if (changed_end_ == 0) {
    changed_first_ = 0;
    return moved;  // a pan to a page holding the same picture
  }
  pixels_ok_ = false;
  stamp_ = 0;
  if (need >= sizeof stamp_) std::memcpy(&stamp_, shown_.data(), sizeof stamp_);
  return true;
}

}  // namespace consolesim::window
