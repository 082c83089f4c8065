// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The launcher's side of the live window: the window's library, loaded
// only for --window, and the host record through which the window drives
// the run (start, pause, end).
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "profile.hpp"
#include "run.hpp"

namespace fs = std::filesystem;

namespace consolesim {

// The live window's library: beside the launcher, or installed with the
// interposer. Loaded only for --window.
using WindowRun = int (*)(const WindowHost*, char*, size_t);
WindowRun load_window() {
  const fs::path dir = program_dir();
  std::string tried;
  for (const fs::path& p : {dir / kWindowLibrary, dir.parent_path() / "lib/consolesim" / kWindowLibrary}) {
    if (!fs::exists(p)) continue;
    void* lib = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) throw std::runtime_error(std::string("the window library did not load: ") + dlerror());
    if (auto run = reinterpret_cast<WindowRun>(dlsym(lib, kWindowEntry))) return run;
    throw std::runtime_error(p.string() + " has no " + kWindowEntry);
  }
  throw std::runtime_error(std::string("this consolesim has no live window (") + kWindowLibrary +
                           " is not beside it; build it with SDL 2 and FFmpeg's development files)");
}

bool Run::run_window(WindowRun window_run, int gate_write) {
  struct Ctx {
    Run* run;
    int gate;
    bool gate_open = false;
  } ctx{this, gate_write};
  WindowHost host{};
  host.abi = kWindowAbi;
  host.state = &files_->state();
  host.fb = files_->fb_mapping();
  host.fb_size = files_->fb_mapping_size();
  host.dir = files_->dir().c_str();
  host.program = opt_.command.front().c_str();
  host.pty_master = master_;
  host.scale = opt_.scale;
  host.close_on_exit = opt_.close_on_exit;
  std::vector<WindowKey> window_keys;
  for (const auto& [name, bit] : profile_window_keys(opt_.profile)) {
    WindowKey k{};
    std::snprintf(k.name, sizeof k.name, "%s", name.c_str());
    k.bit = bit;
    window_keys.push_back(k);
  }
  host.keys = window_keys.data();
  host.key_count = static_cast<uint32_t>(window_keys.size());
  host.ctx = &ctx;
  host.tick = [](void* c, int* st) {
    auto& x = *static_cast<Ctx*>(c);
    if (!x.gate_open) {
      // The window is up: the program starts.
      // (Were the byte lost, the program would end at once with 127.)
      if (write(x.gate, "g", 1) != 1) std::perror("consolesim: starting the program");
      close(x.gate);
      x.gate_open = true;
    }
    const bool running = x.run->step();
    // The outputs are the program's: written as it ends, while the window
    // stays up for a look.
    if (!running) *st = x.run->write_report();
    return running;
  };
  host.interrupted = [](void*) { return launcher_interrupted(); };
  host.pause = [](void* c, int paused) { static_cast<Ctx*>(c)->run->pause(paused != 0); };
  host.lost = [](void* c) {
    auto& x = *static_cast<Ctx*>(c);
    if (!x.gate_open) close(x.gate);
    x.run->finish_and_exit();
  };
  char error[512] = {};
  const int end = window_run(&host, error, sizeof error);
  if (!ctx.gate_open) close(gate_write);
  if (end == static_cast<int>(WindowEnd::Failed)) {
    std::cerr << "consolesim: " << error << "\n";
    if (!ctx.gate_open) {
      kill(pid_, SIGKILL);  // never started
      waitpid(pid_, &status_, 0);
      return false;
    }
  }
  return true;
}

void Run::pause(bool paused) {
  if (ended_ || paused == paused_) return;
  paused_ = paused;
  kill(-pid_, paused ? SIGSTOP : SIGCONT);
}

}  // namespace consolesim
