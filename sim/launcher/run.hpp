// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// One run of a program on the simulated console, as the launcher drives it.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "profile.hpp"
#include "scripts.hpp"
#include "session.hpp"
#include "window_api.hpp"

namespace consolesim {

// The launcher's own failures (bad profile or script, cannot start).
inline constexpr int kLauncherError = 125;

struct Options {
  std::string profile = "console";
  std::string out = "consolesim-out";
  std::string buttons;
  std::string keys;
  bool no_tty = false;
  std::string preload;
  std::string qemu;
  std::string qemu_sysroot;
  std::vector<std::string> qemu_env;  // VAR=value for a foreign program (qemu -E)
  std::string sdk;
  bool window = false;
  uint32_t scale = 0;  // 0: the largest that fits the screen, at most 2
  bool close_on_exit = false;
  // The console CPU cost model (sim/cpu), under --qemu only.
  bool cpu_model = true;      // off: --no-cpu-model
  bool cpu_caches = false;    // --cpu-caches
  bool cpu_profile = false;   // --cpu-profile
  bool console_speed = false; // --console-speed
  std::string cpu_plugin;     // --cpu-plugin (default: beside consolesim)
  std::vector<std::string> command;
};

// The live window's entry; loaded only for --window (window_host.cpp).
using WindowRun = int (*)(const WindowHost*, char*, size_t);
WindowRun load_window();

// An interrupt or terminate signal reached the launcher.
bool launcher_interrupted();

// One run of a program on the simulated console: its session, its
// terminal, its process, its scripts, the window, and the report.
class Run {
 public:
  explicit Run(const Options& opt) : opt_(opt), profile_(load_profile(opt.profile)) {}
  int run();

 private:
  void read_scripts();
  void open_terminal();
  std::vector<std::string> program_argv() const;
  void find_cpu_plugin();
  std::string cpu_plugin_arg() const;
  std::vector<std::string> cpu_debug_dirs() const;
  void report_cpu() const;
  void start_program(int gate_read, int gate_write);
  bool terminal_raw() const;
  void play_buttons(int64_t elapsed_ms);
  void type_keys(int64_t elapsed_ms);
  void drain_master();
  bool step();
  int ended_status() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_); }
  // Runs the window; false when it failed before the program started.
  bool run_window(WindowRun window_run, int gate_write);
  void pause(bool paused);
  void end_program();
  int write_report();
  int finish();
  [[noreturn]] void finish_and_exit();

  const Options& opt_;
  Profile profile_;
  std::vector<ButtonScriptStep> buttons_;
  std::vector<KeyStep> keys_;
  bool want_tty_ = false;
  bool play_buttons_here_ = false;
  std::string preload_;
  std::string cpu_plugin_;  // the cost model's plugin, when it runs
  std::optional<SessionFiles> files_;
  int master_ = -1, slave_ = -1;
  termios before_{};
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
  bool paused_ = false;
  bool closing_ = false;  // the window closed (or went) while the program ran
  bool reported_ = false;  // the outputs are written
  std::string echoed_;
  size_t next_key_ = 0;
  int64_t keys_from_ms_ = 0;  // the times of key steps count from here
  size_t next_button_ = 0;
  int64_t buttons_from_ms_ = 0;
  uint32_t reads_at_word_ = 0;
};

}  // namespace consolesim
