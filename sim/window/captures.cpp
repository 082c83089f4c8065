// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
#include "captures.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "outputs.hpp"
#include "program_clock.hpp"
#include "sysutil.hpp"

namespace consolesim::window {

namespace fs = std::filesystem;

namespace {

// The first free "<stem>-NNN.<ext>" in `dir`.
std::string numbered(const std::string& dir, const char* stem, const char* ext) {
  for (int i = 1;; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s-%03d.%s", stem, i, ext);
    const fs::path p = fs::path(dir) / name;
    if (!fs::exists(p)) return p.string();
  }
}

}  // namespace

Captures::Captures(SharedState& st, const std::string& dir, Notice notice)
    : st_(st), dir_(dir), notice_(std::move(notice)) {}

Captures::~Captures() { finish(); }

// The display shows the program's picture once the program opened it; till
// then (and for a program that never does) there is no picture to save, as
// the session's end says "no screen.png".
bool Captures::program_shows(const Frame& frame) const {
  return frame.valid() && st_.counters[static_cast<uint32_t>(Dev::Fb)].opens.load(std::memory_order_relaxed) > 0;
}

void Captures::screenshot(const Frame& frame) {
  if (!program_shows(frame)) return notice_("the program has not opened the display: no picture to save");
  const std::string path = numbered(dir_, "screenshot", "png");
  std::vector<uint8_t> rgb(size_t(frame.width()) * frame.height() * 3);
  const auto& px = frame.pixels();
  for (size_t i = 0; i < px.size(); ++i) {
    rgb[3 * i] = uint8_t(px[i] >> 16);
    rgb[3 * i + 1] = uint8_t(px[i] >> 8);
    rgb[3 * i + 2] = uint8_t(px[i]);
  }
  try {
    write_png(path, rgb, frame.width(), frame.height());
    notice_("screenshot saved: " + path);
  } catch (const std::exception& e) {
    notice_(e.what());
  }
}

void Captures::toggle_recording(const Frame& frame, HostSound& sound) {
  if (rec_) return finish();
  // A program that never opens the display is still recorded: its sound,
  // under the display as it stands.
  if (!frame.valid()) return notice_("no picture on the display to record");
  std::string error;
  const std::string path = numbered(dir_, "recording", "webm");
  rec_ = Recorder::start(path, frame.width(), frame.height(), [this] { return program_time(now_ns()); }, error);
  if (!rec_) return notice_("cannot record: " + error);
  // From the sample frame being played now.
  const DeviceSound d = device_sound(st_, now_ns());
  const uint64_t sample_frame = uint64_t{std::max<uint32_t>(d.channels, 1)} * sample_bytes(d.format);
  sound_pos_ = sound.device_played() / sample_frame * sample_frame;
  rec_->video(frame.pixels(), frame.width(), frame.height(), program_time(now_ns()));
  notice_("recording to " + path + " (F9 stops)");
}

void Captures::picture(const Frame& frame, int64_t now) {
  if (rec_ && frame.valid()) rec_->video(frame.pixels(), frame.width(), frame.height(), program_time(now));
}

void Captures::sound(HostSound& sound, int64_t now) {
  if (!rec_) return;
  const DeviceSound d = device_sound(st_, now);
  // Whole sample frames only: the rest waits for the next call, so every
  // chunk starts on a sample of the first channel.
  const uint64_t frame = uint64_t{std::max<uint32_t>(d.channels, 1)} * sample_bytes(d.format);
  const uint64_t played = sound.device_played();
  if (played <= sound_pos_ || d.format == 0) return;
  const uint64_t whole = (played - sound_pos_) / frame * frame;
  if (whole == 0) return;
  std::vector<uint8_t> bytes(static_cast<size_t>(whole));
  std::ifstream in(dir_ + "/" + kAudioRawFileName, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(sound_pos_));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()) / frame * frame);
  sound_pos_ += bytes.size();
  rec_->sound(bytes, d.format, d.channels, d.rate);
}

int64_t Captures::program_time(int64_t real_ns) const {
  return read_program_clock(st_.clock, real_ns).program;
}

void Captures::finish() {
  if (!rec_) return;
  const std::string path = rec_->path();
  rec_->finish();
  rec_.reset();
  notice_("recording saved: " + path);
}

}  // namespace consolesim::window
