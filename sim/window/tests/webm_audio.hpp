// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// A recording's tracks, decoded with FFmpeg: the sound's first channel as
// floats at the track's rate, and the figures the tests judge a tone by;
// the pictures' brightness and when each was shown.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace window_testing {

struct Track {
  std::vector<float> samples;  // the first channel, -1..1
  int rate = 0;
  std::string error;
};

// Every decoded frame of a recording's best track of TYPE, handed to EACH
// with the track; "" or what failed ("no WHAT track in PATH", say).
template <typename Each>
std::string decode_track(const std::string& path, AVMediaType type, const char* what, Each each) {
  std::string error;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return "cannot open " + path;
  avformat_find_stream_info(fmt, nullptr);
  const int si = av_find_best_stream(fmt, type, -1, -1, nullptr, 0);
  if (si < 0) {
    avformat_close_input(&fmt);
    return std::string("no ") + what + " track in " + path;
  }
  const AVStream& stream = *fmt->streams[si];
  const AVCodec* dec = avcodec_find_decoder(stream.codecpar->codec_id);
  AVCodecContext* c = avcodec_alloc_context3(dec);
  avcodec_parameters_to_context(c, stream.codecpar);
  if (!dec || avcodec_open2(c, dec, nullptr) < 0) error = "no decoder for " + path;
  AVPacket* p = av_packet_alloc();
  AVFrame* f = av_frame_alloc();
  auto take = [&] {
    while (avcodec_receive_frame(c, f) == 0) each(stream, *c, *f);
  };
  while (error.empty() && av_read_frame(fmt, p) >= 0) {
    if (p->stream_index == si && avcodec_send_packet(c, p) >= 0) take();
    av_packet_unref(p);
  }
  if (error.empty()) {
    avcodec_send_packet(c, nullptr);
    take();
  }
  av_frame_free(&f);
  av_packet_free(&p);
  avcodec_free_context(&c);
  avformat_close_input(&fmt);
  return error;
}

inline Track decode_sound(const std::string& path) {
  Track t;
  auto each = [&](const AVStream&, const AVCodecContext& c, const AVFrame& f) {
    t.rate = c.sample_rate;
    for (int i = 0; i < f.nb_samples; ++i) {
      float v = 0;
      switch (f.format) {
        case AV_SAMPLE_FMT_FLTP: v = reinterpret_cast<const float*>(f.data[0])[i]; break;
        case AV_SAMPLE_FMT_FLT: v = reinterpret_cast<const float*>(f.data[0])[i * f.ch_layout.nb_channels]; break;
        case AV_SAMPLE_FMT_S16P: v = reinterpret_cast<const int16_t*>(f.data[0])[i] / 32768.f; break;
        case AV_SAMPLE_FMT_S16:
          v = reinterpret_cast<const int16_t*>(f.data[0])[i * f.ch_layout.nb_channels] / 32768.f;
          break;
        default: break;
      }
      t.samples.push_back(v);
    }
  };
  t.error = decode_track(path, AVMEDIA_TYPE_AUDIO, "sound", each);
  return t;
}

// The loudness and the pitch of the sounding part of a signal: its middle
// half between the first and the last sample above a tenth of full scale.
struct Tone {
  double rms = 0;  // of full scale
  double hz = 0;   // from the zero crossings
  size_t length = 0;
};

inline Tone judge_tone(const std::vector<float>& s, int rate) {
  Tone t;
  size_t first = 0, last = s.size();
  while (first < s.size() && std::fabs(s[first]) < 0.1f) ++first;
  while (last > first && std::fabs(s[last - 1]) < 0.1f) --last;
  if (last - first < 64) return t;
  const size_t a = first + (last - first) / 4, b = last - (last - first) / 4;
  double sum = 0;
  size_t crossings = 0;
  for (size_t i = a; i < b; ++i) {
    sum += double(s[i]) * s[i];
    if (i > a && (s[i - 1] < 0) != (s[i] < 0)) ++crossings;
  }
  t.length = b - a;
  t.rms = std::sqrt(sum / double(b - a));
  t.hz = crossings / 2.0 * rate / double(b - a);
  return t;
}

// Each picture of a recording: when it is shown (seconds from the start)
// and its mean brightness (0..255, the luma plane's mean).
struct Shot {
  double at;
  double brightness;
};

inline std::vector<Shot> decode_pictures(const std::string& path, std::string& error) {
  std::vector<Shot> shots;
  auto each = [&](const AVStream& stream, const AVCodecContext&, const AVFrame& f) {
    const AVRational tb = stream.time_base;
    double sum = 0;
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) sum += f.data[0][size_t(y) * size_t(f.linesize[0]) + size_t(x)];
    shots.push_back({double(f.best_effort_timestamp) * tb.num / tb.den, sum / (double(f.width) * f.height)});
  };
  error = decode_track(path, AVMEDIA_TYPE_VIDEO, "picture", each);
  return shots;
}

// When a sound starts after at least `gap` seconds of quiet (below a
// tenth of full scale), in seconds from the track's start.
inline std::vector<double> sound_onsets(const std::vector<float>& s, int rate, double gap = 0.05) {
  std::vector<double> at;
  size_t quiet = size_t(gap * rate);
  for (size_t i = 0; i < s.size(); ++i) {
    if (std::fabs(s[i]) < 0.1f) {
      ++quiet;
      continue;
    }
    if (quiet >= size_t(gap * rate)) at.push_back(double(i) / rate);
    quiet = 0;
  }
  return at;
}

}  // namespace window_testing
