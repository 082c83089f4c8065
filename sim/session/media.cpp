// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The picture and the sound in files any viewer or player opens:
// screen.png (libpng) and audio.wav (libsndfile). Built where those
// libraries are, that is on the PC; the console's build of the test API
// leaves them out (see CONSOLESIM_MEDIA in outputs.cpp).
#include <linux/soundcard.h>
#include <png.h>
#include <sndfile.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "outputs.hpp"

namespace consolesim {

void write_png(const std::string& path, const std::vector<uint8_t>& rgb, uint32_t w, uint32_t h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), static_cast<png_int_32>(w * 3), nullptr))
    throw std::runtime_error("cannot write " + path + ": " + image.message);
}

// Converts the capture into WAV's own sample encodings (unsigned 8-bit,
// signed 16-bit little-endian) and writes it.
void write_wav(const std::string& path, std::vector<uint8_t> data, const OssState& o) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(o.cap_rate);
  info.channels = static_cast<int>(o.cap_channels);
  const uint32_t f = o.cap_format;
  const bool wide = f == AFMT_S16_LE || f == AFMT_S16_BE || f == AFMT_U16_LE || f == AFMT_U16_BE;
  info.format = SF_FORMAT_WAV | (wide ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_U8);
  if (wide) {
    data.resize(data.size() & ~size_t{1});
    for (size_t i = 0; i < data.size(); i += 2) {
      if (f == AFMT_S16_BE || f == AFMT_U16_BE) std::swap(data[i], data[i + 1]);
      if (f == AFMT_U16_LE || f == AFMT_U16_BE) data[i + 1] ^= 0x80;
    }
  } else if (f == AFMT_S8) {
    for (uint8_t& b : data) b ^= 0x80;
  }
  const size_t frame = (wide ? 2 : 1) * std::max<uint32_t>(o.cap_channels, 1);
  data.resize(data.size() / frame * frame);
  SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!sf) throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
  sf_write_raw(sf, data.data(), static_cast<sf_count_t>(data.size()));
  sf_close(sf);
}

}  // namespace consolesim
