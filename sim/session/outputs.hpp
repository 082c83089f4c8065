// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// What a session leaves in its directory: the picture as shown, the raw
// framebuffer with its mode, the audio played and the session's counts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "session.hpp"

namespace consolesim {

struct TerminalReport {
  bool restored = true;
  std::vector<std::string> changed;  // termios parts that differ after the run
  uint64_t echoed_bytes = 0;
  std::string echoed_sample;         // the first bytes, escaped
  uint64_t unread_bytes = 0;
};

struct OutputSummary {
  bool screen = false;
  std::string line;  // the one line for standard error
};

// The shown picture as 8-bit RGB triples, from the mode, pan offset and
// palette in the state. Empty when the mode does not fit the memory.
std::vector<uint8_t> render_rgb(const SharedState& st, const uint8_t* mapping, size_t mapping_size, uint32_t& width,
                                uint32_t& height);

// Name of a request number the simulated devices know ("FBIOPAN_DISPLAY"),
// else its number in hex.
std::string request_name(uint32_t request);

// The session as session.json holds it.
nlohmann::json session_report(const SharedState& st, const std::optional<TerminalReport>& terminal,
                              const std::optional<int>& exit_status);

// Writes screen.png, framebuffer.raw and framebuffer.json (when the
// framebuffer was opened), audio.wav (when anything was played) and
// session.json into `out_dir`. A build without libpng and libsndfile (the
// console's build of the test API) writes no screen.png and no audio.wav;
// framebuffer.raw and audio.raw hold the same bytes.
OutputSummary write_outputs(const SessionFiles& files, const std::string& out_dir,
                            const std::optional<TerminalReport>& terminal, const std::optional<int>& exit_status);

// media.cpp, in builds with libpng and libsndfile (CONSOLESIM_MEDIA=1).
// Throw std::runtime_error when the file cannot be written.
void write_png(const std::string& path, const std::vector<uint8_t>& rgb, uint32_t w, uint32_t h);
// The capture in WAV's own sample encodings (unsigned 8-bit, signed 16-bit
// little-endian), with the stream's format, rate and channels.
void write_wav(const std::string& path, std::vector<uint8_t> data, const OssState& o);

}  // namespace consolesim
