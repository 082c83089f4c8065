// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Writes the small media files the add-on check loads, each with content
// the check knows: make-addon-assets DIR
//   sprite.png  16x8 RGBA, pixel (x, y) = (16x, 32y, 200), column 0 clear
//   photo.jpg   32x16, left half red, right half blue
//   sprite.ppm, sprite.tga  the same 16x8 picture without alpha (PPM, TGA)
//   blip.wav    22050 Hz mono 16-bit, 4410 frames of an 882 Hz square wave
//   tone.ogg    22050 Hz mono Ogg Vorbis, 11025 frames of a 441 Hz sine
//   song.mod    a four-channel ProTracker module: a looped square wave
//               playing three notes
//   background.png  320x240 RGB, the game's backdrop: rows 0-199 night sky
//               (40, 40, 100), rows 200-239 grass (40, 140, 40)
//   jump.wav    22050 Hz mono 16-bit, 3300 frames of a rising square wave
//   chord.mod   a four-channel module: all four channels at full volume
//               on a full-scale square wave at once (the loudest a module
//               gets; its music must not clip)
//   picture.*   the same 24x16 picture of 16 colours (picture_colour
//               below) in every format SDL_image reads: bmp, gif, jpg
//               (quality 100, no chroma subsampling), lbm, pcx, png, ppm,
//               pgm (its grey levels), tga, tif, xpm, xv (3-3-2 colour),
//               webp (lossy VP8 at quality 100), ico, xcf
#include <png.h>
#include <jpeglib.h>
#include <vorbis/vorbisenc.h>
#include <webp/encode.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using File = std::unique_ptr<FILE, decltype(&fclose)>;

File open_out(const std::filesystem::path& path) {
  File f(fopen(path.c_str(), "wb"), &fclose);
  if (!f) throw std::runtime_error("cannot write " + path.string());
  return f;
}

void write_png(const std::filesystem::path& path) {
  constexpr int w = 16, h = 8;
  std::vector<std::uint8_t> pixels(w * h * 4);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      std::uint8_t* p = &pixels[(y * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 16);
      p[1] = static_cast<std::uint8_t>(y * 32);
      p[2] = 200;
      p[3] = x == 0 ? 0 : 255;
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), w * 4, nullptr))
    throw std::runtime_error("libpng could not write " + path.string());
}

void write_background(const std::filesystem::path& path) {
  constexpr int w = 320, h = 240, ground = 200;
  std::vector<std::uint8_t> pixels(w * h * 3);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      std::uint8_t* p = &pixels[(y * w + x) * 3];
      p[0] = 40;
      p[1] = y < ground ? 40 : 140;
      p[2] = y < ground ? 100 : 40;
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), w * 3, nullptr))
    throw std::runtime_error("libpng could not write " + path.string());
}

// A baseline JPEG of RGB rows; full-resolution chroma where the decoded
// colours are judged pixel by pixel.
void write_jpeg_rgb(const std::filesystem::path& path, int w, int h, const std::vector<std::uint8_t>& rgb,
                    int quality, bool full_chroma) {
  File f = open_out(path);
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f.get());
  cinfo.image_width = w;
  cinfo.image_height = h;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (full_chroma) {
    for (int c = 0; c < 3; c++) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rows[1] = {const_cast<std::uint8_t*>(&rgb[cinfo.next_scanline * w * 3])};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
}

void write_jpeg(const std::filesystem::path& path) {
  constexpr int w = 32, h = 16;
  std::vector<std::uint8_t> rgb(w * h * 3);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      rgb[(y * w + x) * 3 + 0] = x < w / 2 ? 255 : 0;
      rgb[(y * w + x) * 3 + 2] = x < w / 2 ? 0 : 255;
    }
  }
  write_jpeg_rgb(path, w, h, rgb, 95, false);
}

// The same 16x8 picture as sprite.png without alpha: a binary PPM and a
// run-length TGA (bottom-up, B G R), which games load by file type.
void write_ppm_and_tga(const std::filesystem::path& dir) {
  constexpr int w = 16, h = 8;
  {
    File f = open_out(dir / "sprite.ppm");
    std::fprintf(f.get(), "P6\n# console check\n%d %d\n255\n", w, h);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const std::uint8_t px[3] = {static_cast<std::uint8_t>(x * 16), static_cast<std::uint8_t>(y * 32), 200};
        fwrite(px, 1, 3, f.get());
      }
  }
  std::vector<std::uint8_t> tga(18, 0);
  tga[2] = 10;  // run-length true colour
  tga[12] = w;
  tga[14] = h;
  tga[16] = 24;
  for (int y = h - 1; y >= 0; y--) {
    // Each row: one literal packet of the first half, then the second half
    // as single-pixel runs, so both packet kinds are read.
    tga.push_back(w / 2 - 1);
    for (int x = 0; x < w / 2; x++) tga.insert(tga.end(), {200, static_cast<std::uint8_t>(y * 32), static_cast<std::uint8_t>(x * 16)});
    for (int x = w / 2; x < w; x++) {
      tga.push_back(0x80);
      tga.insert(tga.end(), {200, static_cast<std::uint8_t>(y * 32), static_cast<std::uint8_t>(x * 16)});
    }
  }
  File f = open_out(dir / "sprite.tga");
  fwrite(tga.data(), 1, tga.size(), f.get());
}

void put16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// A mono 16-bit WAV of a square wave: with half_start 0, 882 Hz (a
// 25-sample period, 12 high and 13 low); otherwise a sweep whose half period
// goes from `half_start` to `half_end` samples over its length.
void write_square_wav(const std::filesystem::path& path, int frames, int half_start, int half_end) {
  constexpr int rate = 22050;
  std::vector<std::uint8_t> out;
  const auto add = [&](const char* s) { out.insert(out.end(), s, s + 4); };
  add("RIFF");
  put32(out, 36 + frames * 2);
  add("WAVE");
  add("fmt ");
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 1);  // mono
  put32(out, rate);
  put32(out, rate * 2);
  put16(out, 2);
  put16(out, 16);
  add("data");
  put32(out, frames * 2);
  int level = 8000, left = half_start;
  for (int i = 0; i < frames; i++) {
    if (half_start == 0) {
      put16(out, static_cast<std::uint16_t>((i % 25) < 12 ? 8000 : -8000));
      continue;
    }
    put16(out, static_cast<std::uint16_t>(level));
    if (--left == 0) {
      level = -level;
      left = half_start + (half_end - half_start) * i / frames;
    }
  }
  File f = open_out(path);
  fwrite(out.data(), 1, out.size(), f.get());
}

void write_ogg(const std::filesystem::path& path) {
  constexpr int rate = 22050, frames = 11025;
  File f = open_out(path);
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 1, rate, 0.4f) != 0) throw std::runtime_error("vorbis encoder set-up");
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1);
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  ogg_page page;
  const auto write_page = [&] {
    fwrite(page.header, 1, page.header_len, f.get());
    fwrite(page.body, 1, page.body_len, f.get());
  };
  while (ogg_stream_flush(&os, &page)) write_page();
  float** buffer = vorbis_analysis_buffer(&vd, frames);
  for (int i = 0; i < frames; i++)
    buffer[0][i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 441.0 * i / rate));
  vorbis_analysis_wrote(&vd, frames);
  vorbis_analysis_wrote(&vd, 0);
  bool eos = false;
  while (!eos && vorbis_analysis_blockout(&vd, &vb) == 1) {
    vorbis_analysis(&vb, nullptr);
    vorbis_bitrate_addblock(&vb);
    ogg_packet packet;
    while (vorbis_bitrate_flushpacket(&vd, &packet)) {
      ogg_stream_packetin(&os, &packet);
      while (!eos && ogg_stream_pageout(&os, &page)) {
        write_page();
        eos = ogg_page_eos(&page) != 0;
      }
    }
  }
  while (ogg_stream_flush(&os, &page)) write_page();
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
}

// A ProTracker module of one pattern on a looped square wave: the song
// plays C, E, G on channel 0 at a square of 3/4 scale; the chord plays
// four notes on all four channels at once at full scale.
void write_mod(const std::filesystem::path& path, bool chord) {
  std::vector<std::uint8_t> out(20, 0);
  std::memcpy(out.data(), "console check", 13);
  const auto be16 = [&](unsigned v) {
    out.push_back((v >> 8) & 0xFF);
    out.push_back(v & 0xFF);
  };
  constexpr int sample_words = 16;
  for (int s = 0; s < 31; s++) {
    std::array<std::uint8_t, 22> name{};
    if (s == 0) std::memcpy(name.data(), "square", 6);
    out.insert(out.end(), name.begin(), name.end());
    be16(s == 0 ? sample_words : 0);  // length in words
    out.push_back(0);                 // finetune
    out.push_back(s == 0 ? 64 : 0);   // volume
    be16(0);                          // loop start
    be16(s == 0 ? sample_words : 1);  // loop length (1: none)
  }
  out.push_back(1);    // song length: one pattern
  out.push_back(127);  // restart
  for (int i = 0; i < 128; i++) out.push_back(0);
  out.insert(out.end(), {'M', '.', 'K', '.'});
  constexpr std::array<unsigned, 3> periods = {428, 339, 285};  // C, E, G
  for (int row = 0; row < 64; row++) {
    for (int ch = 0; ch < 4; ch++) {
      if ((ch == 0 || chord) && row % 4 == 0) {
        const unsigned period = chord ? std::array<unsigned, 4>{428, 339, 285, 214}[ch]
                                      : periods[(row / 4) % periods.size()];
        out.push_back(static_cast<std::uint8_t>(period >> 8));  // sample 1: high nibble 0
        out.push_back(period & 0xFF);
        out.push_back(0x10);  // sample 1, no effect
        out.push_back(0);
      } else {
        out.insert(out.end(), {0, 0, 0, 0});
      }
    }
  }
  const std::uint8_t high = chord ? 0x7F : 0x60, low = chord ? 0x80 : 0xA0;
  for (int i = 0; i < sample_words * 2; i++) out.push_back(i < sample_words ? high : low);
  File f = open_out(path);
  fwrite(out.data(), 1, out.size(), f.get());
}

// ---- the picture in every format -------------------------------------------
// Bands of three columns and four rows, coloured from a palette of 16 that
// every paletted format holds exactly.  The check computes the same.
constexpr int pic_w = 24, pic_h = 16;
struct Rgb {
  std::uint8_t r, g, b;
};
int picture_index(int x, int y) { return (x / 3 + (y / 4) * 8) % 16; }
Rgb palette_colour(int i) {
  return {static_cast<std::uint8_t>(i * 17), static_cast<std::uint8_t>(255 - i * 13),
          static_cast<std::uint8_t>((i * 53) % 256)};
}
Rgb picture_colour(int x, int y) { return palette_colour(picture_index(x, y)); }

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  File f = open_out(path);
  if (fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
    throw std::runtime_error("cannot write " + path.string());
}
void put32be(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back((v >> shift) & 0xFF);
}

std::vector<std::uint8_t> picture_rgb() {
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < pic_h; y++)
    for (int x = 0; x < pic_w; x++) {
      const Rgb c = picture_colour(x, y);
      rgb.insert(rgb.end(), {c.r, c.g, c.b});
    }
  return rgb;
}

// BMP: 24 bits, bottom-up, rows of 72 bytes (already a multiple of 4).
std::vector<std::uint8_t> bmp_info(int height, int bits, std::uint32_t image_size) {
  std::vector<std::uint8_t> out;
  put32(out, 40);
  put32(out, pic_w);
  put32(out, static_cast<std::uint32_t>(height));
  put16(out, 1);
  put16(out, static_cast<unsigned>(bits));
  put32(out, 0);
  put32(out, image_size);
  put32(out, 2835);
  put32(out, 2835);
  put32(out, 0);
  put32(out, 0);
  return out;
}
void write_bmp(const std::filesystem::path& path) {
  std::vector<std::uint8_t> pixels;
  for (int y = pic_h - 1; y >= 0; y--)
    for (int x = 0; x < pic_w; x++) {
      const Rgb c = picture_colour(x, y);
      pixels.insert(pixels.end(), {c.b, c.g, c.r});
    }
  std::vector<std::uint8_t> out = {'B', 'M'};
  put32(out, static_cast<std::uint32_t>(54 + pixels.size()));
  put32(out, 0);
  put32(out, 54);
  const auto info = bmp_info(pic_h, 24, static_cast<std::uint32_t>(pixels.size()));
  out.insert(out.end(), info.begin(), info.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  write_bytes(path, out);
}

// ICO: one 32-bit image (BGRA, bottom-up) with its AND mask, all opaque.
void write_ico(const std::filesystem::path& path) {
  std::vector<std::uint8_t> image = bmp_info(pic_h * 2, 32, 0);
  for (int y = pic_h - 1; y >= 0; y--)
    for (int x = 0; x < pic_w; x++) {
      const Rgb c = picture_colour(x, y);
      image.insert(image.end(), {c.b, c.g, c.r, 255});
    }
  image.insert(image.end(), pic_h * 4, 0);  // AND mask: 24 bits a row, padded to 32
  std::vector<std::uint8_t> out;
  put16(out, 0);
  put16(out, 1);  // icon
  put16(out, 1);  // one image
  out.insert(out.end(), {pic_w, pic_h, 0, 0});
  put16(out, 1);
  put16(out, 32);
  put32(out, static_cast<std::uint32_t>(image.size()));
  put32(out, 22);
  out.insert(out.end(), image.begin(), image.end());
  write_bytes(path, out);
}

// GIF: a global palette of 16, one image, LZW codes of 5 bits that never
// grow: a clear code before the table would need a sixth bit.
void write_gif(const std::filesystem::path& path) {
  std::vector<std::uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  put16(out, pic_w);
  put16(out, pic_h);
  out.insert(out.end(), {0xF3, 0, 0});  // global table of 2^(3+1) colours
  for (int i = 0; i < 16; i++) {
    const Rgb c = palette_colour(i);
    out.insert(out.end(), {c.r, c.g, c.b});
  }
  out.push_back(',');
  put16(out, 0);
  put16(out, 0);
  put16(out, pic_w);
  put16(out, pic_h);
  out.push_back(0);
  constexpr int min_code = 4, clear = 16, end = 17, bits = 5;
  out.push_back(min_code);
  std::vector<std::uint8_t> data;
  std::uint32_t acc = 0;
  int nbits = 0;
  const auto emit = [&](int code) {
    acc |= static_cast<std::uint32_t>(code) << nbits;
    nbits += bits;
    while (nbits >= 8) {
      data.push_back(acc & 0xFF);
      acc >>= 8;
      nbits -= 8;
    }
  };
  // After a clear, the decoder adds one entry per code; with 18 codes in
  // the table it moves to 6 bits at 32, so clear every 12 codes.
  int since_clear = 0;
  emit(clear);
  for (int y = 0; y < pic_h; y++)
    for (int x = 0; x < pic_w; x++) {
      if (since_clear == 12) {
        emit(clear);
        since_clear = 0;
      }
      emit(picture_index(x, y));
      since_clear++;
    }
  emit(end);
  if (nbits > 0) data.push_back(acc & 0xFF);
  for (std::size_t i = 0; i < data.size(); i += 255) {
    const std::size_t n = std::min<std::size_t>(255, data.size() - i);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i), data.begin() + static_cast<std::ptrdiff_t>(i + n));
  }
  out.push_back(0);
  out.push_back(';');
  write_bytes(path, out);
}

// PCX: 8 bits, run-length rows, the 256-colour palette at the end.
void write_pcx(const std::filesystem::path& path) {
  std::vector<std::uint8_t> out(128, 0);
  out[0] = 10;  // manufacturer
  out[1] = 5;   // version
  out[2] = 1;   // run-length
  out[3] = 8;   // bits per pixel
  out[8] = pic_w - 1;
  out[10] = pic_h - 1;
  out[12] = 72;
  out[14] = 72;
  out[65] = 1;       // planes
  out[66] = pic_w;   // bytes per line
  out[68] = 1;       // colour palette
  for (int y = 0; y < pic_h; y++) {
    for (int x = 0; x < pic_w;) {
      const int v = picture_index(x, y);
      int run = 1;
      while (x + run < pic_w && run < 63 && picture_index(x + run, y) == v) run++;
      out.push_back(static_cast<std::uint8_t>(0xC0 | run));
      out.push_back(static_cast<std::uint8_t>(v));
      x += run;
    }
  }
  out.push_back(12);
  for (int i = 0; i < 256; i++) {
    const Rgb c = palette_colour(i % 16);
    out.insert(out.end(), {c.r, c.g, c.b});
  }
  write_bytes(path, out);
}

// LBM: an IFF ILBM picture of four bit planes, uncompressed, with its
// palette; each plane's row is padded to a multiple of 16 pixels.
void write_lbm(const std::filesystem::path& path) {
  constexpr int planes = 4, row_bytes = (pic_w + 15) / 16 * 2;
  std::vector<std::uint8_t> body = {'B', 'M', 'H', 'D'};
  put32be(body, 20);
  body.insert(body.end(), {0, pic_w, 0, pic_h, 0, 0, 0, 0, planes, 0, 0, 0, 0, 0, 1, 1, 0, pic_w, 0, pic_h});
  body.insert(body.end(), {'C', 'M', 'A', 'P'});
  put32be(body, 48);
  for (int i = 0; i < 16; i++) {
    const Rgb c = palette_colour(i);
    body.insert(body.end(), {c.r, c.g, c.b});
  }
  body.insert(body.end(), {'B', 'O', 'D', 'Y'});
  put32be(body, row_bytes * planes * pic_h);
  for (int y = 0; y < pic_h; y++)
    for (int p = 0; p < planes; p++)
      for (int byte = 0; byte < row_bytes; byte++) {
        std::uint8_t bits = 0;
        for (int bit = 0; bit < 8; bit++) {
          const int x = byte * 8 + bit;
          if (x < pic_w && (picture_index(x, y) >> p & 1)) bits |= static_cast<std::uint8_t>(0x80 >> bit);
        }
        body.push_back(bits);
      }
  std::vector<std::uint8_t> out = {'F', 'O', 'R', 'M'};
  put32be(out, static_cast<std::uint32_t>(4 + body.size()));
  out.insert(out.end(), {'I', 'L', 'B', 'M'});
  out.insert(out.end(), body.begin(), body.end());
  write_bytes(path, out);
}

// TGA: true colour, uncompressed, top-down.
void write_tga_picture(const std::filesystem::path& path) {
  std::vector<std::uint8_t> out(18, 0);
  out[2] = 2;
  out[12] = pic_w;
  out[14] = pic_h;
  out[16] = 24;
  out[17] = 0x20;  // top-left origin
  for (int y = 0; y < pic_h; y++)
    for (int x = 0; x < pic_w; x++) {
      const Rgb c = picture_colour(x, y);
      out.insert(out.end(), {c.b, c.g, c.r});
    }
  write_bytes(path, out);
}

// TIFF: baseline, little-endian, one strip of uncompressed RGB.
void write_tiff(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> rgb = picture_rgb();
  std::vector<std::uint8_t> out = {'I', 'I', 42, 0};
  put32(out, 8);
  struct Entry {
    unsigned tag, type;
    std::uint32_t count, value;
  };
  const std::uint32_t entries = 10, ifd_size = 2 + entries * 12 + 4;
  const std::uint32_t bits_at = 8 + ifd_size, data_at = bits_at + 6;
  const Entry table[entries] = {
      {256, 3, 1, pic_w},     {257, 3, 1, pic_h},  {258, 3, 3, bits_at},
      {259, 3, 1, 1},         {262, 3, 1, 2},      {273, 4, 1, data_at},
      {277, 3, 1, 3},         {278, 3, 1, pic_h},  {279, 4, 1, static_cast<std::uint32_t>(rgb.size())},
      {284, 3, 1, 1},
  };
  put16(out, entries);
  for (const Entry& e : table) {
    put16(out, e.tag);
    put16(out, e.type);
    put32(out, e.count);
    put32(out, e.value);  // a SHORT sits in the low half, as little-endian wants
  }
  put32(out, 0);
  for (int i = 0; i < 3; i++) put16(out, 8);
  out.insert(out.end(), rgb.begin(), rgb.end());
  write_bytes(path, out);
}

// PPM (colour) and PGM (grey: the palette index times 17).
void write_pnm(const std::filesystem::path& dir) {
  std::vector<std::uint8_t> ppm, pgm;
  const auto header = [](std::vector<std::uint8_t>& out, const char* magic) {
    const std::string h = std::string(magic) + "\n# console check\n" + std::to_string(pic_w) + " " +
                          std::to_string(pic_h) + "\n255\n";
    out.insert(out.end(), h.begin(), h.end());
  };
  header(ppm, "P6");
  header(pgm, "P5");
  const std::vector<std::uint8_t> rgb = picture_rgb();
  ppm.insert(ppm.end(), rgb.begin(), rgb.end());
  for (int y = 0; y < pic_h; y++)
    for (int x = 0; x < pic_w; x++) pgm.push_back(static_cast<std::uint8_t>(picture_index(x, y) * 17));
  write_bytes(dir / "picture.ppm", ppm);
  write_bytes(dir / "picture.pgm", pgm);
}

// XPM: one character a pixel, the 16 colours by their hex values.
void write_xpm(const std::filesystem::path& path) {
  std::string s = "/* XPM */\nstatic char *picture[] = {\n\"24 16 16 1\",\n";
  char line[64];
  for (int i = 0; i < 16; i++) {
    const Rgb c = palette_colour(i);
    std::snprintf(line, sizeof line, "\"%c c #%02X%02X%02X\",\n", 'a' + i, c.r, c.g, c.b);
    s += line;
  }
  for (int y = 0; y < pic_h; y++) {
    s += '"';
    for (int x = 0; x < pic_w; x++) s += static_cast<char>('a' + picture_index(x, y));
    s += y + 1 < pic_h ? "\",\n" : "\"\n};\n";
  }
  write_bytes(path, std::vector<std::uint8_t>(s.begin(), s.end()));
}

// XV thumbnail: "P7 332", each pixel one byte RRRGGGBB.
void write_xv(const std::filesystem::path& path) {
  const std::string h = "P7 332\n#END_OF_COMMENTS\n24 16 255\n";
  std::vector<std::uint8_t> out(h.begin(), h.end());
  for (int y = 0; y < pic_h; y++)
    for (int x = 0; x < pic_w; x++) {
      const Rgb c = picture_colour(x, y);
      out.push_back(static_cast<std::uint8_t>((c.r & 0xE0) | ((c.g >> 3) & 0x1C) | (c.b >> 6)));
    }
  write_bytes(path, out);
}

void write_webp(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> rgb = picture_rgb();
  std::uint8_t* encoded = nullptr;
  const std::size_t size = WebPEncodeRGB(rgb.data(), pic_w, pic_h, pic_w * 3, 100.0f, &encoded);
  if (size == 0) throw std::runtime_error("libwebp could not encode " + path.string());
  write_bytes(path, std::vector<std::uint8_t>(encoded, encoded + size));
  WebPFree(encoded);
}

void write_png_picture(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> rgb = picture_rgb();
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = pic_w;
  image.height = pic_h;
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), pic_w * 3, nullptr))
    throw std::runtime_error("libpng could not write " + path.string());
}

void write_jpeg_picture(const std::filesystem::path& path) {
  write_jpeg_rgb(path, pic_w, pic_h, picture_rgb(), 100, true);
}

// XCF (GIMP's own format, version 0): one opaque RGBA layer, uncompressed,
// in one tile.
void write_xcf(const std::filesystem::path& path) {
  std::vector<std::uint8_t> out = {'g', 'i', 'm', 'p', ' ', 'x', 'c', 'f', ' ', 'f', 'i', 'l', 'e', 0};
  put32be(out, pic_w);
  put32be(out, pic_h);
  put32be(out, 0);  // RGB
  put32be(out, 17);  // PROP_COMPRESSION
  put32be(out, 1);
  out.push_back(0);  // none
  put32be(out, 0);  // PROP_END
  put32be(out, 0);
  const std::size_t layer_ptr_at = out.size();
  put32be(out, 0);  // the layer's offset, below
  put32be(out, 0);  // no more layers
  put32be(out, 0);  // no channels
  const auto patch = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; i++) out[at + i] = (v >> (24 - 8 * i)) & 0xFF;
  };
  patch(layer_ptr_at, static_cast<std::uint32_t>(out.size()));
  put32be(out, pic_w);
  put32be(out, pic_h);
  put32be(out, 1);  // RGBA layer
  put32be(out, 6);  // name, with its NUL
  out.insert(out.end(), {'l', 'a', 'y', 'e', 'r', 0});
  put32be(out, 6);  // PROP_OPACITY
  put32be(out, 4);
  put32be(out, 255);
  put32be(out, 8);  // PROP_VISIBLE
  put32be(out, 4);
  put32be(out, 1);
  put32be(out, 15);  // PROP_OFFSETS
  put32be(out, 8);
  put32be(out, 0);
  put32be(out, 0);
  put32be(out, 0);  // PROP_END
  put32be(out, 0);
  const std::size_t hierarchy_ptr_at = out.size();
  put32be(out, 0);
  put32be(out, 0);  // no mask
  patch(hierarchy_ptr_at, static_cast<std::uint32_t>(out.size()));
  put32be(out, pic_w);
  put32be(out, pic_h);
  put32be(out, 4);  // bytes a pixel
  const std::size_t level_ptr_at = out.size();
  put32be(out, 0);
  put32be(out, 0);  // no smaller levels
  patch(level_ptr_at, static_cast<std::uint32_t>(out.size()));
  put32be(out, pic_w);
  put32be(out, pic_h);
  const std::size_t tile_ptr_at = out.size();
  put32be(out, 0);
  put32be(out, 0);  // one tile only
  patch(tile_ptr_at, static_cast<std::uint32_t>(out.size()));
  const std::vector<std::uint8_t> rgb = picture_rgb();
  for (std::size_t i = 0; i < rgb.size(); i += 3) out.insert(out.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
  write_bytes(path, out);
}

void write_pictures(const std::filesystem::path& dir) {
  write_bmp(dir / "picture.bmp");
  write_gif(dir / "picture.gif");
  write_jpeg_picture(dir / "picture.jpg");
  write_lbm(dir / "picture.lbm");
  write_pcx(dir / "picture.pcx");
  write_png_picture(dir / "picture.png");
  write_pnm(dir);
  write_tga_picture(dir / "picture.tga");
  write_tiff(dir / "picture.tif");
  write_xpm(dir / "picture.xpm");
  write_xv(dir / "picture.xv");
  write_webp(dir / "picture.webp");
  write_ico(dir / "picture.ico");
  write_xcf(dir / "picture.xcf");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-addon-assets DIR\n");
    return 2;
  }
  try {
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    write_png(dir / "sprite.png");
    write_jpeg(dir / "photo.jpg");
    write_ppm_and_tga(dir);
    write_square_wav(dir / "blip.wav", 4410, 0, 0);
    write_square_wav(dir / "jump.wav", 3300, 40, 10);
    write_background(dir / "background.png");
    write_ogg(dir / "tone.ogg");
    write_mod(dir / "song.mod", false);
    write_mod(dir / "chord.mod", true);
    write_pictures(dir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-addon-assets: %s\n", e.what());
    return 1;
  }
  return 0;
}
