// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The run: the session's files, the program started under the interposer
// (or qemu-user), the scripts played, the program's end and the outputs.
#include "run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "console_cpu_live.h"
#include "outputs.hpp"
#include "pixels.hpp"
#include "report.hpp"
#include "sysutil.hpp"
#include "terminal.hpp"

namespace fs = std::filesystem;

namespace consolesim {

namespace {

volatile sig_atomic_t g_child = 0;
volatile sig_atomic_t g_interrupted = 0;

void forward_signal(int sig) {
  g_interrupted = 1;
  if (g_child > 0) kill(g_child, sig);
}

std::string default_preload() {
  const fs::path dir = program_dir();
  for (const fs::path& p : {dir / "libconsolesim.so", dir.parent_path() / "lib/consolesim/libconsolesim.so",
                            dir.parent_path() / "lib/libconsolesim.so"})
    if (fs::exists(p)) return p.string();
  return {};
}

}  // namespace

bool launcher_interrupted() { return g_interrupted != 0; }

void Run::read_scripts() {
  if (!opt_.buttons.empty()) buttons_ = parse_button_script(read_script_file(opt_.buttons), opt_.buttons);
  if (!opt_.keys.empty()) keys_ = parse_key_script(read_script_file(opt_.keys), opt_.keys);
  want_tty_ = profile_.terminal && !opt_.no_tty;
  if (!keys_.empty() && !want_tty_) throw ScriptError("--keys needs a terminal; the profile or --no-tty removed it");
  bool buttons_wait_raw = false;
  for (const ButtonScriptStep& b : buttons_) buttons_wait_raw |= b.wait == ScriptWait::Raw;
  if (buttons_wait_raw && !want_tty_)
    throw ScriptError("'wait raw' in --buttons needs a terminal; the profile or --no-tty removed it");
  // A button script that waits for events is played here; one without is
  // played by the interposer itself, at every read, unless it has more
  // steps than the session state holds (a long play recorded by the window).
  play_buttons_here_ = script_waits(buttons_) || buttons_.size() > kMaxScript;
}

std::vector<std::string> Run::program_argv() const {
  std::vector<std::string> argv;
  if (!opt_.qemu.empty()) {
    argv = {opt_.qemu, "-E", "LD_PRELOAD=" + preload_, "-E", std::string(kSessionEnv) + "=" + files_->state_path()};
    for (const std::string& e : opt_.qemu_env) argv.insert(argv.end(), {"-E", e});
    if (!opt_.qemu_sysroot.empty()) {
      argv.insert(argv.end(), {"-L", opt_.qemu_sysroot, "-E",
                               std::string(kGuestRootEnv) + "=" + fs::absolute(opt_.qemu_sysroot).string()});
    }
    if (!cpu_plugin_.empty()) {
      argv.push_back("-plugin");
      argv.push_back(cpu_plugin_arg());
    }
  }
  argv.insert(argv.end(), opt_.command.begin(), opt_.command.end());
  return argv;
}

// The cost model runs with every program under qemu-user unless turned
// off. Without its plugin the run goes on without figures, unless one of
// the model's options asked for it.
void Run::find_cpu_plugin() {
  if (opt_.qemu.empty() || !opt_.cpu_model) return;
  const bool asked = opt_.cpu_caches || opt_.cpu_profile || opt_.console_speed || !opt_.cpu_plugin.empty();
  std::string found = opt_.cpu_plugin;
  if (found.empty()) {
    const fs::path dir = program_dir();
    for (const fs::path& p : {dir / "cpu/libconsole_cpu.so", dir.parent_path() / "lib/consolesim/libconsole_cpu.so"})
      if (fs::exists(p)) {
        found = p.string();
        break;
      }
  }
  if (found.empty() || !fs::exists(found)) {
    const std::string what = found.empty() ? std::string("libconsole_cpu.so is not beside consolesim")
                                           : "no plugin at " + found;
    if (asked) throw std::runtime_error("the console CPU model cannot run: " + what + " (build the PC preset)");
    std::cerr << "consolesim: no console CPU figures: " << what << std::endl;
    return;
  }
  // qemu's -plugin option separates its arguments with commas.
  const std::string dir = files_->dir();
  for (const std::string& p : {found, dir})
    if (p.find(',') != std::string::npos)
      throw std::runtime_error("qemu cannot take a plugin argument with a comma: " + p +
                               " (give --out or --cpu-plugin a path without one, or --no-cpu-model)");
  cpu_plugin_ = found;
}

// Where the profile finds the stripped libraries' debug files: the program's
// root's usr/lib/debug (an SDK's sysroot holds its C library's and its
// own libraries' there), and, for each folder on the program's library
// path that is an SDK's lib/, that SDK's sysroot's. A folder whose name
// qemu's or the plugin's argument syntax cannot carry is left out.
std::vector<std::string> Run::cpu_debug_dirs() const {
  std::vector<fs::path> candidates;
  if (!opt_.qemu_sysroot.empty()) candidates.push_back(fs::absolute(opt_.qemu_sysroot) / "usr/lib/debug");
  std::string library_path;
  if (const char* own = getenv("LD_LIBRARY_PATH")) library_path = own;
  for (const std::string& e : opt_.qemu_env)
    if (e.rfind("LD_LIBRARY_PATH=", 0) == 0) library_path = e.substr(16);
  for (size_t start = 0; start < library_path.size();) {
    const size_t end = std::min(library_path.find(':', start), library_path.size());
    if (end > start)
      candidates.push_back(fs::absolute(library_path.substr(start, end - start)).parent_path() / "sysroot/usr/lib/debug");
    start = end + 1;
  }
  std::vector<std::string> dirs;
  for (const fs::path& c : candidates) {
    std::error_code ec;
    const std::string d = fs::weakly_canonical(c, ec).string();
    if (ec || !fs::is_directory(d, ec) || d.find_first_of(",:") != std::string::npos) continue;
    if (std::find(dirs.begin(), dirs.end(), d) == dirs.end()) dirs.push_back(d);
  }
  return dirs;
}

std::string Run::cpu_plugin_arg() const {
  const CpuProfile cpu = profile_cpu(opt_.profile);
  const std::string dir = files_->dir();
  std::string a = cpu_plugin_ + ",clock_mhz=" + std::to_string(cpu.clock_mhz) +
                  ",refresh_hz=" + std::to_string(std::lround(refresh_hz(profile_.fb.mode))) + ",out=" + dir +
                  "/cpu.txt,frames=" + dir + "/frames.csv,live=" + dir + "/cpu.live";
  if (opt_.cpu_caches) {
    for (const auto& [name, c] : {std::pair{"icache", cpu.icache}, std::pair{"dcache", cpu.dcache}})
      a += std::string(",") + name + "_size=" + std::to_string(c.size) + "," + name + "_ways=" +
           std::to_string(c.ways) + "," + name + "_line=" + std::to_string(c.line) + "," + name +
           "_miss=" + std::to_string(c.miss_penalty);
    a += ",caches=on";
  }
  if (opt_.console_speed) a += ",pace=on";
  if (opt_.cpu_profile) {
    a += ",profile=" + dir + "/cpu-profile.txt";
    for (const std::string& d : cpu_debug_dirs()) a += ",debug_dir=" + d;
  }
  return a;
}

// session.json's "cpu" section from what the plugin left, and a line.
void Run::report_cpu() const {
  const std::string dir = files_->dir();
  CpuTotals totals = read_cpu_totals(dir + "/cpu.txt");
  std::vector<CpuFrame> frames;
  std::string note;
  bool killed = false;
  if (totals.clock_mhz == 0) {
    // The plugin writes its totals at the program's exit; a program killed
    // outright or ended by a signal leaves only the live record, and the
    // rows of the frames it closed (written as each closed).
    console_cpu_live live{};
    std::ifstream(dir + "/cpu.live", std::ios::binary).read(reinterpret_cast<char*>(&live), sizeof live);
    if (live.magic != CONSOLE_CPU_LIVE_MAGIC) {
      std::cerr << "consolesim: the console CPU model left no figures (did qemu start?)" << std::endl;
      return;
    }
    totals = {};
    totals.clock_mhz = live.clock_mhz;
    totals.instructions = live.instructions;
    totals.cycles = live.cycles;
    totals.wall_ms = double(live.wall_ns) / 1e6;
    totals.paced = live.pace != 0;
    totals.lagged_ms = double(live.lagged_ns) / 1e6;
    killed = true;
    note = "the program ended without exiting (a signal ended it): the totals are the last running figures";
  }
  // A killed program that closed no frame may leave the file empty.
  std::error_code ec;
  if (!killed || fs::file_size(dir + "/frames.csv", ec) > 0) {
    try {
      frames = read_cpu_frames(dir + "/frames.csv");
    } catch (const std::exception& e) {
      note += (note.empty() ? "" : "; ") + std::string(e.what());
    }
  }
  nlohmann::json cpu = cpu_report(totals, frames, refresh_hz(profile_.fb.mode), opt_.cpu_caches);
  if (!note.empty()) cpu["note"] = note;
  nlohmann::json session;
  {
    std::ifstream in(dir + "/session.json");
    session = nlohmann::json::parse(in, nullptr, false);
  }
  if (session.is_object()) {
    session["cpu"] = cpu;
    std::ofstream(dir + "/session.json") << session.dump(2) << "\n";
  }
  char line[256];
  if (cpu["frame_ms"].is_object())
    std::snprintf(line, sizeof line,
                  "consolesim: on the console's CPU (an estimate): %zu frames, p50 %.2f ms, p95 %.2f ms, max %.2f ms; "
                  "%zu over the %.1f ms budget",
                  cpu["frames"].get<size_t>(), cpu["frame_ms"]["p50"].get<double>(),
                  cpu["frame_ms"]["p95"].get<double>(), cpu["frame_ms"]["max"].get<double>(),
                  cpu["over_budget"].get<size_t>(), cpu["budget_ms"].get<double>());
  else
    std::snprintf(line, sizeof line, "consolesim: on the console's CPU (an estimate): %.1f ms, no frames shown",
                  cpu["ms"].get<double>());
  std::cerr << line << std::endl;
  if (cpu.contains("program") && cpu["program"]["frame_ms"].is_object()) {
    const nlohmann::json& p = cpu["program"];
    std::snprintf(line, sizeof line,
                  "consolesim: the program without the simulator's work (%llu calls at %llu cycles each for the "
                  "console's kernel): p50 %.2f ms, p95 %.2f ms, max %.2f ms; %zu over the budget",
                  p["simulator_calls"].get<unsigned long long>(), p["kernel_call_cycles"].get<unsigned long long>(),
                  p["frame_ms"]["p50"].get<double>(), p["frame_ms"]["p95"].get<double>(),
                  p["frame_ms"]["max"].get<double>(), p["over_budget"].get<size_t>());
    std::cerr << line << std::endl;
  }
  if (cpu.contains("pace") && !cpu["pace"]["kept_up"].get<bool>())
    std::cerr << "consolesim: the PC could not keep the console's pace for " << cpu["pace"]["lagged_ms"].get<double>()
              << " ms: the program ran slower than it would on the console" << std::endl;
}

void Run::start_program(int gate_read, int gate_write) {
  std::string preload_env = preload_;
#ifdef CONSOLESIM_ASAN_RUNTIME
  preload_env = std::string(CONSOLESIM_ASAN_RUNTIME) + ":" + preload_env;
#endif
  if (const char* old = getenv("LD_PRELOAD"); old && *old && opt_.qemu.empty()) preload_env += std::string(":") + old;
  std::vector<std::string> argv = program_argv();
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  std::cout.flush();
  std::cerr.flush();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork failed: ") + strerror(errno));
  if (pid_ > 0) {
    g_child = pid_;
    return;
  }
  setsid();
  if (slave_ >= 0) {
    ioctl(slave_, TIOCSCTTY, 0);
    close(slave_);
    close(master_);
  }
  // The window's own settings are not the program's.
  for (bool again = true; again;) {
    again = false;
    for (char** e = environ; e && *e; ++e)
      if (std::strncmp(*e, kWindowEnvPrefix, std::strlen(kWindowEnvPrefix)) == 0) {
        unsetenv(std::string(*e, std::strcspn(*e, "=")).c_str());
        again = true;
        break;
      }
  }
  if (gate_read >= 0) {
    // The window sends one byte once it is up; the end of the pipe without
    // it (the window failed, or the launcher died) means: do not start.
    close(gate_write);
    char c = 0;
    ssize_t n;
    while ((n = read(gate_read, &c, 1)) < 0 && errno == EINTR) {
    }
    if (n != 1) _exit(127);
    close(gate_read);
  }
  setenv(kSessionEnv, files_->state_path().c_str(), 1);
  if (opt_.qemu.empty()) setenv("LD_PRELOAD", preload_env.c_str(), 1);
  execvp(cargv[0], cargv.data());
  std::fprintf(stderr, "consolesim: cannot run %s: %s\n", cargv[0], strerror(errno));
  _exit(127);
}

void Run::play_buttons(int64_t elapsed_ms) {
  GpioState& gpio = files_->state().gpio;
  const auto& gpio_reads = files_->state().counters[static_cast<uint32_t>(Dev::Gpio)].reads;
  while (play_buttons_here_ && next_button_ < buttons_.size()) {
    const ButtonScriptStep& b = buttons_[next_button_];
    if (b.wait == ScriptWait::Raw && !terminal_raw()) break;
    if (b.wait == ScriptWait::Read && gpio_reads.load(std::memory_order_acquire) < reads_at_word_ + 2) break;
    if (b.wait != ScriptWait::None) {
      buttons_from_ms_ = elapsed_ms;
    } else {
      if (b.at_ms > elapsed_ms - buttons_from_ms_) break;
      gpio.word.store(b.word, std::memory_order_release);
      reads_at_word_ = gpio_reads.load(std::memory_order_acquire);
    }
    ++next_button_;
  }
}

void Run::type_keys(int64_t elapsed_ms) {
  while (next_key_ < keys_.size()) {
    const KeyStep& k = keys_[next_key_];
    if (k.wait == ScriptWait::Raw) {
      if (!terminal_raw()) break;
      keys_from_ms_ = elapsed_ms;
    } else {
      if (k.at_ms > elapsed_ms - keys_from_ms_) break;
      if (write(master_, k.bytes.data(), k.bytes.size()) < 0) break;
    }
    ++next_key_;
  }
}

// One round of the launcher's own work: the terminal, the scripts, the
// program's end. False once the program ended.
bool Run::step() {
  if (ended_) return false;
  const pid_t r = waitpid(pid_, &status_, WNOHANG);
  if (r == pid_) return !(ended_ = true);
  if (r < 0 && errno != EINTR) throw std::runtime_error(std::string("waitpid failed: ") + strerror(errno));
  const int64_t elapsed_ms = (now_ns() - files_->state().start_ns) / 1000000;
  play_buttons(elapsed_ms);
  if (master_ >= 0) {
    type_keys(elapsed_ms);
    drain_master();
  }
  return true;
}

// Closing the window ends the program as an interrupt from the console
// would: SIGINT, then SIGTERM, then SIGKILL, each after a grace period.
void Run::end_program() {
  pause(false);
  constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGKILL};
  constexpr int64_t kGraceNs = 3000000000LL;
  int64_t next_signal = now_ns();
  size_t sent = 0;
  while (step()) {
    if (now_ns() >= next_signal && sent < std::size(kEndSignals)) {
      kill(pid_, kEndSignals[sent++]);
      next_signal = now_ns() + kGraceNs;
    }
    pollfd p{master_, POLLIN, 0};
    poll(master_ >= 0 ? &p : nullptr, master_ >= 0 ? 1 : 0, 10);
  }
  if (sent == std::size(kEndSignals) && WIFSIGNALED(status_) && WTERMSIG(status_) == SIGKILL)
    std::cerr << "consolesim: the program ignored the interrupt and terminate signals of the close; it was killed"
              << std::endl;
}

// The terminal's report and the session's outputs, once the program has
// ended; its status.
int Run::write_report() {
  const int exit_status = ended_status();
  if (reported_) return exit_status;
  reported_ = true;
  std::optional<TerminalReport> report;
  if (master_ >= 0) {
    drain_master();
    TerminalReport term;
    termios after{};
    tcgetattr(slave_, &after);
    term.changed = termios_changes(before_, after);
    term.restored = term.changed.empty();
    term.echoed_bytes = echoed_.size();
    term.echoed_sample = escape(echoed_, 64);
    term.unread_bytes = unread_input(slave_);
    report = term;
  }
  const OutputSummary summary = write_outputs(*files_, files_->dir(), report, exit_status);
  std::cerr << summary.line << std::endl;
  if (!cpu_plugin_.empty()) report_cpu();
  return exit_status;
}

// The outputs (unless written when the program ended under the window),
// the terminal closed; the program's status.
int Run::finish() {
  g_child = 0;
  const int exit_status = write_report();
  if (master_ >= 0) {
    close(slave_);
    close(master_);
    slave_ = master_ = -1;
  }
  return exit_status;
}

// The window's display went away under it: the program ends as a close
// ends it, every output is written, and the launcher exits from here (the
// display library cannot be returned to).
void Run::finish_and_exit() {
  try {
    if (!ended_) end_program();
    const int status = finish();
    std::cout.flush();
    std::cerr.flush();
    _exit(status);
  } catch (const std::exception& e) {
    std::cerr << "consolesim: " << e.what() << std::endl;
    _exit(kLauncherError);
  }
}

// Why `program` cannot be started as execvp would start it (searched on
// PATH unless it holds a '/'); empty when it can.
std::string cannot_run(const std::string& program) {
  auto runnable = [](const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0) return EACCES;
    return 0;
  };
  int why = ENOENT;
  if (program.find('/') != std::string::npos) {
    why = runnable(program);
  } else if (!program.empty()) {
    const char* path = getenv("PATH");
    const std::string dirs = path ? path : "/bin:/usr/bin";
    for (size_t at = 0; at <= dirs.size();) {
      const size_t end = std::min(dirs.find(':', at), dirs.size());
      const std::string dir = end > at ? dirs.substr(at, end - at) : ".";
      const int e = runnable(dir + "/" + program);
      if (e == 0) return {};
      if (e == EACCES) why = EACCES;  // found, but not a program: execvp's answer too
      at = end + 1;
    }
  }
  return why == 0 ? std::string() : std::strerror(why);
}

int Run::run() {
  read_scripts();
  // A program that cannot start is the launcher's failure, told before a
  // window opens or the session is made.
  const std::string& first = opt_.qemu.empty() ? opt_.command.front() : opt_.qemu;
  if (const std::string why = cannot_run(first); !why.empty())
    throw std::runtime_error("cannot run " + first + ": " + why);
  const WindowRun window_run = opt_.window ? load_window() : nullptr;
  preload_ = opt_.preload.empty() ? default_preload() : opt_.preload;
  if (preload_.empty() || !fs::exists(preload_))
    throw std::runtime_error("the interposer library was not found" +
                             (preload_.empty() ? std::string() : " at " + preload_) + "; give it with --preload");

  files_.emplace(opt_.out, profile_);
  if (const char* fbdev = getenv("SDL_FBDEV"); fbdev && *fbdev) files_->register_fb_path(fbdev);
  if (!buttons_.empty() && !play_buttons_here_) files_->set_button_script(timed_button_steps(buttons_));
  open_terminal();
  find_cpu_plugin();

  // With the window, the program starts once the window is up.
  int gate[2] = {-1, -1};
  if (window_run && pipe2(gate, O_CLOEXEC) < 0) throw std::runtime_error(std::string("pipe: ") + strerror(errno));
  start_program(gate[0], gate[1]);
  if (gate[0] >= 0) close(gate[0]);
  struct sigaction sa {};
  sa.sa_handler = forward_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &sa, nullptr);
  // The window's X connection: a server that goes away mid-write must reach
  // the window's lost-display handling (outputs written, recording
  // finished), not end the launcher with SIGPIPE. The program, started
  // above, keeps the default.
  if (window_run) signal(SIGPIPE, SIG_IGN);

  if (window_run) {
    if (!run_window(window_run, gate[1])) return kLauncherError;
    if (!ended_) end_program();
  }
  // Watch the terminal, type the key script, play a button script that
  // waits for events, wait for the program.
  while (step()) {
    pollfd p{master_, POLLIN, 0};
    poll(master_ >= 0 ? &p : nullptr, master_ >= 0 ? 1 : 0, 10);
  }
  return finish();
}

}  // namespace consolesim
