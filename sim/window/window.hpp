// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The live window's record: what it shows, what it drives, what it has
// seen. window.cpp opens, sizes, refreshes and ends it; input.cpp turns the
// PC's keys and controllers into the console's buttons and the terminal's
// bytes.
#pragma once

#include <SDL.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "captures.hpp"
#include "display_lost.hpp"
#include "display_watch.hpp"
#include "frame.hpp"
#include "input_log.hpp"
#include "live_reader.hpp"
#include "keymap.hpp"
#include "overlay.hpp"
#include "present.hpp"
#include "program_clock.hpp"
#include "settings.hpp"
#include "sound.hpp"
#include "sysutil.hpp"
#include "test_pad.hpp"
#include "window_api.hpp"

namespace consolesim::window {

// Window keys (README: "The live window").
constexpr SDL_Keycode kOverlayKey = SDLK_F1;
constexpr SDL_Keycode kTerminalKey = SDLK_F2;
constexpr SDL_Keycode kPauseKey = SDLK_F5;  // and the keyboard's Pause
constexpr SDL_Keycode kSlowerKey = SDLK_F6;
constexpr SDL_Keycode kFasterKey = SDLK_F7;
constexpr SDL_Keycode kRecordKey = SDLK_F9;
constexpr SDL_Keycode kScreenshotKey = SDLK_F12;

// What the benchmark and the tests read back (CONSOLESIM_WINDOW_STATS).
struct Stats {
  uint64_t refreshes = 0;     // refresh ticks at the display's rate
  uint64_t frames = 0;        // new pictures taken from the display
  uint64_t display_wakes = 0; // the program changed what the display shows
  std::vector<double> flip_ms;  // flip stamp to the picture on the window
  int64_t start_ns = 0;
};

class Window {
 public:
  explicit Window(const WindowHost& h)
      : h_(h),
        sound_(*h.state, std::string(h.dir) + "/" + kAudioRawFileName),
        captures_(*h.state, h.dir, [this](const std::string& s) { notice(s); }),
        log_(*h.state, h.dir) {}
  ~Window();
  int run(std::string& error);

 private:
  bool open(std::string& error);
  void handle(const SDL_Event& e);
  void key_down(const SDL_KeyboardEvent& ev);
  void controllers_changed();
  void refresh(int64_t now);
  void show_display();
  void set_buttons();
  void set_title();
  void type(const std::string& bytes);
  void open_controller(int index);
  void notice(const std::string& text) { std::fprintf(stderr, "consolesim: window: %s\n", text.c_str()); }
  void write_stats();
  void set_clock(bool paused, uint32_t quarters);
  void step_speed(int by);
  void display_lost();
  uint32_t choose_scale(uint32_t w, uint32_t h) const;
  void size_window();
  void count_shown(bool fresh);

  const WindowHost& h_;
  SDL_Window* win_ = nullptr;
  Frame frame_;
  Presenter presenter_;
  KeyMap keys_;
  HostSound sound_;
  Captures captures_;
  TestPad test_pad_;
  InputLog log_;
  uint32_t scale_ = 2;
  bool paused_ = false;
  uint32_t quarters_ = 4;  // the program's speed in quarters of real time
  uint32_t shown_changes_ = 0;  // the display's count of flips, pans, modes, palettes, last seen
  Uint32 display_event_ = 0;
  std::optional<DisplayWatch> watch_;
  std::vector<SDL_GameController*> pads_;
  uint32_t key_bits_ = 0;
  std::vector<std::pair<SDL_Keycode, int>> held_;  // keys down and their bits
  uint32_t pad_bits_ = 0;
  uint32_t stick_ = 0;
  uint32_t word_ = 0;  // the word stored for the program
  std::array<uint32_t, 32> pressed_at_{};  // the pad's read count when each bit went down
  bool terminal_mode_ = false;
  bool overlay_ = false;
  bool overlay_dirty_ = false;
  bool quit_ = false;
  bool running_ = true;
  int status_ = 0;
  bool whole_ = true;  // the next present redraws everything
  bool woken_ = false; // the display woke the window since the last refresh
  bool user_sized_ = false;
  int asked_w_ = 0, asked_h_ = 0;  // the size the window last asked for
  uint32_t shown_w_ = 0, shown_h_ = 0;
  uint32_t fps_frames_ = 0;  // pictures the program showed since fps_since_
  int64_t fps_since_ = 0;
  double fps_ = 0;
  CpuLive cpu_live_;         // the console CPU model's figures, under qemu-user
  double cpu_percent_ = -1;  // the console's CPU needed in the last second
  bool cpu_behind_ = false;  // console pace: the PC could not keep up
  std::string title_;
  bool stamps_ = false;
  int64_t checked_ = 0;  // the window last asked about (check_window)
  Stats stats_;
};

}  // namespace consolesim::window
