// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// A session's files in its directory: the shared state, the framebuffer's
// backing file and the capture of what was played. Used by the launcher
// before and after the run and by the in-process test API.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "state.hpp"

namespace consolesim {

class SessionFiles {
 public:
  // Prepares `dir` (created if needed; outputs of an earlier run removed)
  // for a session with `profile`. Throws std::runtime_error on failure.
  SessionFiles(const std::string& dir, const Profile& profile);
  ~SessionFiles();
  SessionFiles(const SessionFiles&) = delete;
  SessionFiles& operator=(const SessionFiles&) = delete;

  SharedState& state() { return *state_; }
  const SharedState& state() const { return *state_; }
  const std::string& dir() const { return dir_; }
  std::string state_path() const;

  // The framebuffer's backing file, mapped: file offset 0 is the page
  // boundary below smem_start.
  uint8_t* fb_mapping() const { return fb_; }
  size_t fb_mapping_size() const { return fb_size_; }
  uint32_t fb_page_offset() const { return consolesim::fb_page_offset(state_->profile.fb); }

  void register_fb_path(const std::string& path);
  void set_button_script(const std::vector<ButtonStep>& steps);
  void reset_counters();

  // The bytes written to the sound device so far.
  std::vector<uint8_t> captured_audio() const;

 private:
  std::string dir_;
  SharedState* state_ = nullptr;
  uint8_t* fb_ = nullptr;
  size_t fb_size_ = 0;
};

// Fills a fresh state from a profile (start time, initial mode, palette).
void init_state(SharedState& st, const Profile& profile, const std::string& dir);

}  // namespace consolesim
