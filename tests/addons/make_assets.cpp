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
#include <png.h>
#include <jpeglib.h>
#include <vorbis/vorbisenc.h>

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

void write_jpeg(const std::filesystem::path& path) {
  constexpr int w = 32, h = 16;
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
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::array<std::uint8_t, w * 3> row{};
  for (int x = 0; x < w; x++) {
    row[x * 3 + 0] = x < w / 2 ? 255 : 0;
    row[x * 3 + 2] = x < w / 2 ? 0 : 255;
  }
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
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

void write_mod(const std::filesystem::path& path) {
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
      if (ch == 0 && row % 4 == 0) {
        const unsigned period = periods[(row / 4) % periods.size()];
        out.push_back(static_cast<std::uint8_t>(period >> 8));  // sample 1: high nibble 0
        out.push_back(period & 0xFF);
        out.push_back(0x10);  // sample 1, no effect
        out.push_back(0);
      } else {
        out.insert(out.end(), {0, 0, 0, 0});
      }
    }
  }
  for (int i = 0; i < sample_words * 2; i++) out.push_back(i < sample_words ? 0x60 : 0xA0);
  File f = open_out(path);
  fwrite(out.data(), 1, out.size(), f.get());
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
    write_mod(dir / "song.mod");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-addon-assets: %s\n", e.what());
    return 1;
  }
  return 0;
}
